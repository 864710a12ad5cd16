/*
 * Advances skeletons once a frame and turns their poses into textured triangles. Players share one
 * list, which a single system in the Tween phase walks: each step moves the tracks on, applies
 * them to the bones and then composes world transforms. A skeleton is built lazily, so methods
 * that need one call EnsureBuilt first. The renderer looks up the player on its own object, reads
 * the composed bones and slots, and appends to the frame's draw list. Poses must be composed
 * before drawing, because the vertices are computed from each bone's world values.
 */
#include "engine/skeleton/SkeletonPlayer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::skeleton {

namespace {

struct Registry {
  SteppedList<SkeletonPlayer> all;
  int systemId = -1;
};

// Never destroyed: the world's objects may outlive any static at exit.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// HasSystem is asked each time rather than trusting systemId, so the system is added when the loop
// does not have it, and repeated calls do not add a second one. Both the constructor and OnEnable
// come through here.
void EnsureAttached() {
  Registry& r = R();
  if (!FrameLoop::HasSystem(r.systemId))
    r.systemId =
        FrameLoop::AddSystem(FramePhase::Tween, "skeletons", [] { SkeletonPlayer::StepAll(); });
}

}  // namespace

SkeletonPlayer::SkeletonPlayer()
    : tracks_(std::make_unique<AnimationTracks>()), stepped_(R().all, this) {
  EnsureAttached();
}

SkeletonPlayer::~SkeletonPlayer() = default;

void SkeletonPlayer::Awake() {
  // The player draws through the renderer beside it; a layout that lists both keeps its own.
  if (!gameObject()->GetComponent<SkeletonMeshRenderer>())
    gameObject()->AddComponent<SkeletonMeshRenderer>();
}

void SkeletonPlayer::OnEnable() { EnsureAttached(); }

void SkeletonPlayer::SetSkeletonAsset(SkeletonAsset* d) {
  // Built at first use, so the fields a layout sets after this one are in place by then.
  data_ = d;
  // An empty skeleton_ is what marks a build as due. The tracks are cleared with it, since they
  // play animations that belong to the previous data.
  skeleton_.reset();
  tracks_->ClearAll();
}

void SkeletonPlayer::SetTimeScale(float s) {
  // The finite test is needed beside the comparison because NaN < 0 is false. Zero is accepted:
  // the tracks stop advancing, yet the pose is still applied each step.
  if (!std::isfinite(s) || s < 0)
    throw std::invalid_argument("a skeleton's time scale must be a finite number not below 0");
  timeScale_ = s;
}

void SkeletonPlayer::EnsureBuilt() {
  if (!skeleton_ && data_) Rebuild();
}

// Works in a fixed order: sprites, skeleton, track data, start animation, pose. With no data it
// leaves the player empty, which is a normal state and logs nothing.
void SkeletonPlayer::Rebuild() {
  SkeletonAsset* d = data_.Get();
  if (!d) {
    skeleton_.reset();
    tracks_->ClearAll();
    return;
  }
  d->ResolveSprites();
  if (!skinName.empty() && !d->FindSkin(skinName)) {
    Log::Warning("SkeletonPlayer: skeleton '" + d->GetName() + "' has no skin \"" + skinName +
                 "\"; the default skin is shown");
    skeleton_ = std::make_unique<Skeleton>(*d);
  } else {
    skeleton_ = std::make_unique<Skeleton>(*d, skinName);
  }
  // The state object stays, so handlers subscribed to it outlive a rebuild.
  tracks_->SetData(*d);
  if (!startAnimation.empty()) {
    if (const Animation* a = d->FindAnimation(startAnimation))
      tracks_->Play(0, *a, startLooping);
    else
      Log::Warning("SkeletonPlayer: skeleton '" + d->GetName() + "' has no animation \"" +
                   startAnimation + "\"");
  }
  // Posing here, not at the next step, means a skeleton built by a draw or a query already has
  // valid world transforms.
  tracks_->Apply(*skeleton_);
  skeleton_->ComposeWorld();
}

bool SkeletonPlayer::valid() {
  EnsureBuilt();
  return skeleton_ != nullptr;
}

