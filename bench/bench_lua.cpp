// The binding's call costs beside a raw lua_CFunction registered by hand (the floor): a
// static method with two numbers, an instance method on an engine object's handle, a
// property read; and a call from C++ into Lua through CallFunction beside a raw lua_pcall.
// Each iteration is a Lua loop of kCalls calls; the per-call time is time / kCalls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <lua.hpp>
#include <map>
#include <string>

#include "BenchReport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/ui/RectTransform.h"

namespace benchlua {

// Number of calls in one timed iteration. RunLoop passes it to the Lua loops as n, the rows give
// it as their divisor and SetItemsProcessed multiplies by it, so all three must use this one
// constant for a per-call figure to hold.
constexpr int kCalls = 1000;

// Scale and Offset have the same shape and the same default, but the scripts use them differently:
// Scale is called both with and without its second argument on the one machine, Offset only
// without it.
struct BenchMath {
  static double Add(double a, double b) { return a + b; }
  static double Scale(double a, double by) { return a * by; }
  static double Offset(double a, double by) { return a + by; }
};

// One instance, on the object named "bench", serves every run, so hits carries over from one
// benchmark to the next and the property loop reads whatever total the Hit loop has left.
class BenchComponent : public engine::Component {
  GS_OBJECT(BenchComponent, engine::Component)
 public:
  int hits = 0;
  // Returns the running total rather than n, so each call has a visible effect and the Lua loop
  // ends up with the last total.
  int Hit(int n) { return hits += n; }
};

// The names given here are the ones the Lua loops look up. {"by", 2} supplies the value for a
// left-out argument, so Scale(7) gives 14 and Offset(7) gives 9; Add has no default and its loops
// pass both numbers.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<BenchMath>("BenchMath")
      .Method("Add", &BenchMath::Add, {"a", "b"})
      .Method("Scale", &BenchMath::Scale, {"a", {"by", 2}})
      .Method("Offset", &BenchMath::Offset, {"a", {"by", 2}});
  engine::reflect::ClassBuilder<BenchComponent>("BenchComponent")
      .Base<engine::Component>()
      .Field("hits", &BenchComponent::hits)
      .Method("Hit", &BenchComponent::Hit, {"n"});
}

// Product members taking text and objects, on the panel Machine() makes.
const char* const kProductObjectLoops = R"LUA(
      local panel = GameObject.Find("bench panel").transform
      -- A rectangle under the panel, as the interface's items are.
      local item = GameObject.New("bench item"):AddComponent("RectTransform")
      item:SetParent(panel, false)
      function product_find(n) local t, s = panel, 0; for i = 1, n do if t:Find("second") then s = s + 1 end end return s end
      local Util = LuaFramework.Util
      function product_relative(n) local U, p, c, s = Util, panel, item, 0; for i = 1, n do s = s + U.CalculateRelativeRect(p, c).width end return s end
)LUA";

// Takes its operands straight from stack slots 1 and 2. lua_tonumber yields 0 for something that
// is not a number, so there is no type check in the floor's cost; the returned 1 tells Lua how
// many results were pushed.
int RawAdd(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
  return 1;
}

