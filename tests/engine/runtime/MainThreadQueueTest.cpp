// Hand-offs to the main thread: each item on its own, and the main thread known to every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

using namespace engine;

namespace {

using MainThreadQueueTest = gstest::EngineTest;

TEST_F(MainThreadQueueTest, AThrowingItemIsLoggedAndTheOthersStillRun) {
  LogCapture cap;
  std::vector<std::string> ran;
  std::thread poster([&] {
    MainThreadQueue::Post([&] { ran.push_back("first"); });
    MainThreadQueue::Post([]() { throw std::runtime_error("lost"); });
    MainThreadQueue::Post("Tester.Hand", []() { throw 7; });
    MainThreadQueue::Post([&] { ran.push_back("last"); });
  });
  poster.join();
  EXPECT_EQ(MainThreadQueue::Drain(), 4u);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "MainThreadQueue.Drain: lost"));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Tester.Hand: unknown exception"));
  EXPECT_EQ(MainThreadQueue::Drain(), 0u);
}

TEST_F(MainThreadQueueTest, AThrowingSystemCostsItsTurnOnlyAndFramesGoOn) {
  LogCapture cap;
  int after = 0;
  FrameLoop::AddSystem(FramePhase::HandOff, "Sockets", [] { throw std::runtime_error("reset"); });
  FrameLoop::AddSystem(FramePhase::HandOff, "Counter", [&] { ++after; });
  // One that removes itself before it throws: its entry is gone, its failure is still logged.
  static int selfId = 0;
  selfId = FrameLoop::AddSystem(FramePhase::Layout, "Once", [] {
    FrameLoop::RemoveSystem(selfId);
    throw std::runtime_error("gone");
  });
  MainThreadQueue::Post([] { throw std::runtime_error("in the queue"); });
  EXPECT_EQ(FrameLoop::Run(3), 3u);
  EXPECT_EQ(after, 3);
  EXPECT_EQ(cap.Count("FrameLoop.Sockets: reset"), 3u);
  EXPECT_EQ(cap.Count("MainThreadQueue.Drain: in the queue"), 1u);
  EXPECT_EQ(cap.Count("FrameLoop.system: gone"), 1u);
}

TEST_F(MainThreadQueueTest, EveryThreadKnowsWhichIsTheMainThread) {
  // Another thread asks while the main thread declares itself: the answer is one or the other,
  // never a torn read (the thread-sanitizer build checks the access itself).
  std::atomic<bool> stop{false};
  std::thread asker([&] {
    for (int i = 0; i < 100000 && !stop; ++i) (void)MainThreadQueue::IsMainThread();
  });
  MainThreadQueue::BindMainThread();
  stop = true;
  asker.join();
  EXPECT_TRUE(MainThreadQueue::IsMainThread());
  bool elsewhere = true;
  std::thread([&] { elsewhere = MainThreadQueue::IsMainThread(); }).join();
  EXPECT_FALSE(elsewhere);
}

}  // namespace
