/*
 * Connects the asset classes to layouts, instantiation and reflection, and holds their image
 * decoding. During static initialisation it installs two hooks: one turns asset references in
 * layouts into loaded objects, the other copies templates. Copying a template sets the current
 * bundle name, builds the layout against it, puts the old name back, then parents and activates
 * the roots. The bundle name, the record of copies and the table of registered decoders are
 * process-wide statics, used here without a lock.
 */
#include "engine/assets/Asset.h"

#include <stb_image.h>

#include <climits>
#include <map>
#include <stdexcept>

#include "engine/assets/AssetBundle.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/reflect/Convert.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

// The bundle a template being copied came from: its own asset references name no bundle.
std::string& CurrentTemplateBundle() {
  static std::string b;
  return b;
}

struct CopyRecord {
  bool on = false;
  std::map<std::pair<std::string, std::string>, std::vector<Handle<GameObject>>> byTemplate;
};
CopyRecord& TrackedCopies() {
  static CopyRecord r;
  return r;
}

// Accepts "icon", looked up in the template's own bundle, or a map such as {bundle: "ui/common",
// asset: "icon"}; a map without a bundle falls back to the template's. Returns nullopt when the
// field is no asset type or nothing fitting is found.
std::optional<reflect::Value> ResolveAssetField(const reflect::TypeRef& t,
                                                const reflect::Value& v) {
  AssetKind kind;
  if (!t.type || !AssetKindOfType(*t.type, &kind)) return std::nullopt;
  std::string bundle = CurrentTemplateBundle();
  std::string name;
  if (const std::string* s = v.As<std::string>()) {
    name = *s;
  } else if (const reflect::ValueMap* m = v.Map()) {
    auto b = m->find("bundle");
    auto a = m->find("asset");
    if (a == m->end() || !a->second.Is<std::string>()) return std::nullopt;
    name = *a->second.As<std::string>();
    if (b != m->end() && b->second.Is<std::string>()) bundle = *b->second.As<std::string>();
  } else {
    return std::nullopt;
  }
  // Empty unless a template is being built or the reference named a bundle, so a bare name
  // elsewhere stays unresolved.
  if (bundle.empty()) return std::nullopt;
  // Looks among loaded bundles only; a reference does not cause its bundle to be opened.
  std::shared_ptr<AssetBundle> ab = AssetBundle::FindLoaded(AssetBundle::ResolveName(bundle));
  if (!ab) return std::nullopt;
  Asset* asset = ab->LoadAsset(name, kind);
  if (!asset || !asset->GetType().IsA(*t.type)) return std::nullopt;
  return reflect::Convert<Object*>::To(asset);
}

// The value is unused; initialising it is what runs the lambda at program start.
const bool kResolverInstalled = [] {
  Layout::SetAssetResolver(ResolveAssetField);
  SetTemplateInstantiator(
      [](Object* original, Transform* parent, bool worldPositionStays) -> Object* {
        if (auto* p = dynamic_cast<Prefab*>(original))
          return p->Instantiate(parent, worldPositionStays);
        throw std::runtime_error("Instantiate: cannot copy a " + original->GetType().name);
      });
  return true;
}();

struct DecodedKind {
  AssetKind kind;
  const reflect::TypeInfo* type;
  AssetDecoder decode;
};

std::vector<DecodedKind>& DecodedKinds() {
  // A function-local static is constructed on first use, so a registration running in another
  // file's static initialisation still finds a valid list.
  static std::vector<DecodedKind> kinds;
  return kinds;
}

}  // namespace

void RegisterDecodedKind(AssetKind kind, const reflect::TypeInfo& type, AssetDecoder decode) {
  DecodedKinds().push_back({kind, &type, decode});
}

AssetDecoder DecoderOf(AssetKind kind) {
  // The first registration wins if a kind was registered twice.
  for (const DecodedKind& d : DecodedKinds())
    if (d.kind == kind) return d.decode;
  return nullptr;
}

bool AssetKindOfType(const reflect::TypeInfo& type, AssetKind* out) {
  // Types are compared by identity, so a base such as Asset matches no kind and gives false.
  for (const DecodedKind& d : DecodedKinds())
    if (&type == d.type) {
      *out = d.kind;
      return true;
    }
  struct Pair {
    const reflect::TypeInfo* t;
    AssetKind k;
  };
  const Pair pairs[] = {{&reflect::TypeOf<TextAsset>(), AssetKind::Text},
                        {&reflect::TypeOf<Texture2D>(), AssetKind::Texture},
                        {&reflect::TypeOf<Sprite>(), AssetKind::Sprite},
                        {&reflect::TypeOf<AudioClip>(), AssetKind::Audio},
                        {&reflect::TypeOf<Prefab>(), AssetKind::Template},
                        {&reflect::TypeOf<SceneAsset>(), AssetKind::Scene}};
  for (const Pair& p : pairs)
    if (&type == p.t) {
      *out = p.k;
      return true;
    }
  return false;
}