Skeleton* SkeletonPlayer::skeleton() {
  EnsureBuilt();
  return skeleton_.get();
}

// Null when there is no data or no animation of that name. The animation belongs to the asset, not
// to the player.
const Animation* SkeletonPlayer::FindAnimation(std::string_view name) {
  EnsureBuilt();
  const SkeletonAsset* d = data_.Get();
  return d && skeleton_ ? d->FindAnimation(name) : nullptr;
}

std::string SkeletonPlayer::PlayingAnimation() {
  EnsureBuilt();
  const TrackPlay* e = skeleton_ ? tracks_->Current(0) : nullptr;
  return e ? e->animation->name : std::string();
}

bool SkeletonPlayer::Play(const std::string& name, int trackIndex, bool loopIt) {
  EnsureBuilt();
  // The build has already happened by now, so startAnimation took track 0 first and a Play on
  // track 0 replaces it. Built afterwards, the start animation would replace the one asked for.
  const Animation* a = FindAnimation(name);
  if (!a) return false;
  tracks_->Play(trackIndex, *a, loopIt);
  return true;
}

void SkeletonPlayer::Step(float dt) {
  EnsureBuilt();
  if (!skeleton_ || !data_) return;
  // Update runs handlers that may destroy this object, so the handle is tested before any member
  // is read again. A handler that sets another asset leaves skeleton_ empty; this step then ends
  // and the next one builds it.
  Handle<SkeletonPlayer> self(this);
  tracks_->Update(dt * timeScale_);
  // A handler may have destroyed the player or taken its data away.
  if (!self || !skeleton_ || !data_) return;
  tracks_->Apply(*skeleton_);
  skeleton_->ComposeWorld();
}

void SkeletonPlayer::StepAll() {
  const float dt = Time::deltaTime();
  // Players made by a handler during the step start next frame.
  R().all.StepAll([dt](SkeletonPlayer& p) {
    // Disabled players stay in the list and are skipped, so their tracks hold their time until
    // they are enabled again.
    if (!p.isActiveAndEnabled()) return;
    // Caught per player, so one throwing handler does not keep the remaining players from
    // stepping.
    try {
      p.Step(dt);
    } catch (...) {
      Log::CaughtError("SkeletonPlayer.Step");
    }
  });
}

// Replaces the value of a known name and appends an unknown one, so each name occurs once. Lookups
// are linear scans over the list.
void ShaderValues::SetFloat(std::string_view name, float v) {
  for (auto& [n, value] : floats_)
    if (n == name) {
      value = v;
      return;
    }
  floats_.emplace_back(std::string(name), v);
}

float ShaderValues::GetFloat(std::string_view name, float fallback) const {
  for (const auto& [n, value] : floats_)
    if (n == name) return value;
  return fallback;
}

// Tells a stored value apart from a missing one, which GetFloat cannot do when the stored value
// equals the fallback.
bool ShaderValues::Has(std::string_view name) const {
  for (const auto& f : floats_)
    if (f.first == name) return true;
  return false;
}

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Appends one attachment's triangles, merging into the last command when the texture is the
// same. `toPixel` maps skeleton units to target pixels: (ox, oy) + sx * (xx, xy) + sy * (yx, yy).
struct Mapping {
  // Origin, then the pixel step for one skeleton unit along x and along y. Pixel rows grow
  // downwards, so yy is negative for an upright skeleton in an upright view.
  float ox, oy, xx, xy, yx, yy;
};

