// The frame loop. One frame, in order:
//   1. input and window events              (FramePhase::Input systems)
//   2. network and worker hand-offs         (main-thread queue, FramePhase::HandOff systems)
//   3. pending Start calls
//   4. FixedUpdate, as many steps as game time needs
//   5. Update
//   6. routines waiting on time, frames or conditions
//   7. LateUpdate
//   8. tweens                               (FramePhase::Tween systems)
//   9. end-of-frame routines
//  10. deferred destroys, then scene loads asked for during the frame
//  11. UI layout and mesh rebuild           (FramePhase::Layout systems)
//  12. render                               (FramePhase::Render systems; none headless)
//  13. stored preferences flushed when changed, frame-rate pacing (see Wake)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/runtime/Clock.h"

namespace engine {

enum class FramePhase { Input, HandOff, Tween, Layout, Render };

class FrameLoop {
 public:
  // Replaces the clock (the default is the system clock). Resets game time to 0.
  static void SetClock(std::unique_ptr<Clock> clock);
  static Clock& clock();

  // Runs one frame.
  static void Step();
  // Runs frames until Application::Quit, or until maxFrames frames (0: no limit) or
  // maxSeconds of real clock time (0: no limit) have passed. Returns the frames run.
  static uint64_t Run(uint64_t maxFrames = 0, double maxSeconds = 0);

  // Adds a per-frame system to a phase; systems of a phase run in the order added. The id
  // removes it again.
  static int AddSystem(FramePhase phase, std::string name, std::function<void()> fn);
  static void RemoveSystem(int id);
  // Whether the system with this id is still installed (Reset removes every system).
  static bool HasSystem(int id);

  // How an idle waiter spent its turn.
  enum class Idle {
    Nothing,  // it had nothing to wait on and returned at once
    Waited,   // it waited until the time given, or until the wake descriptor was readable
    Ready,    // something it moves along finished: its result is for the next frame
  };
  // While a real-time frame waits for its next start, the waiter (one; null removes it) is
  // given the time to wait until and a descriptor that becomes readable when work arrives for
  // the main thread, and may spend the time waiting on I/O. It must only move data along:
  // callbacks still run in the frames' own steps. Clocks that do not sleep (fixed time steps)
  // never call it.
  static void SetIdleWaiter(std::function<Idle(double until, int wakeFd)> waiter);

  // Work for the main thread arrived (any thread may call it): a real-time frame that is
  // waiting for its start begins early, though never sooner than a quarter of a frame period
  // after the frame before. Results of requests (worker reads, HTTP answers) are then handed
  // out within milliseconds instead of at the next regular frame; the frame rate rises above
  // the target only while answers to the game's own requests keep arriving.
  static void Wake();
  // While a real-time frame waits for its start, new bytes on the descriptor (a socket of
  // the main thread's own) start the frame early under the rule Wake follows; bytes already
  // read when the frame looks count for nothing. Watching ends when the descriptor is closed.
  static void WatchArrivals(int fd);
  // A real-time frame waiting for its start begins at `when` (on the loop's clock) if that
  // comes before its regular start, under the rule Wake follows. One time is kept, the
  // earliest asked for, and every frame start forgets it: code that waits for a moment asks
  // again in each frame until the moment has come. Main thread only.
  static void WakeAt(double when);

  // When the current frame started, on the loop's clock.
  static double frameStart();

  // Clears time, systems and the clock back to a fresh state (tests).
  static void Reset();
};

// Work posted from other threads, run on the main thread in the hand-off step.
class MainThreadQueue {
 public:
  static void Post(std::function<void()> fn) { Post(nullptr, std::move(fn)); }
  // from (static text, e.g. "AssetBundle.LoadAssetAsync") names the poster when fn throws.
  static void Post(const char* from, std::function<void()> fn);
  // Runs everything posted so far, each item on its own: one that throws is logged as
  // "<from>: <what>" and the others still run. Returns how many ran.
  static size_t Drain();
  static bool IsMainThread();
  // Declares the calling thread the main thread (the first caller of Step otherwise).
  static void BindMainThread();
};

}  // namespace engine
