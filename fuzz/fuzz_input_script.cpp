// Input scripts from outside (`gameshell --input`): any bytes must parse into events in time
// order (counted again from each wait) with finite values, or fail naming the file and line; what
// parses must replay through the input state and the event system without fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/input/InputScript.h"
#include "engine/object/World.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_input_script: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = input::InputScript::Parse(text, "fuzz.input");
  if (!r) {
    Check(r.error().rfind("fuzz.input:", 0) == 0, "an error must name the file and line");
    return 0;
  }
  double last = 0;
  for (const input::ScriptEvent& e : r->events()) {
    const bool wait = e.kind == input::ScriptEvent::Kind::WaitLog ||
                      e.kind == input::ScriptEvent::Kind::WaitActive;
    if (wait) last = 0;  // the times after a wait count from the moment it is met
    Check(std::isfinite(e.time) && e.time >= last, "times must be finite and in order");
    last = wait ? 0 : e.time;
    Check(std::isfinite(e.pointer.position.x) && std::isfinite(e.pointer.position.y),
          "positions must be finite");
  }
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(0.25));
  {
    input::InputReplay replay(std::move(r.value()));
    for (int i = 0; i < 64 && !replay.finished(); ++i) FrameLoop::Step();
    FrameLoop::Step();
  }
  input::Input::Reset();
  World::Get().Reset();
  FrameLoop::Reset();
  return 0;
}
