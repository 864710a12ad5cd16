// The scene pass: every enabled camera, in ascending depth, has the scene's renderers on its
// culling mask's layers append their triangles, each command keyed with the camera's pass and
// the renderer's sorting layer, order and distance, so the draw list's sort interleaves them
// with the camera canvases. Sprite renderers draw here too (their class sits below this layer).
// Sprite masks seen by a camera are written into stencil bits just before the first renderer
// with a mask interaction that their range holds.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/SortingLayer.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/MaskInteraction.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

bool Sees(const Camera& cam, const GameObject* go) {
  const int layer = go->layer;
  return layer >= 0 && layer <= 31 && ((uint32_t(cam.cullingMask) >> layer) & 1u);
}

const Texture2D* Drawable(const Sprite* s) {
  const Texture2D* t = s ? s->texture.Get() : nullptr;
  if (!t || t->width <= 0 || t->height <= 0 || s->rect.width <= 0 || s->rect.height <= 0)
    return nullptr;
  return t;
}

// The sprite's quad in target pixels; false when it lies off the target (or is not finite).
bool SpriteQuad(const Camera& cam, const Sprite& s, const Texture2D& tex, const Transform& tr,
                bool flipX, bool flipY, uint32_t color, float w, float h, render::Vertex v[4]) {
  const float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100;
  const float x0 = -s.pivot.x * s.rect.width / ppu, x1 = (1 - s.pivot.x) * s.rect.width / ppu;
  const float y0 = -s.pivot.y * s.rect.height / ppu, y1 = (1 - s.pivot.y) * s.rect.height / ppu;
  const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
  // Sprite rects count texture pixels from the bottom-left; draw-list v runs top-down.
  const float tw = float(tex.width), th = float(tex.height);
  const float u0 = s.rect.x / tw, u1 = (s.rect.x + s.rect.width) / tw;
  const float vBottom = 1 - s.rect.y / th, vTop = 1 - (s.rect.y + s.rect.height) / th;
  const float corners[4][4] = {
      {x0, y0, u0, vBottom}, {x1, y0, u1, vBottom}, {x1, y1, u1, vTop}, {x0, y1, u0, vTop}};
  float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    Vector3 world = tr.TransformPoint({corners[k][0] * fx, corners[k][1] * fy, 0});
    Vector3 vp = cam.WorldToViewportPoint(world);
    v[k] = {vp.x * w, (1 - vp.y) * h, corners[k][2], corners[k][3], color};
    minX = std::min(minX, v[k].x), maxX = std::max(maxX, v[k].x);
    minY = std::min(minY, v[k].y), maxY = std::max(maxY, v[k].y);
  }
  return maxX > 0 && minX < w && maxY > 0 && minY < h;
}

}  // namespace

void SpriteRenderer::Draw(const Camera& cam, render::DrawList& list) const {
  const Texture2D* t = Drawable(sprite());
  if (!t) return;
  const uint32_t packed = render::PackColor(color.r, color.g, color.b, color.a);
  render::Vertex v[4];
  if (!SpriteQuad(cam, *sprite(), *t, *transform(), flipX, flipY, packed, float(list.width),
                  float(list.height), v))
    return;
  const uint32_t base = uint32_t(list.vertices.size());
  list.vertices.insert(list.vertices.end(), v, v + 4);
  for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
  render::DrawCmd cmd;
  cmd.texture = t;
  cmd.firstIndex = uint32_t(list.indices.size()) - 6;
  cmd.indexCount = 6;
  list.commands.push_back(cmd);
}

render::SpriteMaskInteraction SpriteRenderer::MaskInteraction() const { return maskInteraction; }

