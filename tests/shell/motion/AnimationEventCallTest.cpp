// Clip events reaching scripts: a bound script table's methods, AnimationEventCall's callback,
// errors that leave the animator going; StopAnim's first-cycle rule; layouts and the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "shell/boot/Main.h"
#include "shell/motion/AnimationEventCall.h"

using namespace engine;
using engine::anim::AnimationClip;
using engine::anim::Animator;
using engine::anim::AnimatorController;

namespace {

// Plays clips on an animated "hero" object and checks who hears the events in them: methods of a
// bound Lua table, or the callback held by AnimationEventCall. Clip and Hero build the assets from
// JSON and park them in owned, because the animator is handed plain pointers. Running frames then
// moves the clip past its event times, and a second script run, the captured log or the animator's
// state shows what arrived. Lua globals carry results from one script run to the next, so both
// runs use the same LuaState.
class AnimationEventCallTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Frames(1);  // the clock's first frame has no time
  }
  // Returns a plain pointer that stays good until the fixture is destroyed. A gtest ASSERT cannot
  // be used in a function that returns a value, so bad JSON records a failure and yields null.
  AnimationClip* Clip(const std::string& json) {
    auto c = AnimationClip::Parse(json);
    EXPECT_TRUE(c) << c.error();
    if (!c) return nullptr;
    owned.push_back(std::move(*c));
    return static_cast<AnimationClip*>(owned.back().get());
  }
  // "hero" with an animator whose state "idle" plays clip and goes to "skip" on "click".
  Animator* Hero(AnimationClip* clip) {
    // The "click" trigger is the one way out of "idle", so a state name of "skip" shows that the
    // trigger was set.
    auto c = AnimatorController::Parse(R"({"layers":[{"states":[{"name":"idle"},{"name":"skip"}],
        "transitions":[{"from":"idle","to":"skip","trigger":"click"}]}]})");
    EXPECT_TRUE(c) << c.error();
    (*c)->layers[0].states[0].clip = clip;
    // The clip had to be put in through c above: after this move c is empty and the controller is
    // reached through owned.back().
    owned.push_back(std::move(*c));
    auto* a = GameObject::Create("hero")->AddComponent<Animator>();
    a->SetController(static_cast<AnimatorController*>(owned.back().get()));
    return a;
  }
  // Both texts must be in the same log entry. An error in one entry and a traceback in another do
  // not count.
  static bool LoggedWithTraceback(const LogCapture& cap, const std::string& what) {
    for (const auto& line : cap.Lines())
      if (line.text.find(what) != std::string::npos &&
          line.text.find("stack traceback") != std::string::npos)
        return true;
    return false;
  }
  std::vector<std::unique_ptr<Asset>> owned;
};

TEST_F(AnimationEventCallTest, BoundTablesGetClipEventsAsMethodsAndAnErrorLeavesTheAnimatorGoing) {
  Animator* a = Hero(Clip(R"({"length":1,"loop":false,
      "curves":[{"property":"position.x","keys":[[0,0],[1,1]]}],
      "events":[{"time":0.1,"method":"OnStep","argument":"left"},
                {"time":0.2,"method":"Boom"},
                {"time":0.3,"method":"NotThere","argument":"x"},
                {"time":0.4,"method":"OnStep","argument":"right"}]})"));
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    hero = {got = {}}
    function hero:OnStep(foot) table.insert(self.got, foot) end
    function hero:Boom() error("the clip's boom") end
    LuaObject.Bind(GameObject.Find("hero"), hero)
  )LUA",
                     "bind");
  ASSERT_FALSE(err) << *err;
  LogCapture cap;
  // At 60 frames a second this passes all four events, the last at 0.4 s, and stops half way along
  // the position curve.
  Frames(30);  // half a second
  // "right" is due after Boom has raised its error at 0.2 s and after the missing method at 0.3 s,
  // so its arrival shows that neither stopped later events.
  err = lua.Run(R"LUA(
    assert(#hero.got == 2 and hero.got[1] == "left" and hero.got[2] == "right",
           table.concat(hero.got, ","))
  )LUA",
                "check");
  EXPECT_FALSE(err) << *err;
  EXPECT_TRUE(LoggedWithTraceback(cap, "the clip's boom"));
  // The curve runs from 0 to 1 over one second, so x is 0.5 after half a second if the error did
  // not stall playback.
  EXPECT_NEAR(a->transform()->localPosition.x, 0.5f, 1e-3);
}

