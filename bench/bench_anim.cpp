// Animators: a frame of 500 animators playing a looping clip of 3 curves on their transforms
// through the frame loop, beside the same curves evaluated and written by a plain C++ loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "engine/anim/Animator.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

using namespace engine;
using namespace engine::anim;

namespace {

constexpr int kAnimators = 500;

// Three curves of five linear keys each over 2 s.
constexpr float kTimes[5] = {0, 0.5f, 1, 1.5f, 2};
// Each row is one curve, in the order of the channels in MakeClip: x position, y position, x
// scale. The first and last value of a row are equal, so the wrap from 2 s back to 0 makes no
// jump.
constexpr float kValues[3][5] = {{0, 4, 8, 4, 0}, {0, 1, 0, -1, 0}, {1, 1.5f, 2, 1.5f, 1}};

// Both benchmarks call this before and after their work, so neither inherits the other's objects
// or frame systems. The fixed clock makes a step advance 1/60 s however long it really takes.
void Fresh() {
  Log::SetConsole(false);
  World::Get().Reset();
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
}

std::unique_ptr<AnimationClip> MakeClip() {
  auto clip = std::make_unique<AnimationClip>();
  const Channel channels[3] = {Channel::PositionX, Channel::PositionY, Channel::ScaleX};
  for (int c = 0; c < 3; ++c) {
    Curve& curve = clip->AddCurve("", channels[c]);
    for (int k = 0; k < 5; ++k) AnimationClip::AddKey(curve, kTimes[k], kValues[c][k]);
  }
  clip->SetLength(2);
  return clip;
}

void BM_AnimatorFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = "Animation",
                       .title = "a frame with 500 animators of 3 curves each (whole frame loop "
                                "step)",
                       .baseline = "BM_AnimatorFrame_PlainLoop",
                       .target = "value<=0.5",
                       .unit = "ms"});
  Fresh();
  auto clip = MakeClip();
  auto parsed = AnimatorController::Parse(R"({"layers":[{"states":[{"name":"move"}]}]})");
  if (!parsed) std::abort();
  std::unique_ptr<AnimatorController> controller = std::move(*parsed);
  // The JSON names the state but gives it no clip, so it is attached here as a raw pointer; the
  // local clip must outlive its use by the animators.
  controller->layers[0].states[0].clip = clip.get();
  for (int i = 0; i < kAnimators; ++i) {
    auto* a = GameObject::Create("a")->AddComponent<Animator>();
    a->SetController(controller.get());
    a->Play("move", 0, float(i % 10) * 0.1f);  // spread over the cycle
  }
  // One untimed step, so that first-frame work stays out of the measurement.
  FrameLoop::Step();
  for (auto _ : state) FrameLoop::Step();
  if (Animator::Count() != size_t(kAnimators)) std::abort();
  state.SetItemsProcessed(state.iterations() * kAnimators);
  // Resets the world while the clip and controller, which the animators point to, still exist.
  Fresh();
}

// The same three curves per object, found and interpolated by hand and written through the
// transform setters, one frame's time a step: the floor a hand-written animation loop sets.
void BM_AnimatorFrame_PlainLoop(benchmark::State& state) {
  gsbench::Row(state, {.section = "Animation",
                       .title = "the same 500 x 3 curves evaluated by a plain C++ loop (one frame)",
                       .unit = "ms"});
  Fresh();
  std::vector<Transform*> ts;
  std::vector<double> times;
  for (int i = 0; i < kAnimators; ++i) {
    ts.push_back(GameObject::Create("a")->transform());
    // Ten phases 0.2 s apart, from 0 to 1.8 s, cover the 2 s cycle.
    times.push_back(double(i % 10) * 0.2);
  }
  // Finds the segment ending at key k, then interpolates. For curve 0 at t = 0.75, k stops at 2, x
  // is 0.5 and the result is 4 + (8 - 4) * 0.5 = 6. Stopping at k = 4 keeps the index inside the
  // table.
  auto eval = [](int c, float t) {
    int k = 1;
    while (k < 4 && t > kTimes[k]) ++k;
    float x = (t - kTimes[k - 1]) / (kTimes[k] - kTimes[k - 1]);
    return kValues[c][k - 1] + (kValues[c][k] - kValues[c][k - 1]) * x;
  };
  const double dt = 1.0 / 60;
  for (auto _ : state) {
    for (int i = 0; i < kAnimators; ++i) {
      times[size_t(i)] += dt;
      float t = float(std::fmod(times[size_t(i)], 2.0));
      Transform* tr = ts[size_t(i)];
      Vector3 p = tr->localPosition;
      p.x = eval(0, t);
      // Position is set once per curve, so each object costs three setter calls, one for each
      // curve.
      tr->SetLocalPosition(p);
      p.y = eval(1, t);
      tr->SetLocalPosition(p);
      Vector3 s = tr->localScale;
      s.x = eval(2, t);
      tr->SetLocalScale(s);
    }
    benchmark::DoNotOptimize(ts.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kAnimators);
  Fresh();
}

}  // namespace

// Timed in microseconds but reported in ms: the row's target of 0.5 means 500 here.
BENCHMARK(BM_AnimatorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorFrame_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
