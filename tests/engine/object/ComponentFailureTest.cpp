// A component that throws costs its own call only: the line "<Type>.<Method>: <what>" is
// logged, the other components and the frame loop go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"

using namespace engine;

namespace {

std::vector<std::string> gCalls;

// Records its calls as "<object>.<call>" and throws from the one it was made to fail in.
class Faulty : public Component {
  GS_OBJECT(Faulty, Component)

 public:
  // Taken by the next instance made (Awake runs inside AddComponent, before a field could be set).
  static inline std::string nextThrowIn;
  const std::string throwIn = std::exchange(nextThrowIn, {});

 protected:
  void Call(const char* what) {
    gCalls.push_back(GetName() + "." + what);
    if (throwIn == what) throw std::runtime_error("disk full");
  }
  void Awake() override { Call("Awake"); }
  void OnEnable() override { Call("OnEnable"); }
  void Start() override { Call("Start"); }
  void FixedUpdate() override { Call("FixedUpdate"); }
  void Update() override { Call("Update"); }
  void LateUpdate() override { Call("LateUpdate"); }
  void OnDisable() override { Call("OnDisable"); }
  void OnDestroy() override { Call("OnDestroy"); }
};

// Runs its hook once, then throws something that is not a std::exception from every Update.
class Wrecker : public Component {
  GS_OBJECT(Wrecker, Component)

 public:
  std::function<void(Wrecker*)> hook;

 protected:
  void Update() override {
    if (auto h = std::exchange(hook, nullptr)) h(this);
    throw 42;
  }
};

// Not registered: its failure lines carry its C++ class name.
class Unregistered : public Component {
 protected:
  void Update() override { throw std::logic_error("no name of its own"); }
};

GS_REGISTRATION {
  reflect::ClassBuilder<Faulty>("Faulty").Base<Component>();
  reflect::ClassBuilder<Wrecker>("Wrecker").Base<Component>();
}

class ComponentFailureTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gCalls.clear();
  }
  // The calls object `name` received, without the object's name.
  static std::vector<std::string> CallsOf(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& c : gCalls)
      if (c.starts_with(name + ".")) out.push_back(c.substr(name.size() + 1));
    return out;
  }
};

TEST_F(ComponentFailureTest, AThrowingCallIsLoggedOnceAndChangesNothingElse) {
  for (const char* method : {"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate",
                             "OnDisable", "OnDestroy"}) {
    SCOPED_TRACE(method);
    World::Get().Reset();
    FrameLoop::Reset();
    FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
    gCalls.clear();
    LogCapture cap;
    Faulty::nextThrowIn = method;
    GameObject::Create("bad")->AddComponent<Faulty>();
    GameObject::Create("next")->AddComponent<Faulty>();  // right after it in every pass
    GameObject::Create("good")->AddComponent<Faulty>();
    EXPECT_EQ(FrameLoop::Run(4), 4u);
    for (const char* name : {"bad", "next", "good"}) Object::Destroy(GameObject::Find(name));
    FrameLoop::Step();

    const std::vector<std::string> good = CallsOf("good");
    ASSERT_GE(std::count(good.begin(), good.end(), method), 1);
    ASSERT_EQ(good.back(), "OnDestroy");
    // The failing component and the next one went through the same lifecycle as a good one.
    EXPECT_EQ(CallsOf("bad"), good);
    EXPECT_EQ(CallsOf("next"), good);
    const std::string line = std::string("Faulty.") + method + ": disk full";
    EXPECT_EQ(cap.Count(line), static_cast<size_t>(std::count(good.begin(), good.end(), method)));
    EXPECT_TRUE(cap.Has(LogLevel::Error, line));
  }
}

TEST_F(ComponentFailureTest, AnyThrownValueAndAnyClassGiveTheirLine) {
  LogCapture cap;
  GameObject::Create("w")->AddComponent<Wrecker>();
  GameObject::Create("u")->AddComponent(std::make_unique<Unregistered>());
  EXPECT_EQ(FrameLoop::Run(3), 3u);
  EXPECT_EQ(cap.Count("Wrecker.Update: unknown exception"), 3u);
  EXPECT_EQ(cap.Count("Unregistered.Update: no name of its own"), 3u);
}

TEST_F(ComponentFailureTest, WhatAPassChangedBeforeItThrewBehavesAfterwards) {
  LogCapture cap;
  auto* wrecker = GameObject::Create("wrecker")->AddComponent<Wrecker>();
  GameObject::Create("victim")->AddComponent<Faulty>();  // updated after the wrecker
  wrecker->hook = [](Wrecker*) {
    Object::DestroyImmediate(GameObject::Find("victim"));
    GameObject::Create("late")->AddComponent<Faulty>();
  };
  Frames(3);
  EXPECT_EQ(CallsOf("victim"),
            (std::vector<std::string>{"Awake", "OnEnable", "Start", "OnDisable", "OnDestroy"}));
  // Added during the failing pass: started in the next frame, then updated every frame.
  const std::vector<std::string> late = CallsOf("late");
  EXPECT_EQ(std::count(late.begin(), late.end(), "Start"), 1);
  EXPECT_EQ(std::count(late.begin(), late.end(), "Update"), 2);
  EXPECT_EQ(cap.Count("Wrecker.Update: unknown exception"), 3u);

  // Objects destroyed and added between frames after the failure work as ever.
  Object::DestroyImmediate(GameObject::Find("late"));
  GameObject::Create("later")->AddComponent<Faulty>();
  gCalls.clear();
  Frames(1);
  EXPECT_EQ(CallsOf("late"), (std::vector<std::string>{}));
  EXPECT_EQ(CallsOf("later"),
            (std::vector<std::string>{"Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(ComponentFailureTest, AComponentThatDestroysItselfAndThenThrows) {
  LogCapture cap;
  auto* wrecker = GameObject::Create("wrecker")->AddComponent<Wrecker>();
  wrecker->hook = [](Wrecker* self) { Object::DestroyImmediate(self->gameObject()); };
  GameObject::Create("next")->AddComponent<Faulty>();
  Frames(2);
  EXPECT_EQ(GameObject::Find("wrecker"), nullptr);
  EXPECT_EQ(cap.Count("Component.Update: unknown exception"), 1u) << "its type is gone with it";
  const std::vector<std::string> next = CallsOf("next");
  EXPECT_EQ(std::count(next.begin(), next.end(), "Update"), 2);
}

Routine Throws(const char* what) {
  co_await NextFrame();
  throw std::runtime_error(what);
}

Routine CountsFrames(int* frames) {
  for (;;) {
    ++*frames;
    co_await NextFrame();
  }
}

TEST_F(ComponentFailureTest, ARoutineThatThrowsEndsWithItsLineAndTheOthersGoOn) {
  LogCapture cap;
  auto* owner = GameObject::Create("owner")->AddComponent<Faulty>();
  int frames = 0;
  owner->StartRoutine(CountsFrames(&frames), "CountsFrames");
  owner->StartRoutine(Throws("named"), "Blink");
  owner->StartRoutine(Throws("unnamed"));
  // A condition runs outside the routine's body; when it throws, the routine ends the same way.
  owner->StartRoutine(
      []() -> Routine {
        co_await Until([]() -> bool { throw std::runtime_error("bad condition"); });
      }(),
      "Poll");
  ASSERT_EQ(World::Get().RoutineCount(), 4u);
  Frames(3);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Faulty.Blink: named"));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Faulty.Routine: unnamed"));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Faulty.Poll: bad condition"));
  EXPECT_EQ(World::Get().RoutineCount(), 1u);
  EXPECT_EQ(frames, 4);
}

}  // namespace
