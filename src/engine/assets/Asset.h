// Assets: engine objects loaded out of bundles (or made at run time) — texts, decoded
// textures, sprites (texture regions), encoded audio clips, object templates and scenes.
// The asset store owns them; everything else holds them through handles, so an asset that
// is unloaded reads as missing everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/BundleFile.h"
#include "engine/math/Math.h"
#include "engine/object/Object.h"
#include "engine/runtime/Result.h"

namespace engine {

class GameObject;
class Transform;

class Asset : public Object {
  GS_OBJECT(Asset, Object)

 public:
  const std::string& GetName() const override { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  virtual AssetKind kind() const = 0;
  // The bundle it was loaded from ("" for run-time assets).
  const std::string& bundleName() const { return bundleName_; }
  void SetBundleName(std::string n) { bundleName_ = std::move(n); }

 protected:
  Asset() = default;

 private:
  std::string name_;
  std::string bundleName_;
};

class TextAsset final : public Asset {
  GS_OBJECT(TextAsset, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Text; }
  std::string bytes;
  const std::string& text() const { return bytes; }
};

// Pixels decoded to 8-bit RGBA, rows top first.
class Texture2D final : public Asset {
  GS_OBJECT(Texture2D, Asset)

 public:
  static constexpr int kMaxDimension = 16384;
  // 256 MiB of RGBA: the decoder's own buffers for an image run to several times its pixels,
  // so a header naming 16384 x 16384 would ask for gigabytes before a byte is checked.
  static constexpr int64_t kMaxPixels = int64_t(8192) * 8192;
  AssetKind kind() const override { return AssetKind::Texture; }
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  // Bumped by whoever changes the pixels at run time (a glyph atlas growing), so renderers
  // that cache uploads know to upload again.
  uint64_t revision() const { return revision_; }
  void MarkPixelsChanged() { ++revision_; }

  struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
  };
  // Decodes PNG or JPEG bytes; safe to call on any thread. Images larger than
  // kMaxDimension on a side or kMaxPixels in all are refused before decoding.
  static Result<Decoded> Decode(std::string_view encoded);

 private:
  uint64_t revision_ = 0;
};

class Sprite final : public Asset {
  GS_OBJECT(Sprite, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Sprite; }
  Handle<Texture2D> texture;
  Rect rect;  // in texture pixels
  Vector2 pivot{0.5f, 0.5f};
  Vector4 border;  // left, bottom, right, top
  float pixelsPerUnit = 100;
};

namespace audio {
struct ClipSamples;
}

// Encoded sound bytes (WAV, Ogg Vorbis or MP3) and the length; engine/audio decodes them on
// first play and keeps the result here.
class AudioClip final : public Asset {
  GS_OBJECT(AudioClip, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Audio; }
  std::string encoded;
  float length = 0;
  std::shared_ptr<const audio::ClipSamples> samples;  // once decoded
  std::string decodeError;                            // once it failed to decode
};

// An object template: a layout copied into the scene by Instantiate.
class Prefab final : public Asset {
  GS_OBJECT(Prefab, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Template; }
  std::string layout;  // the layout JSON

  // Builds a copy under parent (null: a root of the active scene); with inWorldSpace the
  // template's placement is kept in world space. Asset fields of the layout resolve
  // against this template's bundle and the loaded bundles. Null (and an error line) when
  // the layout cannot be read.
  GameObject* Instantiate(Transform* parent = nullptr, bool inWorldSpace = false) const;

  // Development runs note the copies made of each template, so that a changed layout can
  // replace them; off by default, when nothing is kept.
  static void TrackCopies(bool on);
  // The live copies (their roots) made of the template of this bundle and name while
  // tracking was on, oldest first.
  static std::vector<Handle<GameObject>> CopiesOf(const std::string& bundle,
                                                  const std::string& name);
};

class SceneAsset final : public Asset {
  GS_OBJECT(SceneAsset, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Scene; }
  std::string layout;
};

// The asset kind a registered asset class stands for; false for other types.
bool AssetKindOfType(const reflect::TypeInfo& type, AssetKind* out);

// Kinds whose classes live above this layer (animation clips and controllers) are decoded by
// the layer that owns them: it names the class and the decoder once, at registration. A
// failed decode fails the asset's load with the reason.
using AssetDecoder = Result<std::unique_ptr<Asset>> (*)(std::string_view payload);
void RegisterDecodedKind(AssetKind kind, const reflect::TypeInfo& type, AssetDecoder decode);
// The decoder registered for kind; null when none was.
AssetDecoder DecoderOf(AssetKind kind);

}  // namespace engine
