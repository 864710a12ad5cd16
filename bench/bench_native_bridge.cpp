// The native bridge's round trip: a script's AppSDK:CallSDK goes out as a JSON line to the
// child, the child's answer comes back as a message that reaches the script's sdkCallBack.
// The child is `sed -u`, answering every line at once, so the figure is the player's side
// plus two pipe hops; frames are stepped back to back (the paced player starts a frame early
// when the answer is readable, but never sooner than a quarter period after the last one).
// Baseline in the same run: one line written to the same kind of child and its answer read
// straight off the pipe.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "../bench/BenchReport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/World.h"
#include "engine/reflect/Value.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/sdk/NativeBridge.h"

namespace {

constexpr const char* kSection = "Native bridge (`AppSDK`, `--native-bridge`)";
const std::string kAnswerer =
    R"(exec sed -u 's/.*/{"object":"SDK","op":"SDKCallBack","text":"pong;1"}/')";

void BM_NativeBridgeRoundTrip(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "round trip: a script's `CallSDK` out to the child and its answer "
                                "into the script's `sdkCallBack` (frames back to back)",
                       .baseline = "BM_PipeRoundTrip",
                       .target = "value<=1000",
                       .unit = "us"});
  engine::Log::SetConsole(false);
  engine::FrameLoop::Reset();
  engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
  auto owned = std::make_unique<NativeBridge>(kAnswerer);
  NativeBridge* bridge = owned.get();
  NativeLayer::Install(std::move(owned));
  bridge->BeginRun();  // as the game manager does when the game's run begins
  {
    engine::lua::LuaState lua;
    auto err = lua.Run(R"LUA(
      answers = 0
      local sdk = GameObject.New("SDK"):AddComponent("AppSDK")
      sdk.sdkCallBack = function(name, data) answers = answers + 1 end
      function Ask() AppSDK.sdk:CallSDK("Ping", "1") end
      function Answers() return answers end
    )LUA",
                       "bench");
    if (err || !bridge->running()) {
      state.SkipWithError(err ? err->c_str() : "the child did not start");
    } else {
      engine::lua::LuaState::FunctionRef ask("Ask"), answers("Answers");
      engine::reflect::Value seen;
      double expected = 0;
      for (auto _ : state) {
        lua.Call(ask);
        ++expected;
        for (int frame = 0; frame < 10000000; ++frame) {
          engine::FrameLoop::Step();
          lua.Call(answers, {}, &seen);
          if (seen.AsNumber() >= expected) break;
        }
      }
      if (expected > 0 && seen.AsNumber() != expected) state.SkipWithError("answers went missing");
    }
  }
  NativeLayer::Install(nullptr);
  engine::World::Get().Reset();
  engine::FrameLoop::Reset();
}
BENCHMARK(BM_NativeBridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PipeRoundTrip(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "baseline: one line to the same child and its answer read off "
                                "the pipe, blocking",
                       .unit = "us"});
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    state.SkipWithError("no pipes");
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl("/bin/sh", "sh", "-c", kAnswerer.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const std::string line = "{\"call\":\"Ping\",\"args\":[\"1\"]}\n";
  char buf[4096];
  for (auto _ : state) {
    if (write(in[1], line.data(), line.size()) != ssize_t(line.size())) break;
    for (;;) {  // until the whole answer line is in
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0 || std::memchr(buf, '\n', size_t(n))) break;
    }
  }
  close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
}
BENCHMARK(BM_PipeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