// Builds the scene and the main Lua state on the first call and returns the same state afterwards.
// Benchmarks fetch it before their timing loop, so the setup is not counted in their figures.
engine::lua::LuaState& Machine() {
  static engine::lua::LuaState* lua = [] {
    engine::Log::SetConsole(false);
    // Static inside the lambda, so the pointer returned from it stays valid after the lambda ends.
    static engine::lua::LuaState state;
    lua_register(state.L(), "rawadd", RawAdd);
    // The objects have to exist before the script runs: its top-level lines find "bench" and
    // "bench panel" by name and keep handles to them for the loops.
    auto* go = engine::GameObject::Create("bench");
    go->AddComponent<BenchComponent>();
    // A product panel: a RectTransform with two children.
    auto* panel = engine::GameObject::Create("bench panel");
    panel->AddComponent<engine::RectTransform>();
    // The order matters. The script takes GetChild(1) as its sibling-index target, which is
    // "second", and product_find searches for that same name.
    for (const char* child : {"first", "second"})
      engine::GameObject::Create(child)->transform()->SetParent(panel->transform(), false);
    // The loop functions are globals because RunLoop fetches them by name. Most copy the function
    // or object into a local first, so a pass of the loop pays for the call and not for a global
    // lookup. Static loops overwrite s and return the last result, 1002 for Add with n = 1000;
    // others add up. A message that reads back what was written adds 56: 1 + 2 + 3 + 4 + 5 + 6 for
    // the numbers and 35 for the text length.
    auto err = state.Run(R"LUA(
      COMP = GameObject.Find("bench"):GetComponent("BenchComponent")
      local N = ...
      function raw_static(n) local f, s = rawadd, 0; for i = 1, n do s = f(i, 2) end return s end
      function bound_static(n) local f, s = BenchMath.Add, 0; for i = 1, n do s = f(i, 2) end return s end
      -- Direct calls with and without the default filled in.
      function scale_given(n) local f, s = BenchMath.Scale, 0; for i = 1, n do s = f(i, 2) end return s end
      function scale_default(n) local f, s = BenchMath.Scale, 0; for i = 1, n do s = f(i) end return s end
      function offset_default(n) local f, s = BenchMath.Offset, 0; for i = 1, n do s = f(i) end return s end
      function bound_instance(n) local c, s = COMP, 0; for i = 1, n do s = c:Hit(1) end return s end
      function bound_property(n) local c, s = COMP, 0; for i = 1, n do s = c.hits end return s end
      -- Product members, as the game's scripts call them.
      local panel = GameObject.Find("bench panel")
      local rt, second = panel:GetComponent("RectTransform"), panel.transform:GetChild(1)
      function product_static(n) local T, s = Time, 0; for i = 1, n do s = s + T.frameCount end return s end
      function product_sibling(n) local t, s = second, 0; for i = 1, n do s = s + t:GetSiblingIndex() end return s end
      function product_child(n) local t, s = rt, 0; for i = 1, n do if t:GetChild(i % 2) then s = s + 1 end end return s end
      function product_vector(n) local t, s = rt, 0; for i = 1, n do s = s + t.anchoredPosition.x end return s end
      function product_number(n) local t, s = rt, 0; for i = 1, n do s = s + t.childCount end return s end
      function add(a, b) return a + b end
      Game = {Net = {Add = add}}
      local BB = LuaFramework.ByteBuffer
      local payload = string.rep("p", 35)
      -- byte, short, int, long, float, double and a string: 64 bytes on the wire
      local messages = [[
      local BB, payload = ...
      return function(n)
        local s = 0
        for i = 1, n do
          local w = BB.New()
          w:WriteByte(1); w:WriteShort(2); w:WriteInt(3); w:WriteLong(4); w:WriteFloat(5); w:WriteDouble(6)
          w:WriteString(payload)
          local r = BB.New(w:ToBytes())
          s = s + r:ReadByte() + r:ReadShort() + r:ReadInt() + r:ReadLong() + r:ReadFloat() + r:ReadDouble()
          s = s + #r:ReadString()
        end
        return s
      end]]
      interp_bytebuffer_messages = loadstring(messages, "=messages")(BB, payload)
      jit.off(interp_bytebuffer_messages)
      -- The same loops where the caller is not compiled (JIT off for that function only), as
      -- in code whose traces abort: the members themselves may still be compiled.
      function interp_static(n) local f, s = BenchMath.Add, 0; for i = 1, n do s = f(i, 2) end return s end
      function interp_raw_static(n) local f, s = rawadd, 0; for i = 1, n do s = f(i, 2) end return s end
      jit.off(interp_static); jit.off(interp_raw_static)
      -- Only the two constructions of the case above: what any path through the proxies pays
      local wire = BB.New(); wire:WriteString(string.rep("w", 62)); wire = wire:ToBytes()
      function bytebuffer_constructions(n)
        local s = 0
        for i = 1, n do
          local w = BB.New()
          local r = BB.New(wire)
          if w ~= r then s = s + 1 end
        end
        return s
      end
    )LUA",
                         "=bench");
    // Run gives a true value on failure, and the second script runs only if the first succeeded.
    // There is no benchmark::State here to carry an error, so a broken setup ends the process.
    if (err || state.Run(kProductObjectLoops, "=bench")) std::abort();
    return &state;
  }();
  return *lua;
}

// The same object and text arguments on a machine that sends every call through the general
// path (what these members cost before they were called directly).
engine::lua::LuaState& GeneralMachine() {
  // This second state holds only the loops of kProductObjectLoops, so product_find and
  // product_relative are the only loop functions that can be run on it.
  static engine::lua::LuaState* lua = [] {
    // Called for its side effect: the script below looks up "bench panel", which Machine()
    // creates.
    Machine();  // the scene
    static engine::lua::LuaState state(engine::lua::LuaState::Calls::GeneralOnly);
    // Running the script again puts another "bench item" under the shared panel. The panel has
    // three children after Machine() and four after this, so what product_number adds up depends
    // on whether this has already run.
    if (state.Run(kProductObjectLoops, "=bench")) std::abort();
    return &state;
  }();
  return *lua;
}

