// Pointer input into script callbacks, the way the player takes it: a press and a release
// injected as window events, each taken by a whole frame (FrameLoop::Step: the input step
// with the event system's raycast and dispatch, the tween phase, the rest of an otherwise
// idle frame). Figures are per pointer event (half of one press-and-release). The listener's
// row is a button carrying an EventListener with a script press callback (raised at the
// press and at the release) and a script click callback, its press-scale tweens running;
// its baseline is the same button without the listener, its script click callback on
// Button.onClick. Two idle frames of the same scene are measured beside them.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchReport.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/widgets/Button.h"

namespace {

using namespace engine;

constexpr const char* kSection = "Pointer input (per pointer event, whole frames)";

enum class Receiver { None, Button, Listener };

const char* kScripts[] = {
    "",
    R"LUA(
      CLICKS = 0
      GameObject.Find("Target"):GetComponent("Button").onClick:AddListener(function()
        CLICKS = CLICKS + 1
      end)
    )LUA",
    R"LUA(
      CLICKS, PRESSES = 0, 0
      local l = EventListener.Get(GameObject.Find("Target"))
      l:AddOnPressEvent(function(go, down) PRESSES = PRESSES + 1 end)
      l:AddOnClickEvent(function(go) CLICKS = CLICKS + 1 end)
    )LUA",
};

void PressAndRelease(benchmark::State& state, Receiver receiver) {
  Log::SetConsole(false);
  World::Get().Reset();
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
  tween::Tweens::Clear();
  input::Input::Reset();
  Screen::SetSize(720, 1280);
  GameObject* root = RectTransform::CreateUIObject("Canvas");
  root->AddComponent<Canvas>();
  root->AddComponent<GraphicRaycaster>();
  GameObject* target = RectTransform::CreateUIObject("Target", root->transform());
  auto* rt = static_cast<RectTransform*>(target->transform());
  rt->SetSizeDelta({200, 100});
  target->AddComponent<Image>();
  target->AddComponent<Button>();
  auto lua = std::make_unique<lua::LuaState>();
  if (auto err = lua->Run(kScripts[int(receiver)], "=bench")) {
    state.SkipWithError(err->c_str());
    return;
  }
  const Vector2 at{360, 640};
  auto event = [&](input::PointerPhase phase) {
    input::Input::Inject(input::PointerEvent{-1, 0, phase, at, {}});
  };
  // The event system and the frame's systems exist before timing starts.
  for (int i = 0; i < 4; ++i) {
    if (receiver != Receiver::None)
      event(i % 2 ? input::PointerPhase::Up : input::PointerPhase::Down);
    FrameLoop::Step();
  }
  for (auto _ : state) {
    if (receiver != Receiver::None) event(input::PointerPhase::Down);
    FrameLoop::Step();
    if (receiver != Receiver::None) event(input::PointerPhase::Up);
    FrameLoop::Step();
  }
  if (receiver != Receiver::None &&
      lua->Run("assert(CLICKS > 0, 'no click reached the script')", "=check"))
    state.SkipWithError("the clicks did not reach the script");
  lua.reset();
  tween::Tweens::Clear();
  World::Get().Reset();
  FrameLoop::Reset();
  input::Input::Reset();
}

void BM_PressToEventListener(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "a press or release into an `EventListener`'s script press and "
                                "click callbacks (press scale on)",
                       .baseline = "BM_PressToButton",
                       .target = "value<=5",
                       .unit = "us",
                       .per = 2});
  PressAndRelease(state, Receiver::Listener);
}

void BM_PressToButton(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "a press or release into a plain `Button`'s script click listener",
                       .baseline = "BM_IdleFramePair",
                       .unit = "us",
                       .per = 2});
  PressAndRelease(state, Receiver::Button);
}

void BM_IdleFramePair(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "an idle frame of the same scene, no pointer event",
                       .unit = "us",
                       .per = 2});
  PressAndRelease(state, Receiver::None);
}

}  // namespace

BENCHMARK(BM_PressToEventListener)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressToButton)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFramePair)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
