// Where the frame loop takes time from. The system clock sleeps to pace frames; the fixed
// clock steps exactly `dt` per frame and never sleeps (tests, --fixed-dt). A real-time clock
// also lets a frame that waits for its start begin early when work arrives (FrameLoop::Wake).
#pragma once

#include <memory>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock started.
  virtual double Now() = 0;
  // Called at the end of each frame with the time the next frame should start at.
  virtual void WaitUntil(double when) = 0;
  // Called once per frame before Now() is read for the frame.
  virtual void BeginFrame() {}
  // Whether frames are paced by real time, and so may begin early when work arrives.
  virtual bool IsRealTime() const { return false; }
  // Real-time clocks: waits until `when` or until the descriptor `fd` is readable.
  virtual void WaitUntilReadable(double when, int fd) {
    (void)fd;
    WaitUntil(when);
  }
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  double Now() override;
  void WaitUntil(double when) override;
  bool IsRealTime() const override { return true; }
  void WaitUntilReadable(double when, int fd) override;

 private:
  double origin_;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(double dt) : dt_(dt) {}
  // Time is frames x dt, not a running sum, so it does not drift.
  double Now() override { return frames_ < 0 ? 0 : double(frames_) * dt_; }
  void WaitUntil(double) override {}
  void BeginFrame() override { ++frames_; }
  double dt() const { return dt_; }

 private:
  double dt_;
  long long frames_ = -1;
};

}  // namespace engine