// The default argument is evaluated at the call, so the machine is built before the timing loop is
// entered. Whichever machine is passed must define fn as a global.
void RunLoop(benchmark::State& state, const char* fn, engine::lua::LuaState& lua = Machine()) {
  lua_State* L = lua.L();
  for (auto _ : state) {
    // This lookup and the crossing into Lua happen once per iteration, so their cost is spread
    // over kCalls calls.
    lua_getglobal(L, fn);
    lua_pushnumber(L, kCalls);
    // An unprotected call: a Lua error here does not come back as a status but goes to Lua's panic
    // handling, which ends the program.
    lua_call(L, 1, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    // Restores the stack level; without it every iteration would leave one more result on the
    // stack.
    lua_pop(L, 1);
  }
  // The time per iteration still covers the whole loop, while the item rate counts single calls: 5
  // us an iteration means 5 ns a call.
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Floor_RawCFunction(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "floor: a raw lua_CFunction registered by hand, per call",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "raw_static");
}
// Calls the same member as the next case but passes the 2 explicitly, so the two differ only in
// who supplies the second argument.
void BM_StaticCall_Direct_AllGiven(benchmark::State& s) { RunLoop(s, "scale_given"); }
void BM_StaticCall_Direct_DefaultLeftOutToo(benchmark::State& s) { RunLoop(s, "scale_default"); }
// Offset is never called with both arguments in these scripts, unlike Scale in the case above.
void BM_StaticCall_Direct_DefaultLeftOut(benchmark::State& s) { RunLoop(s, "offset_default"); }
// Its loop has the body of raw_static, but JIT is off for the function holding it. It is the floor
// for the bound call measured the same way just below.
void BM_Floor_RawCFunction_CallerInterpreted(benchmark::State& s) {
  RunLoop(s, "interp_raw_static");
}
void BM_StaticCall_TwoNumbers_CallerInterpreted(benchmark::State& s) {
  RunLoop(s, "interp_static");
}
void BM_StaticCall_TwoNumbers(benchmark::State& s) { RunLoop(s, "bound_static"); }
// All calls go to one handle held in a local, and each adds 1 to the component's hits.
void BM_InstanceCall_OnHandle(benchmark::State& s) { RunLoop(s, "bound_instance"); }
void BM_PropertyRead(benchmark::State& s) { RunLoop(s, "bound_property"); }

// Product members through the binding the player uses.
void BM_Product_TimeFrameCount(benchmark::State& s) {
  // The baseline is the other benchmark's name as text, so renaming that function means changing
  // this string too. The compiler does not connect the two.
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "static member (`Time.frameCount`), per call",
                   .baseline = "BM_Love_TimerGetDelta",
                   .target = "ratio<=1",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_static");
}
// The handle to "second" is taken once during setup, so only the method call is in the loop. Its
// index is 1, which makes the sum for 1000 calls 1000.
void BM_Product_TransformGetSiblingIndex(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "instance method (`transform:GetSiblingIndex()`), per call",
                   .baseline = "BM_Love_ByteDataGetSize",
                   .target = "ratio<=1",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_sibling");
}
// The loop passes i % 2, so the index alternates 1, 0, 1, 0 and stays within the panel's first two
// children. Each object returned adds 1 to the sum.
void BM_Product_TransformGetChild(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "instance method, one int argument, giving an object "
                            "(`transform:GetChild(i)`), per call",
                   .baseline = "BM_Love_ByteDataGetSize",
                   .target = "ratio<=1",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_child");
}
// The loop also reads x from the returned vector, so the figure covers the property read and one
// field access on its result.
void BM_Product_AnchoredPositionRead(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "value-type property read (`rectTransform.anchoredPosition`), per call",
                   .target = "value<=10",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_vector");
}
void BM_Product_ChildCountRead(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "numeric property read (`transform.childCount`), per call",
                   .target = "value<=10",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_number");
}
// Compared with the same Lua source on GeneralMachine(), so a ratio of 0.5 means the direct call
// takes half the time of the general path.
void BM_Product_TransformFind(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "instance method, a text argument, giving an object "
                            "(`transform:Find(\"second\")`), per call",
                   .baseline = "BM_Product_TransformFind_GeneralPath",
                   .target = "ratio<=0.5",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_find");
}
void BM_Product_TransformFind_GeneralPath(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "baseline: the same call through the general path, per call",
                   .unit = "ns",
                   .per = kCalls});
  // Evaluating this argument builds both machines if needed, since GeneralMachine() calls
  // Machine() first; both are ready before timing starts.
  RunLoop(s, "product_find", GeneralMachine());
}
// The loop reads width from each returned Rect, so that access is part of the figure here and in
// the general-path baseline alike.
void BM_Product_CalculateRelativeRect(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "static method, two object arguments, giving a Rect "
                            "(`Util.CalculateRelativeRect(panel, child)`), per call",
                   .baseline = "BM_Product_CalculateRelativeRect_GeneralPath",
                   .target = "ratio<=0.5",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_relative");
}
void BM_Product_CalculateRelativeRect_GeneralPath(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "baseline: the same call through the general path, per call",
                   .unit = "ns",
                   .per = kCalls});
  RunLoop(s, "product_relative", GeneralMachine());
}
// LÖVE 11.4 running the same kind of loop (bench/love-calls), once per program run: ns per
// call by name, empty when `love` is not installed.
const std::map<std::string, double>& LoveCalls() {
  // The program is run on the first call only, and its result is kept even when empty, so a failed
  // run is not tried again.
  static const std::map<std::string, double> figures = [] {
    std::map<std::string, double> out;
    // GS_BENCH_DIR must be a string literal, as it is joined to its neighbours at compile time.
    // The redirection drops the shell's message when the command is not found.
    std::string cmd = "love " GS_BENCH_DIR "/love-calls 1000000 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    // popen starts a shell, so p is normally valid even without `love`; that case shows up as no
    // output and an empty map. Null means the shell could not be started.
    if (!p) return out;
    // The scan below reads at most 63 characters, leaving room for the terminator. It stops at the
    // first text that is not a name followed by a number, so a name cannot contain spaces, and a
    // repeated name keeps its last figure.
    char name[64];
    double ns = 0;
    while (std::fscanf(p, "%63s %lf", name, &ns) == 2) out[name] = ns;
    pclose(p);
    return out;
  }();
  return figures;
}

