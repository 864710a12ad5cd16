// Tweens: a frame of 10,000 running tweens on transforms through the frame loop, beside the
// same motion written as a plain Lua tween loop in LuaJIT; and starting a tween from Lua, by
// the tween class and by the helpers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <lua.hpp>
#include <memory>

#include "BenchReport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/tween/Shortcuts.h"
#include "engine/tween/Tweens.h"

using namespace engine;

namespace {

// The Lua loop benchmark writes this count as a literal 10000 inside its script, so a change here
// needs the same change there, or the two rows no longer compare equal work.
constexpr int kTweens = 10000;
// One timed iteration makes this many starts. The same constant goes to the Lua `starts` function
// and to the row as `per`, which keeps the figure a cost per single start.
constexpr int kStarts = 1000;

// Empties the global tween, world and frame loop state, which outlives a benchmark function.
// Tweens go before the world whose transforms they move. With the fixed clock a step advances 1/60
// s however long the real frame takes, so tween progress doesn't depend on the machine's speed.
void Fresh() {
  Log::SetConsole(false);
  tween::Tweens::Clear();
  World::Get().Reset();
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
}

void BM_TweenFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = "Tweens",
                       .title = "a frame with 10,000 running tweens on transforms (whole frame "
                                "loop step)",
                       .baseline = "BM_TweenFrame_LuaLoop",
                       .target = "value<=1",
                       .unit = "ms"});
  Fresh();
  for (int i = 0; i < kTweens; ++i) {
    // Durations run from 1.0 to 1.6 s, so the tweens don't all turn round on the same frame: tween
    // 8 moves to (8, 10, 0) in 1.1 s.
    Transform* t = GameObject::Create("t")->transform();
    // Back and forth for ever: the set stays running, as in a steady state.
    tween::TweenId id = tween::LocalMove(t, {float(i % 100), 10, 0}, 1.0f + float(i % 7) * 0.1f);
    tween::Tweens::SetLoops(id, -1, tween::LoopMode::Yoyo);
  }
  // An untimed step first, to keep one-time work of the first frame out of the figure.
  FrameLoop::Step();
  for (auto _ : state) FrameLoop::Step();
  // Had a tween ended or been dropped during the run, the frames would have done less work than
  // the row claims, so the run aborts instead of reporting.
  if (tween::Tweens::RunningCount() != kTweens) std::abort();
  state.SetItemsProcessed(state.iterations() * kTweens);
  Fresh();
}

// The same 10,000 back-and-forth moves (OutQuad, yoyo for ever) kept in Lua tables and
// stepped by a Lua function each frame, the way engines without a tween system animate.
void BM_TweenFrame_LuaLoop(benchmark::State& state) {
  gsbench::Row(state, {.section = "Tweens",
                       .title = "the same 10,000 tweens as a plain Lua tween loop in LuaJIT "
                                "(one frame)",
                       .unit = "ms"});
  Fresh();
  lua::LuaState lua;
  // `step` folds the total time into a cycle number and a phase p, and runs odd cycles backwards.
  // With d = 1 and t = 1.25, cycle is 1 and p is 0.25, flipped to 0.75; OutQuad gives e = 0.75 *
  // 1.25 = 0.9375, so a target x of 50 yields 46.875.
  auto err = lua.Run(R"LUA(
    local N = ...
    local objects, tweens = {}, {}
    for i = 1, 10000 do
      local o = {x = 0, y = 0, z = 0}
      objects[i] = o
      tweens[i] = {o = o, fx = 0, fy = 0, fz = 0, tx = (i - 1) % 100, ty = 10, tz = 0,
                   d = 1 + ((i - 1) % 7) * 0.1, t = 0}
    end
    function step(dt)
      for i = 1, #tweens do
        local tw = tweens[i]
        local t = tw.t + dt
        tw.t = t
        local d = tw.d
        local cycle = math.floor(t / d)
        local p = (t - cycle * d) / d
        if cycle % 2 == 1 then p = 1 - p end
        local e = -p * (p - 2)
        local o = tw.o
        o.x = tw.fx + (tw.tx - tw.fx) * e
        o.y = tw.fy + (tw.ty - tw.fy) * e
        o.z = tw.fz + (tw.tz - tw.fz) * e
      end
    end
  )LUA",
                     "=lua-tweens");
  if (err) std::abort();
  lua_State* L = lua.L();
  for (auto _ : state) {
    // The global is looked up again for each frame because lua_call takes the function and its
    // argument off the stack. No results are asked for, so the stack stays level. The step of 1/60
    // matches the fixed clock of the engine's row.
    lua_getglobal(L, "step");
    lua_pushnumber(L, 1.0 / 60);
    lua_call(L, 1, 0);
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_TweenStartFromLua(benchmark::State& state) {
  gsbench::Row(state, {.section = "Tweens",
                       .title = "starting a tween from Lua (`TweenRef.LocalMove`)",
                       .target = "value<=1",
                       .unit = "us",
                       .per = kStarts});
  Fresh();
  lua::LuaState lua;
  // `LocalMove` is held in a local, so finding it in `TweenRef` is not part of the timed loop.
  auto err = lua.Run(R"LUA(
    local T = GameObject.New("mover").transform
    local target = Vector3.New(10, 20, 30)
    local LocalMove = TweenRef.LocalMove
    function starts(n)
      local last
      for i = 1, n do last = LocalMove(T, target, 1) end
      return last
    end
  )LUA",
                     "=starts");
  if (err) std::abort();
  lua_State* L = lua.L();
  for (auto _ : state) {
    lua_getglobal(L, "starts");
    lua_pushnumber(L, kStarts);
    lua_call(L, 1, 1);
    // Pops the returned last tween before the collection below; left on the stack it would stay
    // reachable, and the stack would grow with each iteration.
    lua_pop(L, 1);
    // Killing the 1,000 tweens and running a full collection are untimed. They let the next
    // iteration start without the previous one's tweens and garbage.
    state.PauseTiming();
    tween::Tweens::KillAll();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kStarts);
  tween::Tweens::Clear();
}

// The helpers' path: a transform, a vector, a duration, an ease by name and a completion
// function, as game scripts call it.
void BM_UtilTweenLocalMoveFromLua(benchmark::State& state) {
  gsbench::Row(state, {.section = "Tweens",
                       .title = "starting a tween from Lua (`UtilTween.DOLocalMove` with an ease "
                                "name and a completion function)",
                       .target = "value<=1",
                       .unit = "us",
                       .per = kStarts});
  Fresh();
  lua::LuaState lua;
  // `done` is created once and shared by the starts, so the figure holds the cost of passing a
  // completion function but not of making a closure each time.
  auto err = lua.Run(R"LUA(
    local T = GameObject.New("mover").transform
    local target = Vector3.New(10, 20, 30)
    local DOLocalMove = UtilTween.DOLocalMove
    local function done() end
    function starts(n)
      for i = 1, n do DOLocalMove(T, target, 1, "OutBack", done) end
    end
  )LUA",
                     "=helper-starts");
  if (err) std::abort();
  lua_State* L = lua.L();
  for (auto _ : state) {
    lua_getglobal(L, "starts");
    lua_pushnumber(L, kStarts);
    lua_call(L, 1, 0);
    state.PauseTiming();
    tween::Tweens::KillAll();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kStarts);
  // Runs while `lua` is still open, since the state closes only when this function returns; the
  // tweens here were given a Lua function.
  tween::Tweens::Clear();
}

}  // namespace

BENCHMARK(BM_TweenFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrame_LuaLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenStartFromLua)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UtilTweenLocalMoveFromLua)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