void AppendAttachment(render::DrawList& list, size_t firstCmd, const Bone& bone,
                      const Attachment& a, const Mapping& m, uint32_t color) {
  const Sprite* s = a.resolved.Get();
  const Texture2D* tex = s ? s->texture.Get() : nullptr;
  // Also guards the divisions by the texture size below. Nothing has been appended yet, so leaving
  // here keeps the list consistent.
  if (!tex || tex->width <= 0 || tex->height <= 0 || s->rect.width <= 0 || s->rect.height <= 0)
    return;
  const float tw = float(tex->width), th = float(tex->height);
  auto vertex = [&](float bx, float by, float un, float vn) {
    const float sx = bone.a * bx + bone.b * by + bone.worldX;
    const float sy = bone.c * bx + bone.d * by + bone.worldY;
    render::Vertex v;
    v.x = m.ox + sx * m.xx + sy * m.yx;
    v.y = m.oy + sx * m.xy + sy * m.yy;
    // Sprite rects count texture pixels from the bottom-left; draw-list v runs top-down.
    v.u = (s->rect.x + un * s->rect.width) / tw;
    // In a texture 100 pixels high, a rect at y 20 with height 30 gives v = 0.8 at its bottom edge
    // (vn 0) and 0.5 at its top (vn 1).
    v.v = 1 - (s->rect.y + vn * s->rect.height) / th;
    v.color = color;
    return v;
  };
  // Taken before any vertex is pushed: the attachment's own indices start at 0 and are shifted by
  // this.
  const uint32_t base = uint32_t(list.vertices.size());
  uint32_t added = 0;
  if (a.kind == AttachmentKind::Region) {
    const float rad = a.rotation * 3.14159265358979f / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // A region is centred on (a.x, a.y), so its corners lie half a size away. They are scaled
    // first, then rotated, then moved.
    const float hw = a.width * 0.5f * a.scaleX, hh = a.height * 0.5f * a.scaleY;
    const float corners[4][4] = {
        {-hw, -hh, 0, 0}, {hw, -hh, 1, 0}, {hw, hh, 1, 1}, {-hw, hh, 0, 1}};
    for (const auto& c : corners)
      list.vertices.push_back(
          vertex(a.x + c[0] * cs - c[1] * sn, a.y + c[0] * sn + c[1] * cs, c[2], c[3]));
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
    added = 6;
  } else {
    // Coordinates are stored as x, y pairs, so 8 floats make 4 vertices. uvs is read with the same
    // indices and must be at least as long.
    const size_t n = a.vertices.size() / 2;
    for (size_t i = 0; i < n; ++i)
      list.vertices.push_back(
          vertex(a.vertices[2 * i], a.vertices[2 * i + 1], a.uvs[2 * i], a.uvs[2 * i + 1]));
    for (uint16_t k : a.triangles) list.indices.push_back(base + k);
    added = uint32_t(a.triangles.size());
  }
  // Only the last command can grow, which keeps the draw order and the index range unbroken.
  // Commands before firstCmd were in the list before this Draw and are left alone.
  if (list.commands.size() > firstCmd && list.commands.back().texture == tex) {
    list.commands.back().indexCount += added;
  } else {
    render::DrawCmd cmd;
    cmd.texture = tex;
    // The indices are already in the list, so the start is found by stepping back: 12 earlier ones
    // plus a quad's 6 make 18, and 18 - 6 = 12.
    cmd.firstIndex = uint32_t(list.indices.size()) - added;
    cmd.indexCount = added;
    list.commands.push_back(cmd);
  }
}

}  // namespace

// Not a passive query: asking the player for its skeleton builds it when one is due.
bool SkeletonMeshRenderer::drawsSomething() const {
  auto* p = gameObject()->GetComponent<SkeletonPlayer>();
  return p && p->isActiveAndEnabled() && p->skeleton() && alpha() > 0;
}

