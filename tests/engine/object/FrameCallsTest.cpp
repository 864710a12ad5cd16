// The world visits each frame only the components whose class overrides a per-frame or
// broadcast call; every such override must still be reached, however it is declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"

using namespace engine;

namespace {

std::vector<std::string> gCalls;

// Overrides nothing that runs each frame.
class Quiet : public Component {
  GS_OBJECT(Quiet, Component)
};

class PrivateUpdate final : public Component {
  GS_OBJECT(PrivateUpdate, Component)

 private:
  void Update() override { gCalls.push_back("PrivateUpdate.Update"); }
};

class LateBase : public Component {
  GS_OBJECT(LateBase, Component)

 protected:
  void LateUpdate() override { gCalls.push_back("LateBase.LateUpdate"); }
};

// Declares nothing itself: its base's override must still run.
class LateDerived final : public LateBase {
  GS_OBJECT(LateDerived, LateBase)
};

// Derived without a declaration of its own from a class that has nothing to do each frame.
class UndeclaredUpdate final : public Quiet {
 protected:
  void Update() override { gCalls.push_back("UndeclaredUpdate.Update"); }
};

class PauseOnly final : public Component {
  GS_OBJECT(PauseOnly, Component)

 protected:
  void OnApplicationPause(bool paused) override {
    gCalls.push_back(std::string("PauseOnly.OnApplicationPause ") + (paused ? "1" : "0"));
  }
};

class FixedOnly final : public Component {
  GS_OBJECT(FixedOnly, Component)

 protected:
  void FixedUpdate() override { gCalls.push_back("FixedOnly.FixedUpdate"); }
};

GS_REGISTRATION {
  reflect::ClassBuilder<Quiet>("FrameCallsQuiet").Base<Component>().Hidden();
  reflect::ClassBuilder<PrivateUpdate>("FrameCallsPrivateUpdate").Base<Component>().Hidden();
  reflect::ClassBuilder<LateBase>("FrameCallsLateBase").Base<Component>().Hidden();
  reflect::ClassBuilder<LateDerived>("FrameCallsLateDerived").Base<LateBase>().Hidden();
  reflect::ClassBuilder<PauseOnly>("FrameCallsPauseOnly").Base<Component>().Hidden();
  reflect::ClassBuilder<FixedOnly>("FrameCallsFixedOnly").Base<Component>().Hidden();
}

class FrameCallsTest : public gstest::EngineTest {};

TEST_F(FrameCallsTest, EveryOverrideIsReachedHoweverItIsDeclared) {
  EXPECT_FALSE(std::make_unique<Quiet>()->OverridesFrameCalls());
  struct Case {
    const char* what;
    Component* (*add)(GameObject*);
    const char* call;  // what one frame (or a pause) records
  };
  const Case cases[] = {
      {"a private Update",
       [](GameObject* g) { return g->AddComponent(std::make_unique<PrivateUpdate>()); },
       "PrivateUpdate.Update"},
      {"a base's LateUpdate",
       [](GameObject* g) { return g->AddComponent(std::make_unique<LateDerived>()); },
       "LateBase.LateUpdate"},
      {"an Update in a class without its own declaration",
       [](GameObject* g) { return g->AddComponent(std::make_unique<UndeclaredUpdate>()); },
       "UndeclaredUpdate.Update"},
      {"a FixedUpdate only",
       [](GameObject* g) { return g->AddComponent(std::make_unique<FixedOnly>()); },
       "FixedOnly.FixedUpdate"},
      {"an application broadcast only",
       [](GameObject* g) { return g->AddComponent(std::make_unique<PauseOnly>()); },
       "PauseOnly.OnApplicationPause 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* go = GameObject::Create(c.what);
    go->AddComponent(std::make_unique<Quiet>());
    Component* added = c.add(go);
    EXPECT_TRUE(added->OverridesFrameCalls());
    gCalls.clear();
    Frames(3);  // at least one fixed step
    Application::SetPaused(true);
    Application::SetPaused(false);
    EXPECT_NE(std::find(gCalls.begin(), gCalls.end(), std::string(c.call)), gCalls.end());
    Object::DestroyImmediate(go);
  }
}

}  // namespace
