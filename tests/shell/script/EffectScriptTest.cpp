// What scripts reach of particle effects and lines: LuaBehaviour's particle switch and Util's
// short cuts, through the real machine.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/particles/ParticleSystem.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaManager.h"

using namespace engine;
using namespace LuaFramework;

namespace {

// Starts a full LuaManager on a host object, so the scripts below run against the classes the
// shell really registers.
class EffectScriptTest : public gstest::EngineTest {
 protected:
  // The facade outlives a single test, so it is replaced and cleared before the host is made and
  // the manager added to it.
  void SetUp() override {
    EngineTest::SetUp();
    AppFacade::SetInstance(nullptr);
    AppFacade::Instance()->Clear();
    host_ = GameObject::Create("GameManager");  // the managers' object
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    lm_ = AppFacade::Instance()->GetManager<LuaManager>("LuaManager");
    lm_->InitStart();
  }
  // The host goes first, while facade and engine still stand, because destroying it takes the
  // LuaManager and its machine down.
  void TearDown() override {
    if (host_.Get()) Object::DestroyImmediate(host_.Get());
    AppFacade::Instance()->Clear();
    AppFacade::SetInstance(nullptr);
    EngineTest::TearDown();
  }
  // Run returns an error message or nothing, and the message is read when the check fails. The
  // leading = makes Lua print the chunk name as plain "test".
  void Ok(const std::string& code) {
    auto err = lm_->lua->Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  // The handle gives null once the object is gone, which TearDown relies on. The raw manager
  // pointer beside it is valid just as long as the host.
  Handle<GameObject> host_;
  LuaManager* lm_ = nullptr;
};

// Switching off records the particle objects that are active by their own flag, here a and c, and
// switching on wakes exactly those and drops the record. c counts although its parent b is
// inactive, because the object's own flag decides and not the one it inherits. The object plain
// has no particle system and is left alone.
TEST_F(EffectScriptTest, TheParticleSwitchRemembersOnlyWhatItSwitchedOff) {
  Ok(R"(
    local root = GameObject.New("panel")
    local function fx(name, active, parent)
      local go = GameObject.New(name)
      go.transform:SetParent((parent or root).transform)
      go:AddComponent("ParticleSystem")
      go:SetActive(active)
      return go
    end
    local a, b = fx("a", true), fx("b", false)
    local c = fx("c", true, b)  -- active by itself below an inactive object
    local plain = GameObject.New("plain")
    plain.transform:SetParent(root.transform)
    local sw = LuaFramework.LuaBehaviour.AddBehaviour(root)

    sw.ParticleSystemEnable = false
    assert(not a.activeSelf and not b.activeSelf and not c.activeSelf and plain.activeSelf)
    sw.ParticleSystemEnable = true
    assert(a.activeSelf and not b.activeSelf and c.activeSelf, "b was off before: stays off")
    sw.ParticleSystemEnable = true  -- no record: nothing happens
    assert(a.activeSelf)

    -- Twice off: the second record finds everything off and records nothing.
    sw.ParticleSystemEnable = false
    sw.ParticleSystemEnable = false
    sw.ParticleSystemEnable = true
    assert(not a.activeSelf and not c.activeSelf)

    -- Without any particle system below, the switch keeps no record at all.
    local empty = LuaFramework.LuaBehaviour.AddBehaviour(plain)
    empty.ParticleSystemEnable = false
    empty.ParticleSystemEnable = true
    assert(plain.activeSelf)
  )");
}

// SetEffectSpeed multiplies what is there: 3 * 0.5 gives 1.5 for the system and 2 * 0.5 gives 1
// for the animator. Play and stop act on the object itself and not on its children, and nil or a
// missing component is ignored. A bad value is different: stop action 4 or point 3 of a
// three-point line raises an error, as points count from 0 and end at 2.
TEST_F(EffectScriptTest, UtilShortCutsOverParticlesAndLines) {
  Ok(R"(
    local U = LuaFramework.Util
    local root = GameObject.New("root")
    local on, off = GameObject.New("on"), GameObject.New("off")
    on.transform:SetParent(root.transform)
    off.transform:SetParent(root.transform)
    local ps = on:AddComponent("ParticleSystem")
    local idle = off:AddComponent("ParticleSystem")
    off:SetActive(false)

    U.SetParticleSystemSpeed(root, 3)
    assert(ps.simulationSpeed == 3 and idle.simulationSpeed == 1, "inactive systems keep theirs")
    local animator = on:AddComponent("Animator")
    animator.speed = 2
    U.SetEffectSpeed(root, 0.5)
    assert(ps.simulationSpeed == 1.5 and idle.simulationSpeed == 1 and animator.speed == 1)
    U.SetParticleSystemSpeed(root, 3)
    assert(animator.speed == 1, "animators are untouched")
    U.StopParticleSystem(root.transform)  -- no system on the object itself: nothing
    assert(ps.isEmitting)
    U.StopParticleSystem(on.transform)
    assert(not ps.isEmitting)
    U.PlayParticleSystem(on.transform)
    assert(ps.isEmitting)
    U.PlayParticleSystem(nil)
    U.SetParticleSystem(on.transform, false, 3)
    assert(ps.loop == false)
    local ok, err = pcall(U.SetParticleSystem, on.transform, true, 4)
    assert(not ok and err:find("stop action 4"), err)

    local go = GameObject.New("line")
    local line = go:AddComponent("LineRenderer")
    U.SetLineRenderPositions(go, {Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(2, 0, 0)})
    assert(line.positionCount == 3)
    U.SetLineRenderPosition(go, 1, 4, 5, 6)
    assert(line:GetPosition(1) == Vector3(4, 5, 6))
    U.SetLineRenderPosition(root, 0, 1, 1, 1)  -- no line renderer: nothing
    U.SetLineRenderPositions(nil, {})
    ok, err = pcall(U.SetLineRenderPosition, go, 3, 0, 0, 0)
    assert(not ok and err:find("no point 3"), err)
  )");
  // Read back from C++: the script passed 3, which must arrive as Callback and must survive the
  // rejected call with 4.
  GameObject* on = GameObject::Find("on");
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->GetComponent<particles::ParticleSystem>()->stopAction,
            particles::StopAction::Callback);
}

}  // namespace
