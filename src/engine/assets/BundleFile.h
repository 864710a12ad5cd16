// The bundle file: a versioned binary container of named assets with a table of contents.
// The one reader and writer shared by the runtime loader and the content builder; the
// reader treats every byte as hostile and checks every count, offset and size.
//
//   "GSAB" u16 version u16 0 u32 count u16 nameLen name      header (little-endian)
//   count x { u8 kind u16 nameLen name u32 offset u32 size }  table; offsets into the data
//   data                                                      payloads, one per entry
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/Result.h"

namespace engine {

enum class AssetKind : uint8_t {
  Text = 1,
  Texture = 2,
  Sprite = 3,
  Audio = 4,
  Template = 5,
  Scene = 6,
  Manifest = 7,
  Clip = 8,        // keyframe animation (JSON, decoded by the animation engine)
  Controller = 9,  // animator states and transitions (JSON, likewise)
  Particles = 10,  // a particle effect's settings (JSON, decoded by engine/particles)
  Skeleton = 11,   // bones, slots, skins and animations of a skeleton (JSON, likewise)
};

// "text", "texture", "sprite", "audio", "template", "scene", "manifest", "clip", "controller",
// "particles", "skeleton".
const char* AssetKindName(AssetKind kind);

struct BundleEntry {
  AssetKind kind;
  std::string name;
  uint32_t offset = 0;  // into the data section
  uint32_t size = 0;
};

// A parsed bundle: the table over a shared copy of the file's bytes.
class BundleFile {
 public:
  static constexpr uint16_t kVersion = 1;
  static constexpr uint32_t kMaxEntries = 1u << 20;
  static constexpr uint16_t kMaxNameLength = 1024;

  // Checks the header and the whole table; fails with the reason on any inconsistency.
  static Result<BundleFile> Parse(std::shared_ptr<const std::string> bytes);
  static Result<BundleFile> Parse(std::string bytes) {
    return Parse(std::make_shared<const std::string>(std::move(bytes)));
  }

  const std::string& name() const { return name_; }
  const std::vector<BundleEntry>& entries() const { return entries_; }
  // The entry of this name and kind, or null.
  const BundleEntry* Find(std::string_view name, AssetKind kind) const;
  // An entry's payload (valid while this BundleFile or a copy lives).
  std::string_view Payload(const BundleEntry& e) const;
  size_t byteSize() const { return bytes_ ? bytes_->size() : 0; }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t dataStart_ = 0;
  std::string name_;
  std::vector<BundleEntry> entries_;
};

// Builds a bundle file in memory.
class BundleWriter {
 public:
  explicit BundleWriter(std::string bundleName) : name_(std::move(bundleName)) {}
  // Throws std::runtime_error on a name that is empty or too long, or a duplicate
  // (name, kind) pair, or when the bundle would pass 4 GB.
  void Add(AssetKind kind, std::string name, std::string payload);
  std::string Finish() const;

 private:
  std::string name_;
  std::vector<BundleEntry> entries_;
  std::string data_;
};

// Payloads of the structured kinds.
struct SpriteData {
  std::string texture;             // the texture asset in the same bundle
  float rect[4] = {0, 0, 0, 0};    // x, y, width, height in pixels
  float pivot[2] = {0.5f, 0.5f};   // normalised
  float border[4] = {0, 0, 0, 0};  // left, bottom, right, top in pixels
  float pixelsPerUnit = 100;
};
std::string EncodeSprite(const SpriteData& s);
Result<SpriteData> DecodeSprite(std::string_view payload);

struct AudioData {
  float length = 0;          // seconds, 0 when unknown
  std::string_view encoded;  // the file's bytes (WAV, OGG...)
};
std::string EncodeAudio(float length, std::string_view encoded);
Result<AudioData> DecodeAudio(std::string_view payload);

// The manifest: every bundle in build order with its full dependency list.
struct ManifestEntry {
  std::string name;
  std::vector<std::string> dependencies;
};
std::string EncodeManifest(const std::vector<ManifestEntry>& bundles);
Result<std::vector<ManifestEntry>> DecodeManifest(std::string_view payload);

}  // namespace engine