void SkeletonMeshRenderer::Draw(const Camera& cam, render::DrawList& list) const {
  auto* p = gameObject()->GetComponent<SkeletonPlayer>();
  if (!p || !p->isActiveAndEnabled() || !p->skeleton()) return;
  const Skeleton& sk = *p->skeleton();
  const float a = Clamp01(alpha());
  if (a <= 0) return;
  const float w = float(list.width), h = float(list.height);
  const size_t firstCmd = list.commands.size();
  // Cameras are orthographic, so skeleton units map to pixels by one affine transform.
  const float unit = 1.0f / sk.data().pixelsPerUnit;
  const Transform* tr = transform();
  // Viewport y runs up from the bottom and pixel y down from the top: in a target 600 high, a
  // viewport y of 0.25 lands on row 450.
  auto pixel = [&](float x, float y) {
    Vector3 vp = cam.WorldToViewportPoint(tr->TransformPoint({x, y, 0}));
    return std::pair<float, float>(vp.x * w, (1 - vp.y) * h);
  };
  const auto o = pixel(0, 0), px = pixel(unit, 0), py = pixel(0, unit);
  const Mapping m{o.first,
                  o.second,
                  px.first - o.first,
                  px.second - o.second,
                  py.first - o.first,
                  py.second - o.second};
  // One test covers all six values, as an infinity or NaN in any of them makes the sum non-finite.
  if (!std::isfinite(m.ox + m.oy + m.xx + m.xy + m.yx + m.yy)) return;
  for (int slotIndex : sk.drawOrder()) {
    const Slot& slot = sk.slots()[size_t(slotIndex)];
    if (!slot.attachment) continue;
    const Attachment& at = *slot.attachment;
    const Rgba& c = slot.color;
    // Slot, attachment and renderer opacities multiply: 0.5, 0.5 and 1 give an alpha of 0.25.
    const uint32_t color = render::PackColor(c.r * at.color.r, c.g * at.color.g, c.b * at.color.b,
                                             c.a * at.color.a * a);
    // Indexed by slot, not by position in the draw order, so reordering slots leaves each on its
    // own bone.
    const Bone& bone = sk.bones()[size_t(sk.data().slots[size_t(slotIndex)].bone)];
    // Absurd scales down a long chain overflow; such a bone draws nothing.
    if (!std::isfinite(bone.a + bone.b + bone.c + bone.d + bone.worldX + bone.worldY)) continue;
    AppendAttachment(list, firstCmd, bone, at, m, color);
  }
}

// skinName, startAnimation and startLooping are plain fields, so changing one shows only at the
// next build. timeScale goes through its setter and gets the range check.
GS_REGISTRATION {
  RegisterSkeletonKind();
  reflect::ClassBuilder<SkeletonAsset>("SkeletonAsset")
      .Doc("Bones, slots, skins and animations of a skeleton, loaded from a bundle");
  reflect::ClassBuilder<SkeletonPlayer>("SkeletonPlayer")
      .Doc("Poses a skeleton from its data with numbered animation tracks")
      .Property("skeletonAsset", &SkeletonPlayer::skeletonAsset, &SkeletonPlayer::SetSkeletonAsset)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The skeleton posed; setting it builds the skeleton afresh (nil: none)")
      .Field("skinName", &SkeletonPlayer::skinName)
      .Doc("The skin the skeleton is built with (\"\": the default skin)")
      .Field("startAnimation", &SkeletonPlayer::startAnimation)
      .Doc("Played on track 0 whenever the skeleton is built (\"\": none)")
      .Field("startLooping", &SkeletonPlayer::startLooping)
      .Doc("Whether startAnimation loops")
      .Property("timeScale", &SkeletonPlayer::timeScale, &SkeletonPlayer::SetTimeScale)
      .Serialized()
      .Doc("Multiplies the time every track advances by; not below 0")
      .Property("playingAnimation", &SkeletonPlayer::PlayingAnimation)
      .Doc("The animation playing on track 0 (\"\" for none)")
      .Method("Rebuild", &SkeletonPlayer::Rebuild)
      .Doc("Rebuilds the skeleton with skinName and clears every track")
      .Method("Play", &SkeletonPlayer::Play, {"animationName", "trackIndex", "loop"})
      .ReachesScripts()
      .Doc("Plays the named animation on a track; false when the skeleton lacks it");
  reflect::ClassBuilder<SkeletonMeshRenderer>("SkeletonMeshRenderer")
      .Doc(
          "Draws the posed skeleton of its object for the cameras whose culling mask has its layer")
      .Field("maskInteraction", &SkeletonMeshRenderer::maskInteraction)
      .Doc("How the skeleton's pixels relate to sprite masks")
      .Property("alpha", &SkeletonMeshRenderer::alpha)
      .Doc("The opacity drawn: the shader values' \"_Alpha\" (1 when unset)");
}

}  // namespace engine::skeleton
