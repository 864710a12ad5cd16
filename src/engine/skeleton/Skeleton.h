// A posed skeleton (bones' local and world transforms, slots' colours and attachments, the
// draw order, the skin shown) and the animation state that poses it: numbered tracks, each
// playing one entry that may be cross-fading from the entry it replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/skeleton/SkeletonAsset.h"

namespace engine::skeleton {

struct Bone {
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // World (skeleton space) transform: a point (px, py) in the bone lands at
  // (a px + b py + worldX, c px + d py + worldY).
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct Slot {
  Rgba color;
  const Attachment* attachment = nullptr;
};

class Skeleton {
 public:
  // Throws std::invalid_argument for a skin the data does not have ("" is the default skin).
  explicit Skeleton(const SkeletonAsset& data, std::string_view skin = {});

  const SkeletonAsset& data() const { return *data_; }
  std::vector<Bone>& bones() { return bones_; }
  const std::vector<Bone>& bones() const { return bones_; }
  std::vector<Slot>& slots() { return slots_; }
  const std::vector<Slot>& slots() const { return slots_; }
  std::vector<int>& drawOrder() { return drawOrder_; }
  const std::vector<int>& drawOrder() const { return drawOrder_; }
  const Skin& skin() const { return *skin_; }

  // Bones, slots and draw order as the data sets them up.
  void ResetToSetup();
  // Composes every bone's local transform with its parent's (parents come first).
  void ComposeWorld();
  // The slot's attachment of that name in the skin shown, else in the default skin.
  const Attachment* AttachmentFor(int slot, std::string_view name) const;

 private:
  const SkeletonAsset* data_;
  const Skin* skin_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<const Attachment*> setupAttachments_;  // per slot, in the skin shown
  std::vector<int> drawOrder_;
};

// Poses the skeleton at time t of the animation, blended in with weight alpha (1 replaces what
// is there). `whole`, when given, holds a flag per timeline of the animation: flagged ones
// apply with weight 1 (in a cross-fade, the properties the animation faded to keys as well,
// which it then blends over). Switches (attachments, draw order) are taken only when
// `switches` holds or the weight is 1.
void ApplyAnimation(const Animation& anim, Skeleton& skeleton, float t, float alpha, bool switches,
                    const uint8_t* whole = nullptr);

struct TrackPlay {
  const Animation* animation = nullptr;
  int track = 0;
  bool loop = false;
  double playedTime = 0;  // seconds played, time scale applied
  float fadeSeconds = 0;
  float fadeTime = 0;
  std::shared_ptr<TrackPlay> fadingFrom;  // while the cross-fade lasts
  // Per timeline of fadingFrom's animation: 1 where this entry's animation keys the same
  // property (found once, when the cross-fade starts).
  std::vector<uint8_t> keyedByBoth;

  float timeScale() const { return timeScale_; }
  // Throws std::invalid_argument for a NaN, infinite or negative scale.
  void SetTimeScale(float s);
  // The animation's time: wrapped for a loop, held at the end otherwise.
  float AnimationTime() const;
  bool IsEmpty() const;

 private:
  friend class AnimationTracks;
  float timeScale_ = 1;
  bool started_ = false;    // stepped once: events at its start time have fired
  bool completed_ = false;  // a one-shot entry's end has been reported
};

class AnimationTracks {
 public:
  // Handlers get the entry (alive while they run even if a handler replaces it).
  using CompleteHandler = std::function<void(const TrackPlay&)>;
  using EventHandler = std::function<void(const TrackPlay&, const EventDef&)>;

  AnimationTracks() = default;  // no data yet: nothing can be set until SetData
  explicit AnimationTracks(const SkeletonAsset& data) : data_(&data) {}
  // Another skeleton's data: every track is cleared, the handlers stay.
  void SetData(const SkeletonAsset& data) {
    ClearAll();
    data_ = &data;
  }

  // The entry now playing on the track; a track that played one before cross-fades from it
  // for the data's cross-fade seconds of the pair. Throws std::invalid_argument for a negative
  // track or one past kMaxTracks.
  static constexpr int kMaxTracks = 64;
  std::shared_ptr<TrackPlay> Play(int track, const Animation& anim, bool loop);
  // Fades the track's entry out to the setup pose over fadeSeconds seconds; the empty entry
  // completes and leaves the track when the fade ends.
  std::shared_ptr<TrackPlay> PlayEmpty(int track, float fadeSeconds);
  void Clear(int track);
  void ClearAll();
  TrackPlay* Current(int track) const;
  const std::vector<std::shared_ptr<TrackPlay>>& tracks() const { return tracks_; }

  // Advances every entry by dt seconds (times its time scale), then calls the handlers for
  // the events passed over and the ends reached, in track order. A step longer than a few
  // cycles of a short loop reports at most kMaxCyclesPerStep of them.
  static constexpr int kMaxCyclesPerStep = 4;
  void Update(float dt);
  // Setup pose, then each track in ascending order over it.
  void Apply(Skeleton& skeleton) const;

  int AddCompleteHandler(CompleteHandler h);
  int AddEventHandler(EventHandler h);
  void RemoveHandler(int id);

  static const Animation& EmptyAnimation();

 private:
  struct Pending {
    std::shared_ptr<TrackPlay> entry;
    const EventDef* event;  // null: a completion
  };
  void Step(TrackPlay& e, float dt, std::vector<Pending>& out,
            const std::shared_ptr<TrackPlay>& self);
  std::shared_ptr<TrackPlay> Start(int track, const Animation& anim, bool loop, float mix);

  const SkeletonAsset* data_ = nullptr;
  std::vector<std::shared_ptr<TrackPlay>> tracks_;
  struct Handler {
    int id;
    CompleteHandler complete;
    EventHandler event;
  };
  std::vector<std::shared_ptr<Handler>> handlers_;
  int nextId_ = 1;
  std::vector<Pending> pending_;
};

}  // namespace engine::skeleton
