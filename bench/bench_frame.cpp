// The frame loop's per-component cost: one Update pass over many components, each call with
// its own failure boundary; and whole frames of a scroll view's list as the player runs them
// (input, the Lua looper, the event system, the UI pass and the renderer it opened).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/render/Display.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/widgets/ScrollRect.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaManager.h"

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

// A 720 x 1280 screen with a scroll view over most of it: its viewport masks a list of
// `count` images in rows of four, a screenful of them visible.
struct ListScene {
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
};

RectTransform* Place(GameObject* go, Vector2 at, Vector2 size) {
  auto* rt = static_cast<RectTransform*>(go->transform());
  rt->SetAnchorMin({0, 1});
  rt->SetAnchorMax({0, 1});
  rt->SetPivot({0, 1});
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(at);
  return rt;
}

// The player's frame: its renderer (which installs input), the Lua machine and its looper,
// the event system and the canvas; frames back to back on the player's --fixed-dt clock.
ListScene BuildList(int count, std::unique_ptr<render::Renderer> renderer) {
  Log::SetConsole(false);
  World::Get().Reset();
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
  Screen::SetSize(720, 1280);
  render::Display::Use(std::move(renderer));
  GameObject::Create("GameManager");
  auto* facade = LuaFramework::AppFacade::Instance();
  facade->Clear();
  facade->AddManager<LuaFramework::LuaManager>("LuaManager");
  auto* lua = facade->GetManager<LuaFramework::LuaManager>("LuaManager");
  lua->lua->Start();
  lua->StartLooper();
  EventSystem::EnsureCurrent();

  GameObject* root = RectTransform::CreateUIObject("Canvas");
  root->AddComponent<Canvas>();
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {720, 1280};
  root->AddComponent<GraphicRaycaster>();

  GameObject* view = RectTransform::CreateUIObject("view", root->transform());
  Place(view, {20, -100}, {680, 1000});
  view->AddComponent<Image>();
  view->AddComponent<RectMask2D>();
  ListScene s;
  s.scroll = view->AddComponent<ScrollRect>();
  GameObject* content = RectTransform::CreateUIObject("content", view->transform());
  s.content = Place(content, {0, 0}, {680, float((count + 3) / 4) * 60});
  s.scroll->SetContent(s.content);
  s.scroll->horizontal = false;
  for (int i = 0; i < count; ++i) {
    std::string name = "item";
    name += std::to_string(i);
    GameObject* item = RectTransform::CreateUIObject(name, content->transform());
    Place(item, {float(i % 4) * 170, -float(i / 4) * 60}, {160, 50});
    item->AddComponent<Image>()->SetColor({0.2f, 0.4f, 0.6f, 1});
  }
  for (int i = 0; i < 3; ++i) FrameLoop::Step();  // starts, first layout, meshes, culling
  return s;
}

void TearDown() {
  render::Display::Shutdown();
  LuaFramework::AppFacade::Instance()->RemoveManager("LuaManager");
  World::Get().Reset();
  FrameLoop::Reset();
}

std::string Title(const char* what, int count) {
  return std::string("whole frame (`FrameLoop::Step`), ") + what + ", " + std::to_string(count) +
         " widgets under a scroll view's mask, headless, frames back to back";
}

void BM_FrameIdleList(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string title = Title("nothing changed", count);
  gsbench::Row(state, {.section = "Idle frame",
                       .title = title.c_str(),
                       .target = count == 2000 ? "value<=20" : "",
                       .unit = "us"});
  BuildList(count, render::CreateNullRenderer());
  for (auto _ : state) FrameLoop::Step();
  state.SetItemsProcessed(state.iterations());
  TearDown();
}

// The content moves every frame (a flick's glide): the frame re-culls what moved.
void BM_FrameScrollingList(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string title = Title("the content scrolled every frame", count);
  gsbench::Row(state, {.section = "Idle frame", .title = title.c_str(), .unit = "us"});
  ListScene s = BuildList(count, render::CreateNullRenderer());
  int n = 0;
  for (auto _ : state) {
    s.content->SetAnchoredPosition({0, float(n++ % 600)});
    FrameLoop::Step();
  }
  state.SetItemsProcessed(state.iterations());
  TearDown();
}

// Opens the player's window renderer, or says why the run has none.
std::unique_ptr<render::Renderer> OpenWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run)");
    return nullptr;
  }
  auto window = render::CreateWindowRenderer("bench", 720, 1280);
  if (!window) {
    state.SkipWithError(window.error().c_str());
    return nullptr;
  }
  return std::move(window.value());
}

std::string WindowTitle(const char* what, int count) {
  return std::string("whole frame (`FrameLoop::Step`), ") + what + ", " + std::to_string(count) +
         " widgets under a scroll view's mask, SDL window (Xvfb), frames back to back";
}

// The same idle frame in a window: the frame on screen stands, nothing is built or drawn.
void BM_FrameIdleListWindow(benchmark::State& state) {
  const int count = int(state.range(0));
  auto window = OpenWindow(state);
  if (!window) return;
  const std::string title = WindowTitle("nothing changed", count);
  gsbench::Row(state, {.section = "Idle frame",
                       .title = title.c_str(),
                       .baseline = "BM_FrameOneTintListWindow/2000",
                       .unit = "us"});
  BuildList(count, std::move(window));
  for (auto _ : state) FrameLoop::Step();
  state.SetItemsProcessed(state.iterations());
  TearDown();
}

// One visible image's tint changes every frame: the frame is built and drawn whole.
void BM_FrameOneTintListWindow(benchmark::State& state) {
  const int count = int(state.range(0));
  auto window = OpenWindow(state);
  if (!window) return;
  const std::string title = WindowTitle("one visible tint changed every frame", count);
  gsbench::Row(state, {.section = "Idle frame", .title = title.c_str(), .unit = "us"});
  ListScene s = BuildList(count, std::move(window));
  Image* first = s.content->GetChild(0)->gameObject()->GetComponent<Image>();
  int n = 0;
  for (auto _ : state) {
    first->canvasRenderer().SetAlpha((n++ & 1) ? 0.5f : 1.0f);
    FrameLoop::Step();
  }
  state.SetItemsProcessed(state.iterations());
  TearDown();
}

}  // namespace

BENCHMARK(BM_UpdatePass)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameIdleList)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameScrollingList)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameIdleListWindow)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOneTintListWindow)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
