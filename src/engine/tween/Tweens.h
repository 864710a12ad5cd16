// The tween engine: values moved from where they are to an end value over a duration along
// an ease curve, chains of them on one timeline, kill and complete by target. Every tween is
// stepped in the frame loop's tween phase, after LateUpdate. A tween reaches its value
// through a track; tracks on engine objects hold handles, so a destroyed target ends its
// tween without a write, and tracks over a caller's getter and setter leave the guarding to
// them (those tweens run to the end and fire their completion).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/object/Handle.h"
#include "engine/tween/Ease.h"

namespace engine {
class Object;
}

namespace engine::tween {

enum class LoopMode {
  Restart,      // every cycle runs from the start value again
  Yoyo,         // odd cycles run back from the end value
  Incremental,  // every cycle goes on from where the last ended, by the same change
};

// How a tween reaches its value. Begin reads the start value when the tween starts (after its
// delay); Apply writes the value at eased progress e of loop cycle `cycle` (cycles matter only
// to incremental loops).
class Track {
 public:
  virtual ~Track() = default;
  // False once the target is gone: the tween then ends without a write and without firing.
  virtual bool Alive() const { return true; }
  virtual void Begin() = 0;
  virtual void Apply(double e, int64_t cycle) = 0;
};

// Names one tween or chain. It outlives what it names: once that has ended (completed or
// killed), every call through it does nothing and reads as not active.
struct TweenId {
  uint32_t slot = 0;  // 1-based; 0 names nothing
  uint32_t generation = 0;
  explicit operator bool() const { return slot != 0; }
  bool operator==(const TweenId&) const = default;
};

class Tweens {
 public:
  // A tween that starts at once (its first step is in this frame's tween phase). Throws
  // std::invalid_argument for a duration that is negative, NaN or infinite.
  static TweenId Start(std::unique_ptr<Track> track, float duration, Handle<Object> target = {});
  // An empty chain, started at once; fill it in the same frame.
  static TweenId Chain(Handle<Object> target = {});

  // Chains. A tween added to a chain leaves the running set and runs on the chain's timeline;
  // it must not have stepped yet, and must not loop for ever. Append places it at the end,
  // Join at the start of the one placed last, Insert at a time from the chain's start.
  static void Append(TweenId chain, TweenId child);
  static void Join(TweenId chain, TweenId child);
  static void Insert(TweenId chain, float at, TweenId child);
  static void AppendInterval(TweenId chain, float seconds);

  // Settings; each does nothing for an ended tween.
  static void SetDelay(TweenId id, float seconds);
  // loops: cycles to run, -1 for ever (0 counts as 1).
  static void SetLoops(TweenId id, int loops, LoopMode mode = LoopMode::Restart);
  static void SetEase(TweenId id, EaseCurve curve, const EaseShape& shape = {});
  static void SetUnscaledTime(TweenId id, bool unscaled);
  static void SetTarget(TweenId id, Handle<Object> target);
  static void OnComplete(TweenId id, std::function<void()> fn);
  // Called after every step that wrote a value.
  static void OnStep(TweenId id, std::function<void()> fn);

  // Control. Complete lands on the end value (of the last cycle; of the current one when
  // looping for ever) and fires the completion. Kill ends it quietly unless `complete`.
  static void Kill(TweenId id, bool complete = false);
  static void Complete(TweenId id);
  static void Pause(TweenId id);
  static void Play(TweenId id);
  // Running tweens and chains (not inside a chain) whose target is obj; returns how many.
  static int KillTarget(const Object* obj, bool complete = false);
  // Every tween, quietly.
  static void KillAll();

  static bool IsActive(TweenId id);
  static bool IsPlaying(TweenId id);
  // Seconds one cycle lasts (a chain: its timeline); 0 for an ended tween.
  static float Duration(TweenId id);

  // Steps every running tween by this frame's time (the tween phase calls it).
  static void Update();
  // Running tweens and chains, not counting those inside chains.
  static size_t RunningCount();
  // Kills everything and frees it at once (tests, restarts).
  static void Clear();
};

}  // namespace engine::tween