// Replays a measured figure as this benchmark's time instead of timing anything itself. It needs
// UseManualTime() at registration, or the time of the nearly empty loop would be reported.
void LovePeer(benchmark::State& state, const char* name) {
  auto it = LoveCalls().find(name);
  // A name absent from the output ends up here too, not only a missing program.
  if (it == LoveCalls().end()) {
    state.SkipWithError("love (LÖVE 11.4) is not installed: apt-get install love");
    return;
  }
  // Converts ns per call to seconds per iteration of kCalls calls: 20 ns becomes 20 * 1e-9 * 1000
  // = 0.00002 s, on the same scale as the other benchmarks' iterations.
  for (auto _ : state) state.SetIterationTime(it->second * 1e-9 * kCalls);
}
void BM_Love_TimerGetDelta(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "peer: LÖVE 11.4 `love.timer.getDelta()`, per call",
                   .unit = "ns",
                   .per = kCalls});
  LovePeer(s, "getDelta");
}
void BM_Love_ByteDataGetSize(benchmark::State& s) {
  gsbench::Row(s, {.section = "Lua calls",
                   .title = "peer: LÖVE 11.4 `ByteData:getSize()`, per call",
                   .unit = "ns",
                   .per = kCalls});
  LovePeer(s, "ByteData:getSize");
}

