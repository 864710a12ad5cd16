// Keeps a network poller installed as a frame-loop system (the hand-off step unless told), so its
// completions run on the main thread between frames. Installing again after the frame loop was
// reset (tests) puts it back; installing while installed does nothing.
#pragma once

#include <functional>
#include <memory>

#include "engine/runtime/FrameLoop.h"

namespace engine::net::detail {

class FramePoll {
 public:
  FramePoll(const char* name, std::function<void()> poll, FramePhase phase = FramePhase::HandOff)
      : name_(name), poll_(std::move(poll)), phase_(phase) {}
  void Install();

 private:
  const char* name_;
  std::function<void()> poll_;
  FramePhase phase_;
  std::weak_ptr<int> token_;
};

}  // namespace engine::net::detail
