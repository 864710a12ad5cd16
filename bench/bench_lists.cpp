// The three list helpers scrolled at 5,000 canvas units a second through the headless
// player's frame (`FrameLoop::Step` on the --fixed-dt clock, the canvas, a clipped scroll
// view) over 1,000, 10,000 and 100,000 entries, beside the naive list: every entry
// instantiated under a layout group. Each iteration is one frame; the content moves by one
// frame's share of the scroll and turns round at either end. Memory is the heap in use after
// the frames ran less before the list was built.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/render/Display.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/ContentSizeFitter.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/VerticalLayoutGroup.h"
#include "engine/ui/widgets/ScrollRect.h"
#include "shell/ui/list/ItemListHelper.h"
#include "shell/ui/list/LoopScrollHelper.h"
#include "shell/ui/list/ScrollListHelper.h"

namespace {

using namespace engine;

constexpr float kStep = 5000.0f / 60;  // one frame of the scroll
constexpr int kFrames = 3000;
constexpr const char* kSection = "Lists (one headless frame scrolling at 5,000 px/s)";

// Heap bytes in use, in MB: what the list holds, not what the allocator kept from earlier
// runs (resident pages are not given back when freed).
double HeapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

struct View {
  RectTransform* content = nullptr;
  ScrollRect* scroll = nullptr;
  int madeThisFrame = 0;
  int mostMadeInAFrame = 0;
  uint64_t frame = 0;
  long made = 0;
  // Notes one item made or filled for the first time in this frame.
  void Made() {
    if (Time::frameCount() != frame) {
      frame = Time::frameCount();
      madeThisFrame = 0;
    }
    mostMadeInAFrame = std::max(mostMadeInAFrame, ++madeThisFrame);
    ++made;
  }
};

RectTransform* Rt(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

// A 680 × 1000 clipped view on a 720 × 1280 canvas; content anchored at its top.
View Build(bool stacked) {
  Log::SetConsole(false);
  World::Get().Reset();
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
  Screen::SetSize(720, 1280);
  render::Display::Use(render::CreateNullRenderer());
  GameObject* root = RectTransform::CreateUIObject("Canvas");
  root->AddComponent<Canvas>();
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {720, 1280};
  GameObject* viewGo = RectTransform::CreateUIObject("view", root->transform());
  Rt(viewGo)->SetSizeDelta({680, 1000});
  viewGo->AddComponent<Image>();
  viewGo->AddComponent<RectMask2D>();
  View v;
  v.scroll = viewGo->AddComponent<ScrollRect>();
  v.scroll->horizontal = false;
  v.scroll->inertia = false;
  v.scroll->movementType = ScrollRect::MovementType::Unrestricted;
  GameObject* contentGo = RectTransform::CreateUIObject("content", viewGo->transform());
  v.content = Rt(contentGo);
  v.content->SetAnchorMin({0, 1});
  v.content->SetAnchorMax({1, 1});
  v.content->SetPivot({0.5f, 1});
  v.content->SetSizeDelta({0, 0});
  v.scroll->SetContent(v.content);
  if (stacked) {
    auto* g = contentGo->AddComponent<VerticalLayoutGroup>();
    g->SetSpacing(10);
    g->SetChildControlHeight(false);
    g->SetChildForceExpandHeight(false);
    contentGo->AddComponent<ContentSizeFitter>()->SetVerticalFit(
        ContentSizeFitter::FitMode::PreferredSize);
  }
  return v;
}

GameObject* Item(Transform* parent, const std::string& name, Vector2 size) {
  GameObject* go = RectTransform::CreateUIObject(name, parent);
  Rt(go)->SetSizeDelta(size);
  go->AddComponent<Image>()->SetColor({0.2f, 0.4f, 0.6f, 1});
  return go;
}

void TearDown() {
  World::Get().Reset();
  render::Display::Shutdown();
  FrameLoop::Reset();
}

// Runs the frames: down the list until atEnd, then back up until atStart, and so on.
template <class AtEnd, class AtStart>
void Scroll(benchmark::State& state, View& v, AtEnd atEnd, AtStart atStart, double heapBefore) {
  for (int i = 0; i < 3; ++i) FrameLoop::Step();  // starts, first fill, first layout
  float dir = 1;
  for (auto _ : state) {
    if (dir > 0 && atEnd()) dir = -1;
    if (dir < 0 && atStart()) dir = 1;
    Vector2 p = v.content->anchoredPosition();
    v.content->SetAnchoredPosition({p.x, p.y + dir * kStep});
    FrameLoop::Step();
  }
  state.counters["heap_mb"] = HeapMb() - heapBefore;
  state.counters["most_fills_in_a_frame"] = v.mostMadeInAFrame;
  state.counters["fills"] = double(v.made);
}

std::string Title(const char* what, int64_t count) {
  return std::string(what) + ", " + std::to_string(count) + " entries";
}

enum Figure { kTime = 0, kHeap = 1, kFills = 2 };

// The row of a run: its frame time, its heap growth, or the most items it filled in one
// frame (each fill of ScrollListHelper is a fresh item).
void Rows(benchmark::State& state, const char* what, const char* baseline) {
  static std::string titles[64];
  static int next = 0;
  std::string& t = titles[next++ % 64];
  const auto figure = Figure(state.range(1));
  const char* kind = figure == kTime   ? ": whole headless frame"
                     : figure == kHeap ? ": heap growth over the frames"
                                       : ": most items made in one frame";
  t = Title((std::string(what) + kind).c_str(), state.range(0));
  const std::string base = baseline[0]
                               ? std::string(baseline) + "/" +
                                     std::to_string(std::min<int64_t>(state.range(0), 10000)) +
                                     "/" + std::to_string(int(figure))
                               : std::string();
  static std::string bases[64];
  std::string& b = bases[(next - 1) % 64];
  b = base;
  if (figure == kHeap)
    gsbench::Row(state, {.section = kSection,
                         .title = t.c_str(),
                         .baseline = b.c_str(),
                         .figure = "counter:heap_mb",
                         .unit = "MB"});
  else if (figure == kFills)
    gsbench::Row(state, {.section = kSection,
                         .title = t.c_str(),
                         .target = "value<=1",
                         .figure = "counter:most_fills_in_a_frame",
                         .unit = "items"});
  else
    gsbench::Row(state, {.section = kSection,
                         .title = t.c_str(),
                         .baseline = b.c_str(),
                         .target = baseline[0] ? "value<=0.1" : "",
                         .figure = "cpu",
                         .unit = "ms"});
}

void ScrollList(benchmark::State& state) {
  const int count = int(state.range(0));
  Rows(state, "`ScrollListHelper`", "NaiveList");
  const double before = HeapMb();
  View v = Build(true);
  Item(v.content, "row", {680, 100});
  auto* list = ScrollListHelper::Get(v.content->gameObject());
  list->Init([&v](GameObject*, int32_t) { v.Made(); });
  list->UpdateCount(count);
  Scroll(
      state, v, [&] { return list->endIndex >= count - 1; }, [&] { return list->beginIndex == 0; },
      before);
  TearDown();
}

void LoopScroll(benchmark::State& state) {
  const int count = int(state.range(0));
  Rows(state, "`LoopScrollHelper` (grid of 3)", "NaiveList");
  const double before = HeapMb();
  View v = Build(false);
  Item(v.content, "cell", {200, 100});
  auto* grid = LoopScrollHelper::Get(v.content->gameObject());
  *grid->m_Padding = RectOffset(10, 10, 10, 10);
  grid->m_CellSize = {200, 100};
  grid->m_Space = {20, 10};
  grid->Init([&v](GameObject*, int32_t) { v.Made(); });
  grid->UpdateCount(count);
  Scroll(
      state, v, [&] { return v.content->anchoredPosition().y >= v.content->rect().height - 1000; },
      [&] { return v.content->anchoredPosition().y <= 0; }, before);
  TearDown();
}

void ItemList(benchmark::State& state) {
  const int count = int(state.range(0));
  Rows(state, "`ItemListHelper` (keeps every item it makes)", "NaiveList");
  const double before = HeapMb();
  View v = Build(true);
  Item(v.content, "row", {680, 100});
  auto* list = ItemListHelper::Get(v.content->gameObject());
  list->StartCreate(count, [&v](GameObject*, int32_t) { v.Made(); });
  Scroll(
      state, v, [&] { return v.content->anchoredPosition().y >= v.content->rect().height - 1000; },
      [&] { return v.content->anchoredPosition().y <= 0; }, before);
  TearDown();
}

void NaiveList(benchmark::State& state) {
  const int count = int(state.range(0));
  Rows(state, "naive list (every entry an item under a layout group)", "");
  const double before = HeapMb();
  View v = Build(true);
  for (int i = 0; i < count; ++i) Item(v.content, "row" + std::to_string(i), {680, 100});
  Scroll(
      state, v, [&] { return v.content->anchoredPosition().y >= v.content->rect().height - 1000; },
      [&] { return v.content->anchoredPosition().y <= 0; }, before);
  TearDown();
}

void Counts(benchmark::internal::Benchmark* b) {
  for (int figure : {kTime, kHeap})
    for (int count : {1000, 10000, 100000}) b->Args({count, figure});
}

BENCHMARK(NaiveList)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollList)
    ->Apply(Counts)
    ->Args({100000, kFills})
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoopScroll)->Apply(Counts)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemList)->Apply(Counts)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