Result<Texture2D::Decoded> Texture2D::Decode(std::string_view encoded) {
  using R = Result<Decoded>;
  // The decoder takes its length as an int, so larger input has to be refused before the cast
  // below.
  if (encoded.empty() || encoded.size() > size_t(INT_MAX)) return R::Fail("no image data");
  auto data = reinterpret_cast<const stbi_uc*>(encoded.data());
  int len = int(encoded.size());
  int w = 0, h = 0, comp = 0;
  // Reads the header only, so the size limits apply before memory for the pixels is asked for.
  if (!stbi_info_from_memory(data, len, &w, &h, &comp))
    return R::Fail(std::string("not an image: ") + stbi_failure_reason());
  // Both limits matter: 16384 x 4096 is exactly kMaxPixels and passes, while 16384 x 8192 has
  // legal sides but twice the pixels allowed.
  if (w <= 0 || h <= 0 || w > kMaxDimension || h > kMaxDimension ||
      int64_t(w) * int64_t(h) > kMaxPixels)
    return R::Fail("image too large: " + std::to_string(w) + "x" + std::to_string(h));
  // The last argument asks for four channels whatever the file holds, which the w * h * 4 copy
  // below relies on; comp only reports the file's own count.
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
  if (!px) return R::Fail(std::string("image decode failed: ") + stbi_failure_reason());
  Decoded d;
  d.width = w;
  d.height = h;
  d.pixels.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return d;
}

GameObject* Prefab::Instantiate(Transform* parent, bool inWorldSpace) const {
  // Kept so that a template instantiated while another is being built can set its own bundle and
  // then give the outer one back.
  std::string saved = CurrentTemplateBundle();
  CurrentTemplateBundle() = bundleName();
  auto built = Layout::Build(layout, GetName() + ".prefab");
  // Restored before any root is activated, so code run by activation does not see this template's
  // bundle.
  CurrentTemplateBundle() = saved;
  if (!built) {
    Log::Error(built.error());
    return nullptr;
  }
  if (built.value().empty()) return nullptr;
  // Handles instead of raw pointers: activating one root may destroy another, which then reads as
  // null and is skipped. For the same reason the returned first root can be null.
  std::vector<Handle<GameObject>> roots(built.value().begin(), built.value().end());
  for (auto& h : roots)
    if (GameObject* go = h.Get()) {
      // Parented before activation, so the object is already in its place when it becomes active.
      if (parent) go->transform()->SetParent(parent, inWorldSpace);
      go->ActivateDeferred();
    }
  // A layout with several roots is recorded, and returned, by its first root only.
  if (TrackedCopies().on && roots.front()) {
    std::vector<Handle<GameObject>>& copies =
        TrackedCopies().byTemplate[std::make_pair(bundleName(), GetName())];
    // Destroyed copies are let go whenever the list doubles, so it stays near the live count.
    if (copies.size() >= 16 && (copies.size() & (copies.size() - 1)) == 0)
      std::erase_if(copies, [](const Handle<GameObject>& h) { return !h; });
    copies.push_back(roots.front());
  }
  return roots.front().Get();
}

void Prefab::TrackCopies(bool on) {
  // Switching off also forgets the copies noted so far, so a later switch on starts from an empty
  // record.
  TrackedCopies().on = on;
  if (!on) TrackedCopies().byTemplate.clear();
}

std::vector<Handle<GameObject>> Prefab::CopiesOf(const std::string& bundle,
                                                 const std::string& name) {
  std::vector<Handle<GameObject>> live;
  auto it = TrackedCopies().byTemplate.find(std::make_pair(bundle, name));
  // Destroyed copies are filtered out of the result but stay in the record until Instantiate
  // prunes it.
  if (it != TrackedCopies().byTemplate.end())
    for (const Handle<GameObject>& h : it->second)
      if (h) live.push_back(h);
  return live;
}

// Text and bytes of a TextAsset come from the same string; only the Bytes wrapper makes the second
// a byte string.
GS_REGISTRATION {
  using namespace reflect;
  ClassBuilder<Asset>("Asset").Doc("Base of the assets: engine objects loaded out of bundles");
  ClassBuilder<TextAsset>("TextAsset")
      .Doc("A text (or any bytes) loaded as an asset")
      .Property("text", [](TextAsset& t) { return t.bytes; })
      .Doc("The content as text")
      .Property("bytes", [](TextAsset& t) { return Bytes{t.bytes}; })
      .Doc("The content as a byte string");
  ClassBuilder<Texture2D>("Texture2D")
      .Doc("An image decoded to 8-bit RGBA pixels")
      .Property("width", [](Texture2D& t) { return t.width; })
      .Doc("Width in pixels")
      .Property("height", [](Texture2D& t) { return t.height; })
      .Doc("Height in pixels");
  ClassBuilder<Sprite>("Sprite")
      .Doc("A region of a texture drawn as one picture")
      .Property("texture", [](Sprite& s) { return s.texture.Get(); })
      .Doc("The texture the region is cut from (nil once it was unloaded)")
      .Property("rect", [](Sprite& s) { return s.rect; })
      .Doc("The region, in texture pixels")
      .Property("pivot", [](Sprite& s) { return s.pivot; })
      .Doc("The point the sprite is placed by, as a fraction of rect ((0.5, 0.5): its centre)")
      .Property("border", [](Sprite& s) { return s.border; })
      .Doc("The border kept unstretched when sliced, in pixels: left, bottom, right, top")
      .Property("pixelsPerUnit", [](Sprite& s) { return s.pixelsPerUnit; })
      .Doc("Texture pixels per world unit when drawn in the scene");
  ClassBuilder<AudioClip>("AudioClip")
      .Doc("A sound clip (WAV, Ogg Vorbis or MP3), decoded when first played")
      .Property("length", [](AudioClip& c) { return c.length; })
      .Doc("Length in seconds");
  ClassBuilder<Prefab>("Prefab").Doc("An object template that Instantiate copies into the scene");
  ClassBuilder<SceneAsset>("SceneAsset").Doc("A scene's layout, as an asset");
}

}  // namespace engine