TEST_F(AnimationEventCallTest, ClipEventsReachTheScriptCallbackUntilItIsCleared) {
  Hero(Clip(R"({"length":1,"loop":false,"events":[
      {"time":0.1,"method":"EventCall","argument":"a"},
      {"time":0.2,"method":"EventCall","argument":"boom"},
      {"time":0.3,"method":"EventCall","argument":"stop"},
      {"time":0.4,"method":"EventCall","argument":"late"}]})"));
  lua::LuaState lua;
  // The callback stores the key before it raises, so "boom" is still counted. On "stop" it clears
  // eventCall from inside its own call, which must be allowed while the event is being delivered.
  auto err = lua.Run(R"LUA(
    local go = GameObject.Find("hero")
    assert(not pcall(AnimationEventCall.Get, nil))
    calls = AnimationEventCall.Get(go)
    assert(AnimationEventCall.Get(go) == calls and calls.eventCall == nil)
    local ok, member = pcall(function() return calls.EventCall end)
    assert(not ok or member == nil, "EventCall is the clips' entry, not the scripts'")
    keys = {}
    calls.eventCall = function(key)
      table.insert(keys, key)
      if key == "boom" then error("callback boom") end
      if key == "stop" then calls.eventCall = nil end
    end
  )LUA",
                     "set");
  ASSERT_FALSE(err) << *err;
  LogCapture cap;
  // Half a second goes past 0.4 s, so "late" falls due with no callback set and must be dropped
  // quietly.
  Frames(30);
  err =
      lua.Run("assert(table.concat(keys, ',') == 'a,boom,stop', table.concat(keys, ','))", "check");
  EXPECT_FALSE(err) << *err;
  EXPECT_TRUE(LoggedWithTraceback(cap, "callback boom"));
}

struct StopCase {
  const char* name;
  bool animator;
  bool loop;
  float played;  // seconds of the one-second clip played before StopAnim
  // Both the value StopAnim should return and whether the animator should then go to "skip".
  bool stops;
};

TEST_F(AnimationEventCallTest, StopAnimCutsOnlyTheFirstCycleShort) {
  const StopCase cases[] = {
      {"no animator", false, true, 0, false},
      {"not started", true, true, 0, false},
      {"inside the first cycle", true, true, 0.5f, true},
      {"first cycle just done", true, false, 1, false},
      {"past the end of a clip that stays", true, false, 3, false},
      {"second cycle of a loop", true, true, 1.5f, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Animator* a = nullptr;
    GameObject* go = nullptr;
    if (c.animator) {
      a = Hero(Clip(std::string(R"({"length":1,"loop":)") + (c.loop ? "true}" : "false}")));
      go = a->gameObject();
      // Stepping the animator directly gives exact times, which matters for the case that ends
      // right on the one-second boundary.
      a->Step(c.played);
    } else {
      go = GameObject::Create("bare");
    }
    auto* calls = AnimationEventCall::Get(go);
    EXPECT_EQ(calls->StopAnim(), c.stops);
    if (a) {
      a->Step(0);  // a trigger that was set is taken here
      EXPECT_EQ(a->StateName(), c.stops ? "skip" : "idle");
    }
    Object::DestroyImmediate(go);
  }
}

TEST_F(AnimationEventCallTest, LayoutsAddItAndRestartEndsItWithItsObject) {
  auto r = Layout::Load(R"({"objects":[{"name":"hero","components":[
      {"type":"Animator"},{"type":"AnimationEventCall"}]}]})",
                        "hero.json");
  ASSERT_TRUE(r) << r.error();
  GameObject* loaded = r.value()[0];
  ASSERT_NE(loaded->GetComponent<AnimationEventCall>(), nullptr);
  // Removed at once, so that the Find("hero") below can meet just the object that Hero makes.
  Object::DestroyImmediate(loaded);

  Hero(Clip(R"({"length":1,"events":[{"time":0.5,"method":"EventCall","argument":"late"}]})"));
  int heard = 0;
  auto* calls = AnimationEventCall::Get(GameObject::Find("hero"));
  calls->eventCall = [&heard](const std::string&) { ++heard; };
  // The handle turns false when its component is destroyed; the plain pointer could not be asked.
  Handle<AnimationEventCall> alive(calls);
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // An empty scene, so the restart has something to load that brings back no "hero".
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  // Three frames are 0.05 s, so the object goes well before its event at 0.5 s.
  Frames(3);
  EXPECT_FALSE(alive);
  Frames(40);  // past the event's time
  EXPECT_EQ(heard, 0);
}

}  // namespace