namespace {

struct Item {
  const SortedRenderer* renderer;
  render::SortKey key;
};

struct MaskItem {
  const SpriteMask* mask;
  const Texture2D* texture;
  uint8_t bit = 0;  // its stencil bit once written
};

constexpr int kStencilBits = 8;

// Writes the masks whose range starts at or before `value` into free stencil bits, keyed like
// the renderer about to be drawn so the draw list's sort keeps them just ahead of it. A bit is
// free again once its mask's front lies behind the value about to be drawn: nothing drawn
// after it can be in that mask's range.
void WriteMasksUpTo(const Camera& cam, render::DrawList& list, SortingValue value,
                    const render::SortKey& key, std::vector<MaskItem>& pending, size_t& next,
                    std::vector<MaskItem>& live) {
  const float w = float(list.width), h = float(list.height);
  for (; next < pending.size() && pending[next].mask->back() <= value; ++next) {
    MaskItem m = pending[next];
    if (m.mask->front() < value) continue;  // its range was passed with nothing in it
    const SortingValue back = m.mask->back();
    std::erase_if(live, [&](const MaskItem& l) { return l.mask->front() < back; });
    uint8_t used = 0;
    for (const MaskItem& l : live) used |= l.bit;
    if (used == 0xff) {
      static bool warned = false;
      if (!std::exchange(warned, true))
        Log::Warning("sprite masks: more than " + std::to_string(kStencilBits) +
                     " overlapping ranges in one camera; the extra masks are left out");
      continue;
    }
    render::Vertex v[4];
    if (!SpriteQuad(cam, *m.mask->sprite(), *m.texture, *m.mask->transform(), false, false,
                    0xffffffffu, w, h, v))
      continue;  // covers nothing on the target
    for (m.bit = 1; used & m.bit; m.bit <<= 1) {
    }
    const uint32_t base = uint32_t(list.vertices.size());
    list.vertices.insert(list.vertices.end(), v, v + 4);
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
    render::DrawCmd cmd;
    cmd.texture = m.texture;
    cmd.key = key;
    cmd.firstIndex = uint32_t(list.indices.size()) - 6;
    cmd.indexCount = 6;
    cmd.stencilWrite = m.bit;
    cmd.alphaCutoff = m.mask->cutoffByte();
    list.commands.push_back(cmd);
    live.push_back(m);
  }
}

void DrawCamera(const Camera& cam, int pass, render::DrawList& list, std::vector<Item>& items) {
  items.clear();
  for (const SortedRenderer* r : SortedRenderer::enabledRenderers()) {
    if (!Sees(cam, r->gameObject())) continue;
    items.push_back({r,
                     {pass, SortingLayer::GetLayerValueFromID(r->sortingLayerID()), r->sortingOrder,
                      cam.WorldToViewportPoint(r->sortPoint()).z}});
  }
  // Stable: renderers with equal keys draw in the order they were enabled.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.key.DrawsBefore(b.key); });
  static std::vector<MaskItem> pending, live;
  pending.clear();
  live.clear();
  for (const SpriteMask* m : SpriteMask::enabledMasks())
    if (const Texture2D* t = Drawable(m->sprite()); t && Sees(cam, m->gameObject()))
      if (m->back() <= m->front()) pending.push_back({m, t});
  std::stable_sort(pending.begin(), pending.end(), [](const MaskItem& a, const MaskItem& b) {
    return a.mask->back() < b.mask->back();
  });
  size_t nextMask = 0;
  for (const Item& it : items) {
    // Inside which masks, or outside them all, this renderer's commands draw.
    uint8_t test = 0;
    bool outside = false;
    const render::SpriteMaskInteraction interaction = it.renderer->MaskInteraction();
    if (interaction != render::SpriteMaskInteraction::None) {
      const SortingValue value{it.key.layer, it.key.order};
      WriteMasksUpTo(cam, list, value, it.key, pending, nextMask, live);
      for (const MaskItem& m : live)
        if (m.mask->Covers(value)) test |= m.bit;
      outside = interaction == render::SpriteMaskInteraction::VisibleOutsideMask;
      if (!test && !outside) continue;  // inside no mask at all
      outside = outside && test;
    }
    const size_t first = list.commands.size();
    it.renderer->Draw(cam, list);
    for (size_t i = first; i < list.commands.size(); ++i) {
      list.commands[i].key = it.key;
      list.commands[i].stencilTest = test;
      list.commands[i].stencilOutside = outside;
    }
    // Consecutive commands alike with indices that follow on draw as one.
    for (size_t i = std::max<size_t>(first, 1); i < list.commands.size();) {
      render::DrawCmd& prev = list.commands[i - 1];
      const render::DrawCmd& cur = list.commands[i];
      if (render::DrawsAlike(prev, cur) && prev.firstIndex + prev.indexCount == cur.firstIndex) {
        prev.indexCount += cur.indexCount;
        list.commands.erase(list.commands.begin() + ptrdiff_t(i));
      } else {
        ++i;
      }
    }
  }
}

void DrawScene(render::DrawList& list) {
  std::vector<Camera*> cameras = Camera::InDrawingOrder();
  if (cameras.empty()) return;
  const Color& bg = cameras.front()->backgroundColor;
  list.clearColor = render::PackColor(bg.r, bg.g, bg.b, bg.a);
  static std::vector<Item> items;
  for (size_t i = 0; i < cameras.size(); ++i) DrawCamera(*cameras[i], int(i), list, items);
}

// While no renderer draws anything the pass only sets the clear colour, so its revision is
// the cameras'; with one that draws (plain transforms, not tracked) it is new every frame.
uint64_t SceneRevision() {
  static uint64_t changing = uint64_t(1) << 63;
  for (const SortedRenderer* r : SortedRenderer::enabledRenderers())
    if (r->drawsSomething()) return ++changing;
  return Camera::DrawingRevision() & ~(uint64_t(1) << 63);
}

const int kScenePass = render::AddProducer(Camera::kScenePassOrder, DrawScene, SceneRevision);

}  // namespace

}  // namespace engine
