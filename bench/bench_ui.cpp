// The interface's per-frame cost with 2,000 widgets (1,000 images and 1,000 short texts, or
// 2,000 images) on one canvas: the layout + mesh pass when nothing changed (the common
// frame), when one image or one text changed, and the draw-list build and a raycast over
// the whole tree (done only when drawing / on pointer events).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/render/DrawList.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"

namespace {

using namespace engine;

// The row titles and the index 500 used below rest on this count: half of it must stay above 500
// for `images[500]` and `texts[500]` to exist.
constexpr int kWidgets = 2000;
constexpr const char* kSection =
    "Interface pass (`UISystem::Update` alone, 2,000 widgets on one canvas)";

// Gives the rows of this file one section, figure and unit. An empty target, the default, is for
// rows that only report.
void UiRow(benchmark::State& state, const char* title, const char* target = "") {
  gsbench::Row(
      state,
      {.section = kSection, .title = title, .target = target, .figure = "cpu", .unit = "us"});
}

// Borrowed pointers to components owned by the world. They are valid until `World::Reset`, which
// the benchmarks call last, after their final use of the scene.
struct Scene {
  std::vector<Image*> images;
  std::vector<Text*> texts;
};

// Lays widgets out in a grid of 40 columns. With anchors and pivot at zero, the position is the
// offset between the zero corners of parent and widget: widget 85 is in column 5, row 2, at (90,
// 50). Columns are 18 apart but widgets 30 wide, so neighbours in a row overlap by 12. The cast
// needs an object made by `CreateUIObject`, whose transform is a RectTransform.
RectTransform* Place(GameObject* go, int i) {
  auto* rt = static_cast<RectTransform*>(go->transform());
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({30, 20});
  rt->SetAnchoredPosition({float(i % 40) * 18, float(i / 40) * 25});
  return rt;
}

// Builds the tree and runs the first pass, so every mesh exists.
Scene Build(bool withTexts) {
  Log::SetConsole(false);
  World::Get().Reset();
  // Screen and reference resolution are the same size, so the scaler has nothing to enlarge or
  // shrink and canvas units match pixels.
  Screen::SetSize(720, 1280);
  GameObject* root = RectTransform::CreateUIObject("Canvas");
  root->AddComponent<Canvas>();
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {720, 1280};
  root->AddComponent<GraphicRaycaster>();
  Scene s;
  for (int i = 0; i < kWidgets; ++i) {
    std::string name = "w";
    name += std::to_string(i);  // (operator+ on a literal trips a false -Wrestrict in g++ 12)
    GameObject* go = RectTransform::CreateUIObject(name, root->transform());
    Place(go, i);
    // Odd widgets become texts, so kinds alternate along the tree: `images[500]` is widget 1000
    // and `texts[500]` is widget 1001. Without texts, `texts` stays empty.
    if (withTexts && i % 2 == 1) {
      auto* t = go->AddComponent<Text>();
      t->SetText("Item " + std::to_string(i));
      s.texts.push_back(t);
    } else {
      auto* img = go->AddComponent<Image>();
      img->SetColor({0.2f, 0.4f, 0.6f, 1});
      s.images.push_back(img);
    }
  }
  // Without this pass the first timed update would also build the 2,000 meshes, and the idle rows
  // would not show an unchanged frame.
  UISystem::Update();
  return s;
}

void Idle(benchmark::State& state, bool withTexts) {
  Scene s = Build(withTexts);
  for (auto _ : state) UISystem::Update();
  World::Get().Reset();
}

void BM_IdleFrame2000Images(benchmark::State& state) {
  UiRow(state, "layout + mesh pass, nothing changed, 2,000 images", "value<=200");
  Idle(state, false);
}
void BM_IdleFrame1000Images1000Texts(benchmark::State& state) {
  UiRow(state, "layout + mesh pass, nothing changed, 1,000 images + 1,000 texts", "value<=200");
  Idle(state, true);
}

void BM_OneImageChanged(benchmark::State& state) {
  UiRow(state, "one image's colour changed (one mesh rebuilt)");
  Scene s = Build(true);
  int n = 0;
  for (auto _ : state) {
    // Red switches between 0 and 1, so the colour set always differs from the one before.
    // Repeating a colour could leave the update with nothing to rebuild.
    s.images[500]->SetColor({float(n++ & 1), 0.5f, 0.5f, 1});
    UISystem::Update();
  }
  World::Get().Reset();
}

void BM_OneTextChanged(benchmark::State& state) {
  UiRow(state, "one text's string changed (one text laid out and rebuilt)");
  Scene s = Build(true);
  int n = 0;
  for (auto _ : state) {
    // The counter makes a new string each time, so the layout can't be reused from the previous
    // one. Making the string is inside the timed loop and counts towards the figure.
    s.texts[500]->SetText("Score " + std::to_string(n++));
    UISystem::Update();
  }
  World::Get().Reset();
}

void BM_BuildDrawList(benchmark::State& state) {
  UiRow(state, "draw-list build of the whole canvas (done only when a changed frame is drawn)");
  Scene s = Build(true);
  render::DrawList list;
  for (auto _ : state) {
    // The size matches the screen set in `Build`. No `UISystem::Update` runs in this loop, which
    // keeps the layout pass out of the figure.
    render::BuildFrame(list, 720, 1280);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  // Read after the loop, so the counters describe the list as the last build left it.
  state.counters["commands"] = double(list.commands.size());
  state.counters["vertices"] = double(list.vertices.size());
  World::Get().Reset();
}

void BM_RaycastAll(benchmark::State& state) {
  UiRow(state, "`GraphicRaycaster.RaycastAll` over the whole canvas (on pointer events)");
  Scene s = Build(true);
  for (auto _ : state) {
    // In the grid of `Place`, x = 100 falls in columns 4 (72 to 102) and 5 (90 to 120), and y =
    // 100 is where row 4 begins, so few of the 2,000 widgets are near the point and the cost is
    // mainly the search.
    auto hits = GraphicRaycaster::RaycastAll({100, 100});
    benchmark::DoNotOptimize(hits.data());
  }
  World::Get().Reset();
}

}  // namespace

BENCHMARK(BM_IdleFrame2000Images)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame1000Images1000Texts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneImageChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneTextChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
