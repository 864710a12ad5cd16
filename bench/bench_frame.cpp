// The frame loop's per-component cost: one Update pass over many components, each call with
// its own failure boundary.
#include <benchmark/benchmark.h>

#include "BenchReport.h"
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

// A boundary is a `try` around the existing virtual call: nothing runs on the path that does
// not throw, and what a failure needs (the component's type name, whether it still lives) is
// looked up only after it threw.
void BM_UpdatePass(benchmark::State& state) {
  gsbench::Row(state, {.section = "Component passes (`bench_frame`)",
                       .title = "one `Update` pass alone over 10,000 components, each call in its "
                                "own failure boundary (CPU time)",
                       .figure = "cpu",
                       .unit = "us"});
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