// The compiled message loop is bench_bytebuffer's BM_ByteBufferMessage, beside LÖVE; this is the
// same loop with its caller not compiled.
void BM_ByteBufferMessage_CallerInterpreted(benchmark::State& state) {
  lua_State* L = Machine().L();
  for (auto _ : state) {
    lua_getglobal(L, "interp_bytebuffer_messages");
    // 100 messages an iteration instead of kCalls. The same number is used for the items below,
    // and the two must change together.
    lua_pushnumber(L, 100);
    lua_call(L, 1, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

// The two BB.New calls of one message and nothing else.
void BM_ByteBufferConstructions(benchmark::State& state) {
  lua_State* L = Machine().L();
  for (auto _ : state) {
    lua_getglobal(L, "bytebuffer_constructions");
    lua_pushnumber(L, 100);
    lua_call(L, 1, 1);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 100);
}

// Here the loop is in C++, so each call pays for its own crossing into Lua, including the global
// lookup and the pushing of both arguments.
void BM_Floor_RawPcall(benchmark::State& state) {
  lua_State* L = Machine().L();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      lua_getglobal(L, "add");
      lua_pushnumber(L, i);
      lua_pushnumber(L, 2);
      // A non-zero status would leave an error message where the result is expected, so the run
      // stops instead of timing failed calls.
      if (lua_pcall(L, 2, 1, 0) != 0) std::abort();
      benchmark::DoNotOptimize(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// Calls the same Lua function as the raw pcall floor with the same numbers, so the gap between
// them is what CallFunction and its Value arguments add.
void BM_CallFunction(benchmark::State& state) {
  engine::lua::LuaState& lua = Machine();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // Made inside the loop, so building the arguments is part of the per-call time.
      engine::reflect::Value args[] = {i, 2};
      engine::reflect::Value r;
      lua.CallFunction("add", args, &r);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// A three-part name, as the player calls its scripts (`LuaFramework.ByteBuffer.Deliver`).
void BM_CallFunction_ThreePartName(benchmark::State& state) {
  gsbench::Row(state, {.section = "Lua calls",
                       .title = "C++ into Lua by a three-part name (`CallFunction`), per call",
                       .baseline = "BM_Floor_RawPcall",
                       .unit = "ns",
                       .per = kCalls});
  engine::lua::LuaState& lua = Machine();
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      engine::reflect::Value args[] = {i, 2};
      engine::reflect::Value r;
      // Game.Net.Add is the very function that the global add names, so only the lookup of the
      // longer name sets this apart from BM_CallFunction.
      lua.CallFunction("Game.Net.Add", args, &r);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_CallByReference_ThreePartName(benchmark::State& state) {
  gsbench::Row(state, {.section = "Lua calls",
                       .title = "the same name called by a reference made once "
                                "(`LuaState::FunctionRef`), per call",
                       .baseline = "BM_Floor_RawPcall",
                       .unit = "ns",
                       .per = kCalls});
  engine::lua::LuaState& lua = Machine();
  // Made outside the timed loop and used for every call in it. Moving it inside would time the
  // making of the reference as well.
  engine::lua::LuaState::FunctionRef add("Game.Net.Add");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      engine::reflect::Value r;
      // The arguments go in as doubles, where the two CallFunction cases pass ints.
      lua.Call(add, {double(i), 2.0}, &r);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

BENCHMARK(BM_Floor_RawCFunction);
BENCHMARK(BM_StaticCall_TwoNumbers);
BENCHMARK(BM_StaticCall_Direct_AllGiven);
BENCHMARK(BM_StaticCall_Direct_DefaultLeftOutToo);
BENCHMARK(BM_StaticCall_Direct_DefaultLeftOut);
// Every iteration reports the same stored figure, so three are enough and more would not make it
// more precise.
BENCHMARK(BM_Love_TimerGetDelta)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Love_ByteDataGetSize)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Product_TimeFrameCount);
BENCHMARK(BM_Product_TransformGetSiblingIndex);
BENCHMARK(BM_Product_TransformGetChild);
BENCHMARK(BM_Product_AnchoredPositionRead);
BENCHMARK(BM_Product_ChildCountRead);
BENCHMARK(BM_Product_TransformFind);
BENCHMARK(BM_Product_TransformFind_GeneralPath);
BENCHMARK(BM_Product_CalculateRelativeRect);
BENCHMARK(BM_Product_CalculateRelativeRect_GeneralPath);
BENCHMARK(BM_InstanceCall_OnHandle);
BENCHMARK(BM_PropertyRead);
BENCHMARK(BM_ByteBufferConstructions);
BENCHMARK(BM_ByteBufferMessage_CallerInterpreted);
BENCHMARK(BM_Floor_RawCFunction_CallerInterpreted);
BENCHMARK(BM_StaticCall_TwoNumbers_CallerInterpreted);
BENCHMARK(BM_Floor_RawPcall);
BENCHMARK(BM_CallFunction);
BENCHMARK(BM_CallFunction_ThreePartName);
BENCHMARK(BM_CallByReference_ThreePartName);

}  // namespace benchlua

// Stays outside the namespace: it defines main, which must be at global scope to be the program's
// entry point.
BENCHMARK_MAIN();
