/*
 * Plays particle effects written as JSON and checks how many particles live, where they are, when
 * systems stop and what is drawn. Each effect is parsed by Effect, kept alive in the fixture and
 * handed to a ParticleSystem, which starts at once; the tests then advance time with Frames. A
 * fixed clock makes one frame 1/8 s, so expected counts and positions follow from the number of
 * frames. A burst at time 0 appears in the first frame, so its particles are one frame younger
 * than the system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/runtime/Clock.h"
#include "shell/boot/Main.h"

using namespace engine;
using namespace engine::particles;

namespace {

// Frames of exactly 1/8 s, so ages and cycle times add up without rounding.
class ParticleSystemTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Has to follow the base setup and precede the first frame, so that no frame of a test runs on
    // another clock.
    FrameLoop::SetClock(std::make_unique<FixedClock>(0.125));
    Frames(1);  // the loop's first frame takes no time
  }
  // Returns a plain pointer that the fixture owns. Text that doesn't parse is reported as a
  // failure and gives null.
  ParticleEffect* Effect(const std::string& json) {
    auto e = ParticleEffect::Parse(json);
    EXPECT_TRUE(e) << e.error();
    if (!e) return nullptr;
    effects_.push_back(std::move(*e));
    return effects_.back().get();
  }
  // A system on an object of its own, playing the effect from now.
  ParticleSystem* Playing(const std::string& json, GameObject** out = nullptr) {
    GameObject* go = GameObject::Create("fx");
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->SetEffect(Effect(json));
    if (out) *out = go;
    return ps;
  }
  // Each effect has its own heap allocation, so pointers held by the systems stay valid when the
  // vector grows.
  std::vector<std::unique_ptr<ParticleEffect>> effects_;
};

TEST_F(ParticleSystemTest, EmitsByRateAndBurstsUnderAFixedStep) {
  // Lifetimes of 100 s outlast each case, so the count is all that was emitted. Rate 3 for 4
  // frames gives 4 * 0.375 = 1.5, hence 1; if fractions were dropped each frame it would be 0. The
  // cycled burst gives 5 at 0 s and 3 each at 0.5 s and 0.75 s, 11 in all. The looping burst fires
  // at 0, 1 and 2 s within 20 frames (2.5 s), so 3 * 4 = 12.
  struct Case {
    const char* what;
    const char* json;
    // In eighths of a second: 8 frames are 1 s.
    int frames;
    int count;
    bool emitting;
  } cases[] = {
      {"rate", R"({"startLifetime":100,"emission":{"rateOverTime":10}})", 8, 10, true},
      {"rate, fractions carried", R"({"startLifetime":100,"emission":{"rateOverTime":3}})", 4, 1,
       true},
      {"bursts with cycles",
       R"({"startLifetime":100,"emission":{"rateOverTime":0,"bursts":[
           {"time":0,"count":5},{"time":0.5,"count":3,"cycles":2,"interval":0.25}]}})",
       8, 11, true},
      {"bursts again every cycle of a looping system",
       R"({"duration":1,"startLifetime":100,"emission":{"rateOverTime":0,"bursts":[
           {"time":0,"count":4}]}})",
       20, 12, true},
      {"a system that does not loop stops emitting at its duration",
       R"({"duration":1,"looping":false,"startLifetime":100,"emission":{"rateOverTime":10}})", 24,
       10, false},
      {"never more than maxParticles",
       R"({"maxParticles":6,"startLifetime":100,"emission":{"rateOverTime":0,"bursts":[
           {"time":0,"count":1000000000}]}})",
       3, 6, true},
  };
  for (const Case& c : cases) {
    ParticleSystem* ps = Playing(c.json);
    Frames(c.frames);
    EXPECT_EQ(ps->particleCount(), c.count) << c.what;
    EXPECT_EQ(ps->isEmitting(), c.emitting) << c.what;
    // Removes the system before the next case, so that it isn't stepped along with it.
    Object::DestroyImmediate(ps->gameObject());
  }
}

TEST_F(ParticleSystemTest, ParticlesLiveTheirLifetimeThenTheSystemStops) {
  ParticleSystem* ps = Playing(
      R"({"duration":0.5,"looping":false,"startLifetime":1,"emission":{"rateOverTime":0,
          "bursts":[{"time":0,"count":5}]}})");
  Frames(8);  // born in the first frame, aged 7/8 s
  EXPECT_EQ(ps->particleCount(), 5);
  // Emission ended at 0.5 s, but a system counts as playing while particles live.
  EXPECT_TRUE(ps->isPlaying());
  Frames(1);
  // The ninth frame brings the age to 8/8 s, the full lifetime, and with no particles left the
  // system stops too.
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());

  // Random lifetimes between two values: every particle dies within them.
  ps = Playing(R"({"looping":false,"duration":0.125,"startLifetime":[0.25,0.75],
                   "emission":{"rateOverTime":0,"bursts":[{"time":0,"count":50}]}})");
  Frames(2);
  // They are 1/8 s old here, below the shortest lifetime of 0.25 s.
  EXPECT_EQ(ps->particleCount(), 50);
  Frames(5);  // 6/8 s old: past the longest lifetime
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, MovesWithSpeedGravityAndDriftAndPrewarms) {
  ParticleSystem* ps = Playing(
      R"({"startLifetime":100,"startSpeed":2,"shape":{"type":"box","size":[0,0]},
          "gravity":[0,-4],"velocityOverLifetime":[1,0],
          "emission":{"rateOverTime":0,"bursts":[{"time":0,"count":1}]}})");
  Frames(5);  // a box of no size emits at the centre, straight up; 4 steps of 1/8 s since
  ASSERT_EQ(ps->particleCount(), 1);
  const Particle& p = ps->particles()[0];
  // Each step: v += g·dt, then x += (v + drift)·dt.
  float vy = 2, y = 0;
  // The order matters: vy goes 1.5, 1, 0.5, 0, so y ends at 3 * 0.125 = 0.375. Moving before
  // adding gravity would give 0.625.
  for (int i = 0; i < 4; ++i) {
    vy += -4 * 0.125f;
    y += vy * 0.125f;
  }
  // Drift adds to the movement but not to the velocity, so x grows by the same 0.125 in each step
  // and ends at 0.5.
  EXPECT_NEAR(p.position.x, 4 * 0.125f, 1e-5f);
  EXPECT_NEAR(p.position.y, y, 1e-5f);

  // Prewarmed, a looping system starts as if one whole cycle had run.
  const char* warm = R"({"duration":2,"prewarm":true,"startLifetime":100,
                         "emission":{"rateOverTime":10}})";
  // No frame runs in between: the 2 s cycle at 10 per second is simulated when the effect starts.
  // The tolerance allows for one particle more or less at the cycle's edge.
  EXPECT_NEAR(Playing(warm)->particleCount(), 20, 1);
  EXPECT_EQ(Playing(R"({"duration":2,"startLifetime":100,"emission":{"rateOverTime":10}})")
                ->particleCount(),
            0);
}

TEST_F(ParticleSystemTest, StopActionsRunOnceTheLastParticleDied) {
  const char* json = R"({"duration":0.25,"looping":false,"startLifetime":0.25,
      "emission":{"rateOverTime":0,"bursts":[{"time":0,"count":2}]}})";
  // The same short effect runs once for each action, and only the action's own result may show.
  for (StopAction action :
       {StopAction::None, StopAction::Disable, StopAction::Destroy, StopAction::Callback}) {
    GameObject* go = nullptr;
    ParticleSystem* ps = Playing(json, &go);
    ps->stopAction = action;
    int called = 0;
    ps->SetStopCallback([&called] {
      ++called;
      // An exception from the callback must not leave the frame loop, or the Frames call below
      // would throw.
      throw std::runtime_error("a failing callback is logged");
    });
    Handle<GameObject> alive(go);
    // The particles are 1/8 s old after two frames, half their lifetime, so no action may have run
    // yet.
    Frames(2);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(go->activeSelf());
    Frames(2);
    // The third frame brings them to 0.25 s, their end. The object is then gone for Destroy alone,
    // and the handle tells this without touching freed memory.
    EXPECT_EQ(bool(alive), action != StopAction::Destroy) << int(action);
    if (alive) {
      EXPECT_EQ(go->activeSelf(), action != StopAction::Disable) << int(action);
    }
    EXPECT_EQ(called, action == StopAction::Callback ? 1 : 0) << int(action);
    Frames(4);  // once: a stopped system does not finish again
    EXPECT_EQ(called, action == StopAction::Callback ? 1 : 0) << int(action);
    // The callback refers to a local of this pass, so the system has to go before the pass ends.
    if (alive) Object::DestroyImmediate(go);
  }
}

TEST_F(ParticleSystemTest, PlayStopAndClearReachTheSystemsBelow) {
  // A rate of 8 per second makes one particle per frame, so two frames give each system 2.
  const char* json = R"({"startLifetime":100,"emission":{"rateOverTime":8}})";
  GameObject* root = nullptr;
  ParticleSystem* parent = Playing(json, &root);
  GameObject* child = GameObject::Create("child");
  child->transform()->SetParent(root->transform());
  auto* sub = child->AddComponent<ParticleSystem>();
  sub->SetEffect(Effect(json));
  Frames(2);
  parent->Stop();
  EXPECT_FALSE(sub->isEmitting());
  EXPECT_TRUE(sub->isPlaying());  // stopping lets live particles finish
  // False limits the call to this system; the default also reaches those on child objects.
  parent->Clear(false);
  EXPECT_EQ(parent->particleCount(), 0);
  EXPECT_EQ(sub->particleCount(), 2);
  parent->Clear();
  EXPECT_EQ(sub->particleCount(), 0);
  parent->Play();
  EXPECT_TRUE(sub->isEmitting());
}

TEST_F(ParticleSystemTest, AFixedSeedReplaysTheSameParticles) {
  const char* json = R"({"startLifetime":[1,5],"startSpeed":[0,3],"shape":{"type":"circle"},
      "emission":{"rateOverTime":0,"bursts":[{"time":0,"count":20}]}})";
  // Playing starts the system before a seed can be set. The seed is therefore set next, the system
  // stopped and emptied, and Play begins again from the fixed seed.
  auto run = [&] {
    ParticleSystem* ps = Playing(json);
    ps->useAutoRandomSeed = false;
    ps->randomSeed = 42;
    ps->Stop();
    ps->Clear();
    Frames(1);  // let the stopped system finish
    ps->Play();
    Frames(3);
    std::vector<float> out;
    for (const Particle& p : ps->particles())
      out.insert(out.end(), {p.position.x, p.position.y, p.lifetime});
    Object::DestroyImmediate(ps->gameObject());
    return out;
  };
  std::vector<float> first = run();
  // 20 particles with three floats each. The size check also keeps two empty runs from passing as
  // equal.
  ASSERT_EQ(first.size(), 60u);
  // Compared exactly: the same seed and the same steps must give identical floats, not just close
  // ones.
  EXPECT_EQ(run(), first);
}

// Drawn through a camera 10 units tall on a 10×10 target: one unit is one pixel.
TEST_F(ParticleSystemTest, DrawsOverLifetimeValuesInLocalOrWorldSpace) {
  Screen::SetSize(10, 10);
  auto* camGo = GameObject::Create("cam");
  camGo->transform()->localPosition = {0, 0, -10};
  camGo->AddComponent<Camera>();
  for (const char* space : {"local", "world"}) {
    GameObject* go = nullptr;
    Playing(std::string(R"({"simulationSpace":")") + space +
                R"(","startLifetime":1,"startSpeed":0,"startSize":4,
        "sizeOverLifetime":[{"t":0,"value":1},{"t":1,"value":0}],
        "colorOverLifetime":[{"t":0,"color":[1,1,1,1]},{"t":1,"color":[1,0,0,0]}],
        "emission":{"rateOverTime":0,"bursts":[{"time":0,"count":1}]}})",
            &go);
    auto* r = go->AddComponent<ParticleSystemRenderer>();
    r->blendMode = render::Blend::Additive;
    // The particle is 4/8 s into a life of 1 s, so size is 4 * 0.5 = 2 and the colour lies midway
    // between (1, 1, 1, 1) and (1, 0, 0, 0).
    Frames(5);  // half its life: half the size, half the green and alpha
    go->transform()->localPosition = {2, 0, 0};  // after emission: only local particles follow
    render::DrawList list;
    render::BuildFrame(list, 10, 10);
    ASSERT_EQ(list.commands.size(), 1u) << space;
    const render::DrawCmd& cmd = list.commands[0];
    EXPECT_EQ(cmd.blend, render::Blend::Additive);
    // One particle is one quad: two triangles, six indices.
    ASSERT_EQ(cmd.indexCount, 6u);
    // Start values beyond both sides of the 10 pixel target, so the first vertex replaces them.
    float minX = 99, maxX = -99;
    for (uint32_t i = 0; i < 6; ++i) {
      const render::Vertex& v = list.vertices[list.indices[cmd.firstIndex + i]];
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      EXPECT_EQ(v.color, render::PackColor(1, 0.5f, 0.5f, 0.5f)) << space;
    }
    EXPECT_NEAR(maxX - minX, 2, 1e-4f) << space;
    // The camera looks at x = 0, which falls on pixel 5, so taking 5 away gives the world
    // position. The local particle has its centre at pixel 7, hence 2.
    const float centre = (minX + maxX) / 2 - 5;
    EXPECT_NEAR(centre, std::string(space) == "local" ? 2 : 0, 1e-4f) << space;
    // Otherwise the second pass would find two draw commands.
    Object::DestroyImmediate(go);
  }
}

TEST_F(ParticleSystemTest, RestartTakesParticleSystemsWithTheirObjects) {
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // The scene is empty, so anything alive or drawn after the restart would be left over from this
  // test.
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  GameObject* go = nullptr;
  ParticleSystem* ps = Playing(R"({"emission":{"rateOverTime":30}})", &go);
  go->AddComponent<ParticleSystemRenderer>();
  // With this action a stop of the system would show up in called, so the flag reveals a system
  // that is still stepped or finished by the restart.
  ps->stopAction = StopAction::Callback;
  bool called = false;
  ps->SetStopCallback([&called] { called = true; });
  Handle<GameObject> alive(go);
  std::vector<uint64_t> a, b;
  // Takes the frame's revisions before and after one frame; equal lists mean that nothing drawn
  // has changed. Each call therefore also advances time by 1/8 s.
  auto sameFrameTwice = [&] {
    EXPECT_TRUE(render::FrameRevisions(a));
    Frames(1);
    EXPECT_TRUE(render::FrameRevisions(b));
    return a == b;
  };
  Frames(2);
  EXPECT_FALSE(sameFrameTwice());  // live particles: every frame is drawn anew
  GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  Frames(3);
  EXPECT_FALSE(alive);
  Frames(10);  // nothing steps what went, and no stop callback runs for it
  EXPECT_FALSE(called);
  EXPECT_TRUE(sameFrameTwice());  // nothing left to draw: idle frames build nothing
}

}  // namespace
