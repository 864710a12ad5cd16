/*
 * Runs coroutines on stepped clocks and checks the exact frame in which each wait ends. Routines
 * started on a host append a text and the current frame count to its log, so comparing one list
 * checks order and timing together. Starting a routine runs it to its first wait, and stepping
 * frames carries it on from there. The last two tests use the frame loop without the fixture, so
 * they reset it themselves before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"

using namespace engine;

namespace {

class Host : public Component {
 public:
  std::vector<std::string> log;
  // Gives entries such as "waited@7": the text, then the frame it was logged in.
  void Mark(const std::string& s) { log.push_back(s + "@" + std::to_string(Time::frameCount())); }
};

class RoutineTest : public gstest::EngineTest {
 protected:
  Host* host = nullptr;
  void SetUp() override {
    EngineTest::SetUp();
    // The object takes ownership of the component; host is only a borrowed pointer to it.
    host = static_cast<Host*>(GameObject::Create("host")->AddComponent(std::make_unique<Host>()));
  }
};

Routine Waits(Host* h) {
  h->Mark("start");
  co_await Wait(0.1);  // 6 frames of 1/60 s after frame 0
  h->Mark("waited");
  co_await NextFrame();
  h->Mark("next");
  // Resumes later in the same frame, hence "next@8" and "eof@8".
  co_await EndOfFrame();
  h->Mark("eof");
  // A wait of zero still gives up the frame, so the last mark comes in frame 9, not 8.
  co_await Wait(0);
  h->Mark("zero");
}

TEST_F(RoutineTest, WaitsStepByGameTimeAndFrames) {
  ASSERT_TRUE(host->StartRoutine(Waits(host)));
  EXPECT_EQ(host->log, (std::vector<std::string>{"start@0"})) << "runs at once to its first wait";
  Frames(10);
  // Frame k runs at time (k-1)/60: 0.1 s is reached in frame 7.
  EXPECT_EQ(host->log,
            (std::vector<std::string>{"start@0", "waited@7", "next@8", "eof@8", "zero@9"}));
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, TimeScaleStretchesGameWaitsButNotRealtimeWaits) {
  Time::SetTimeScale(0.5f);
  // The host is passed as a parameter, not captured: parameters are copied into the coroutine's
  // own state, while captures would die with the temporary lambda before the first resume.
  host->StartRoutine([](Host* h) -> Routine {
    co_await Wait(0.1);
    h->Mark("game");
  }(host));
  host->StartRoutine([](Host* h) -> Routine {
    co_await WaitRealtime(0.1);
    h->Mark("real");
  }(host));
  Frames(14);
  // At half scale, frame k runs at game time (k-1)/120, so 0.1 s is reached in frame 13; the
  // realtime wait still ends in frame 7.
  EXPECT_EQ(host->log, (std::vector<std::string>{"real@7", "game@13"}));
  // Fourteen frames hold only 13 steps of time, because the first runs at time zero.
  EXPECT_NEAR(Time::time(), 13 * (1.0 / 60) * 0.5, 1e-9);
  EXPECT_NEAR(Time::unscaledTime(), 13.0 / 60, 1e-9);
}

Routine Child(Host* h, int n) {
  for (int i = 0; i < n; ++i) co_await NextFrame();
  h->Mark("child" + std::to_string(n));
}

Routine Parent(Host* h) {
  co_await Child(h, 0);  // finishes at once: the parent goes on without a frame break
  h->Mark("after0");
  co_await Child(h, 2);
  h->Mark("after2");
}

TEST_F(RoutineTest, AwaitingARoutineRunsItToItsEnd) {
  host->StartRoutine(Parent(host));
  EXPECT_EQ(host->log, (std::vector<std::string>{"child0@0", "after0@0"}));
  Frames(3);
  // The child's second frame wait ends in frame 2, and the parent resumes within that same frame.
  EXPECT_EQ(host->log, (std::vector<std::string>{"child0@0", "after0@0", "child2@2", "after2@2"}));
}

TEST_F(RoutineTest, UntilIsCheckedEachFrame) {
  bool flag = false;
  host->StartRoutine([](Host* h, bool* f) -> Routine {
    // The predicate copies the pointer, so it sees the test's later change to flag, which has to
    // outlive the routine.
    co_await Until([f] { return *f; });
    h->Mark("until");
  }(host, &flag));
  Frames(3);
  EXPECT_TRUE(host->log.empty());
  flag = true;
  Frames(1);
  EXPECT_EQ(host->log, (std::vector<std::string>{"until@4"}));
}

// The tag is taken by value because the routine outlives the call; a reference to the caller's
// temporary would dangle after the first wait.
Routine Forever(Host* h, std::string tag) {
  for (;;) {
    co_await NextFrame();
    h->Mark(tag);
  }
}

TEST_F(RoutineTest, RoutinesStopByNameOnDeactivationAndWithTheirComponent) {
  host->StartRoutine(Forever(host, "a"), "a");
  host->StartRoutine(Forever(host, "b"), "b");
  Frames(1);
  host->StopRoutine("a");
  Frames(1);
  EXPECT_EQ(host->log, (std::vector<std::string>{"a@1", "b@1", "b@2"}));
  host->gameObject()->SetActive(false);
  // Deactivation drops the routine at once, with no frame needed in between.
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
  LogCapture cap;
  EXPECT_FALSE(host->StartRoutine(Forever(host, "c")));
  EXPECT_TRUE(cap.Contains("is inactive"));
  host->gameObject()->SetActive(true);
  host->StartRoutine(Forever(host, "d"));
  Object::Destroy(host->gameObject());
  Frames(2);
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, ARoutineMayStopItselfAndErrorsAreLogged) {
  host->StartRoutine([](Host* h) -> Routine {
    co_await NextFrame();
    h->StopAllRoutines();
    h->Mark("after stop");  // runs to the next suspension, which never resumes
    co_await NextFrame();
    h->Mark("never");
  }(host));
  LogCapture cap;
  auto* other =
      static_cast<Host*>(GameObject::Create("other")->AddComponent(std::make_unique<Host>()));
  other->StartRoutine([]() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("boom");
  }());
  Frames(3);
  EXPECT_EQ(host->log, (std::vector<std::string>{"after stop@1"}));
  // The exception ends up in the log under the component's type instead of escaping from the frame
  // call.
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Host.Routine: boom"));
}

TEST(FrameClock, FixedClockStepsExactlyAndFrameCountsUp) {
  gstest::TempDir d;
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(0.25));
  for (int i = 0; i < 5; ++i) FrameLoop::Step();
  EXPECT_EQ(Time::frameCount(), 5u);
  // Five steps make four intervals of 0.25 s, since the first frame is at time zero.
  EXPECT_DOUBLE_EQ(Time::time(), 1.0);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.25f);
  // Deltas are clamped to the maximum step.
  FrameLoop::SetClock(std::make_unique<FixedClock>(2.0));
  FrameLoop::Step();
  // The second step measures a full interval of the new clock: the raw 2.0 s stays in the unscaled
  // delta, while the game delta is capped.
  FrameLoop::Step();
  EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime());
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 2.0f);
  FrameLoop::Reset();
}

TEST(FrameClock, RunStopsAtQuitFramesOrSeconds) {
  FrameLoop::Reset();
  Application::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(0.1));
  EXPECT_EQ(FrameLoop::Run(7), 7u);
  // Here a frame count of 0 sets no frame limit, so only the seconds end the run.
  EXPECT_EQ(FrameLoop::Run(0, 1.0), 10u) << "1 s of clock time at 0.1 s a frame";
  int id = FrameLoop::AddSystem(FramePhase::Tween, "quitter", [] { Application::Quit(); });
  // The frame in which quit is requested is finished and counted, so the result is 1, not 0.
  EXPECT_EQ(FrameLoop::Run(100), 1u);
  FrameLoop::RemoveSystem(id);
  Application::Reset();
  FrameLoop::Reset();
}

}  // namespace
