// The frame loop's per-component cost: one Update pass over many components, each call with
// its own failure boundary.
#include <benchmark/benchmark.h>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

using namespace engine;

namespace {

class Ticker : public Component {
 public:
  int ticks = 0;

 protected:
  void Update() override { benchmark::DoNotOptimize(++ticks); }
};

void BM_UpdatePass(benchmark::State& state) {
  Log::SetConsole(false);
  World::Get().Reset();
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) GameObject::Create("t")->AddComponent(std::make_unique<Ticker>());
  World::Get().RunPendingStarts();
  for (auto _ : state) World::Get().RunUpdate();
  state.SetItemsProcessed(state.iterations() * count);
  World::Get().Reset();
}

}  // namespace

BENCHMARK(BM_UpdatePass)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
