// Clip and controller files from outside: any bytes must read or fail with a message, and a
// clip that reads must give finite values at every time, before, inside and past its keys.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/anim/Clip.h"
#include "engine/anim/Controller.h"
#include "engine/runtime/Log.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_animation_files: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Log::SetConsole(false);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto clip = engine::anim::AnimationClip::Parse(bytes);
  if (!clip) {
    Check(!clip.error().empty(), "a clip failure without a message");
  } else {
    const float len = (*clip)->length();
    Check(std::isfinite(len) && len >= 0, "a clip length that is not a finite time");
    for (const engine::anim::Curve& c : (*clip)->curves())
      for (int i = -1; i <= 8; ++i)
        Check(std::isfinite(c.Evaluate(len * float(i) / 7)), "a curve value that is not finite");
  }
  auto controller = engine::anim::AnimatorController::Parse(bytes);
  if (!controller) {
    Check(!controller.error().empty(), "a controller failure without a message");
  } else {
    for (const engine::anim::AnimLayer& l : (*controller)->layers) {
      Check(l.defaultState >= 0 && size_t(l.defaultState) < l.states.size(), "a default outside");
      for (const engine::anim::Transition& t : l.transitions)
        Check(t.to >= 0 && size_t(t.to) < l.states.size() && t.from < int(l.states.size()),
              "a transition outside the states");
    }
  }
  return 0;
}
