// Skeleton data: what one skeleton file holds (docs/skeleton.md) — bones in a hierarchy with
// their setup pose, slots in setup draw order, skins of region and mesh attachments drawn from
// atlas sprites, event names and animations of timelines. Read once, shared by every skeleton
// posed from it; an asset of its own kind ("skeleton") in bundles.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/runtime/Result.h"

namespace engine::skeleton {

struct BoneSetup {
  std::string name;
  int parent = -1;  // always below the bone's own index: parents come first
  float length = 0;
  float x = 0, y = 0, rotation = 0;  // rotation and shears in degrees, counter-clockwise
  float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

enum class AttachmentKind : uint8_t { Region, Mesh };

struct Attachment {
  AttachmentKind kind = AttachmentKind::Region;
  std::string name;    // as the skin names it
  std::string sprite;  // the atlas sprite drawn (in the skeleton's bundle)
  Rgba color;
  // Region: a sprite-sized rectangle placed in its bone's space.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  // Mesh: vertices in the bone's space, texture coordinates within the sprite (0,0 its
  // bottom-left, 1,1 its top-right) and triangles indexing the vertices.
  std::vector<float> vertices;  // x, y pairs
  std::vector<float> uvs;       // u, v pairs, as many as vertices
  std::vector<uint16_t> triangles;
  Handle<Sprite> resolved;  // the sprite found for `sprite`, once looked up
};

struct SlotSetup {
  std::string name;
  int bone = 0;
  Rgba color;
  std::string attachment;  // shown in the setup pose ("" for none)
};

// A skin maps (slot, attachment name) to an attachment. Skins other than "default" hold only
// what they change: a name missing from the skin shown is looked up in "default".
struct Skin {
  std::string name;
  struct Entry {
    int slot;
    std::unique_ptr<Attachment> attachment;
  };
  std::vector<Entry> entries;
  const Attachment* Find(int slot, std::string_view attachmentName) const;
};

struct EventDef {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

enum class CurveKind : uint8_t { Linear, Stepped, Bezier };

enum class TimelineKind : uint8_t { Rotate, Translate, Scale, Shear, Color, Attachment, DrawOrder };

// Keys over time for one property. Values per key: 1 (rotate, degrees added to the setup
// rotation), 2 (translate added to the setup position; scale multiplying the setup scale;
// shear added to the setup shear) or 4 (colour, taken as it is). Attachment keys name an
// attachment ("" hides the slot); draw-order keys list every slot index in drawing order
// (empty: the setup order).
struct Timeline {
  TimelineKind kind = TimelineKind::Rotate;
  int target = -1;  // the bone or slot; unused for draw order
  std::vector<float> times;
  std::vector<float> values;
  std::vector<CurveKind> curves;              // per key: how it runs to the next
  std::vector<std::array<float, 4>> beziers;  // per key: x1, y1, x2, y2 for Bezier
  std::vector<std::string> names;             // Attachment
  std::vector<std::vector<int>> orders;       // DrawOrder
  int stride() const;
  // The key index at or before t (0 before the first key) and the blend towards the next.
  int KeyAt(float t, float* blend) const;
};

struct EventKey {
  float time = 0;
  int event = 0;  // index into SkeletonAsset::events
};

struct Animation {
  std::string name;
  float duration = 0;  // the last key's or event's time
  std::vector<Timeline> timelines;
  std::vector<EventKey> events;  // by time
  // (kind, target) of every property a timeline keys, sorted, so a mix can ask whether the
  // animation it goes to keys the same property.
  std::vector<uint32_t> keyed;
  bool Keys(TimelineKind kind, int target) const;
  static uint32_t KeyOf(TimelineKind kind, int target) {
    return (uint32_t(kind) << 24) | (uint32_t(target) & 0xffffffu);
  }
};

// Where a read failed: the 1-based line and column of the offending value and what is wrong.
struct ReadFailure {
  int line = 1, column = 1;
  std::string message;
};

class SkeletonAsset final : public Asset {
  GS_OBJECT(SkeletonAsset, Asset)

 public:
  // What one file may hold; more is refused, so a hostile file cannot make a load allocate
  // without bound.
  static constexpr size_t kMaxBones = 1024;
  static constexpr size_t kMaxSlots = 1024;
  static constexpr size_t kMaxAttachments = 8192;
  static constexpr size_t kMaxMeshVertices = 16384;
  static constexpr size_t kMaxAnimations = 1024;
  static constexpr size_t kMaxKeys = 1 << 20;  // over every timeline of the file

  AssetKind kind() const override;

  // Reads a skeleton file. On failure the error reads "line L, column C: what" and `where`
  // (when given) gets the same place and text apart.
  static Result<std::unique_ptr<SkeletonAsset>> Parse(std::string_view json,
                                                      ReadFailure* where = nullptr);

  float pixelsPerUnit = 100;   // skeleton units per world unit
  float defaultCrossFade = 0;  // seconds of a cross-fade no entry of crossFades names
  std::vector<BoneSetup> bones;
  std::vector<SlotSetup> slots;              // in setup draw order
  std::vector<std::unique_ptr<Skin>> skins;  // skins[0] is "default"
  std::vector<EventDef> events;
  std::vector<std::unique_ptr<Animation>> animations;
  struct CrossFade {
    std::string from, to;
    float seconds = 0;
  };
  std::vector<CrossFade> crossFades;

  int FindBone(std::string_view name) const;
  int FindSlot(std::string_view name) const;
  const Skin* FindSkin(std::string_view name) const;
  const Animation* FindAnimation(std::string_view name) const;
  float CrossFadeSeconds(const Animation* from, const Animation* to) const;

  // Looks up every attachment's sprite: in `sprites` when given by name there (data built in
  // code), else in the bundle the data came from. Missing sprites draw nothing.
  void ResolveSprites();
  void BindSprite(std::string spriteName, Sprite* sprite);

 private:
  std::vector<std::pair<std::string, Handle<Sprite>>> bound_;
};

// The line and column (1-based) of the value a JSON pointer ("/skins/default/body/box") names in
// a skeleton file: a member's key, an element's start; 1, 1 when there is none.
void PlaceOfPointer(std::string_view json, const std::string& pointer, int* line, int* column);

// Names the asset kind's class and decoder to the asset store (done once, at registration).
void RegisterSkeletonKind();

}  // namespace engine::skeleton
