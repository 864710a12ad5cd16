// Frame time as scripts and components read it: scaled game time, unscaled real time, the
// frame's delta and the frame count. The frame loop is the only writer.
#pragma once

#include <cstdint>

namespace engine {

class Time {
 public:
  static double time() { return time_; }           // scaled game time of this frame
  static float deltaTime() { return deltaTime_; }  // scaled, clamped to maximumDeltaTime
  static double unscaledTime() { return unscaledTime_; }
  static float unscaledDeltaTime() { return unscaledDeltaTime_; }
  static double realtimeSinceStartup();  // read from the clock now
  static uint64_t frameCount() { return frameCount_; }
  static float timeScale() { return timeScale_; }
  static void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  static float fixedDeltaTime() { return fixedDeltaTime_; }
  static void SetFixedDeltaTime(float s) { fixedDeltaTime_ = s > 0 ? s : fixedDeltaTime_; }
  static float maximumDeltaTime() { return maximumDeltaTime_; }

 private:
  friend class FrameLoop;
  static inline double time_ = 0;
  static inline float deltaTime_ = 0;
  static inline double unscaledTime_ = 0;
  static inline float unscaledDeltaTime_ = 0;
  static inline uint64_t frameCount_ = 0;
  static inline float timeScale_ = 1;
  static inline float fixedDeltaTime_ = 0.02f;
  static inline float maximumDeltaTime_ = 0.3333333f;
};

}  // namespace engine
