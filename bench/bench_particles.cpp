// Particle systems: 20 systems of 1,000 live particles each, stepped through the frame loop
// (the player's headless frame: input, scripts, the Tween phase where particles step, layout),
// and the same scene drawn: its draw list built by the scene pass and rasterised offscreen at
// 720 × 1280, and shown in the SDL window.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

using namespace engine;
using namespace engine::particles;

namespace {

// The effect text below repeats the particle count as its maximum and as rate times lifetime (500
// × 2), and the row titles spell out both numbers. Change them together.
constexpr int kSystems = 20;
constexpr int kParticles = 1000;
constexpr const char* kSection = "Particles (`bench_particles`)";

// 500 a second living 2 s: a steady 1,000 per system, prewarmed over one 2 s cycle so they
// are all there at once.
constexpr const char* kEffect = R"({"duration":2,"prewarm":true,"maxParticles":1000,
  "startLifetime":2,"startSpeed":[0.5,1.5],"startSize":[0.05,0.12],"startRotation":[0,360],
  "startColor":[[1,0.8,0.3,1],[1,0.4,0.1,1]],"gravity":[0,-0.5],
  "shape":{"type":"circle","radius":0.3},"emission":{"rateOverTime":500},
  "colorOverLifetime":[{"t":0,"color":[1,1,1,1]},{"t":1,"color":[1,1,1,0]}],
  "sizeOverLifetime":[{"t":0,"value":1},{"t":1,"value":0.3}]})";

// Builds the scene in the engine's global world, frame loop and screen, so only one can exist at a
// time. The world owns the systems, and the pointers kept here are valid until it is reset. The
// effect belongs to this struct.
struct Scene {
  std::unique_ptr<ParticleEffect> effect;
  std::vector<ParticleSystem*> systems;

  Scene() {
    Log::SetConsole(false);
    World::Get().Reset();
    FrameLoop::Reset();
    // With 1/60 s per step, a particle's life of 2 s spans 120 frames, however fast the loop runs.
    FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
    Screen::SetSize(720, 1280);
    auto parsed = ParticleEffect::Parse(kEffect);
    // Without a parsed effect there would be nothing to measure, so the program stops instead of
    // reporting a figure.
    if (!parsed) std::abort();
    effect = std::move(*parsed);
    auto* cam = GameObject::Create("camera");
    cam->transform()->localPosition = {0, 0, -10};
    cam->AddComponent<Camera>();
    for (int i = 0; i < kSystems; ++i) {
      GameObject* go = GameObject::Create("fx");
      // Four columns and five rows centred on the origin; the integer division picks the row.
      // System 0 sits at (-1.5, -3.6) and system 19 at (1.5, 3.6).
      go->transform()->localPosition = {float(i % 4) - 1.5f, float(i / 4) * 1.8f - 3.6f, 0};
      auto* ps = go->AddComponent<ParticleSystem>();
      ps->SetEffect(effect.get());
      go->AddComponent<ParticleSystemRenderer>()->blendMode = render::Blend::Additive;
      systems.push_back(ps);
    }
    // One untimed frame. The drawing benchmarks never step again, so the state it leaves is what
    // they draw on every pass.
    FrameLoop::Step();
  }
  // The world is emptied in the destructor's body, which runs before the members are destroyed.
  // The systems are thus gone before the effect they were given by raw pointer.
  ~Scene() {
    World::Get().Reset();
    FrameLoop::Reset();
  }
  // Guards against timing a nearly empty scene: any system under 900 particles (1000 × 9 / 10)
  // aborts the program. The margin allows for particles between death and replacement.
  void CheckLive() const {
    for (const ParticleSystem* p : systems)
      if (p->particleCount() < kParticles * 9 / 10) std::abort();
  }
};

void BM_ParticleFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "a frame with 20 systems of 1,000 live particles (whole frame "
                                "loop step, headless: the simulation)",
                       .target = "value<=2",
                       .unit = "ms"});
  // Google Benchmark may call this function several times while it settles on an iteration count,
  // and each call starts from a scene of its own.
  Scene scene;
  const float before = scene.systems[0]->time();
  for (auto _ : state) FrameLoop::Step();
  scene.CheckLive();
  if (scene.systems[0]->time() == before) std::abort();  // the frames did step the systems
  // Each pass counts as 20,000 items, so the reported rate is particles stepped per second.
  state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond);

void BM_ParticleDrawOffscreen(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "drawing those 20,000 additive particles: draw list built by the "
                                "scene pass, rasterised offscreen at 720 × 1280",
                       .baseline = "BM_ParticleFrame",
                       .unit = "ms"});
  Scene scene;
  // The list and the pixel buffer are kept across passes, as a running player would keep them,
  // instead of being constructed inside the loop.
  render::DrawList list;
  render::PixelBuffer target;
  render::SoftwareRasterizer r;
  for (auto _ : state) {
    // No scene is passed in: the camera and the systems are found through the engine's global
    // state, so the Scene object has to stay alive during the loop.
    render::BuildFrame(list, 720, 1280);
    r.Draw(list, target);
    benchmark::DoNotOptimize(target.rgba.data());
  }
  scene.CheckLive();
}
BENCHMARK(BM_ParticleDrawOffscreen)->Unit(benchmark::kMillisecond);

void BM_ParticleDrawWindow(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "the same particles shown in the SDL window (draw list built "
                                "and drawn), wall time",
                       .baseline = "BM_ParticleDrawOffscreen",
                       .unit = "ms"});
  // The scene silences the log too, but it is built only after the window, whose creation would
  // otherwise still print.
  Log::SetConsole(false);
  auto window = render::CreateWindowRenderer("bench_particles", 720, 1280);
  // Where no window can be opened, the row is skipped with the error, before any scene is built.
  if (!window) {
    state.SkipWithError(("no window: " + window.error()).c_str());
    return;
  }
  Scene scene;
  render::DrawList list;
  for (auto _ : state) {
    render::BuildFrame(list, 720, 1280);
    window.value()->Draw(list, nullptr);
  }
}
// Measured by wall time, since CPU time would miss waiting and work done outside this thread.
BENCHMARK(BM_ParticleDrawWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
