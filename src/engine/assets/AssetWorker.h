// The background workers of asset loading (file reads, image decodes). Work runs off the
// main thread and hands its result back through the main-thread queue, so a load always
// completes in a later frame. Inline mode runs the work at once on the calling thread
// (the hand-back still waits for the next frame): tests use it for exact frame counts.
#pragma once

#include <functional>

namespace engine {

class AssetWorker {
 public:
  static void Run(std::function<void()> work);
  static void SetInline(bool on);
  // Blocks until every queued job has run (tests, shutdown).
  static void WaitIdle();
};

}  // namespace engine
