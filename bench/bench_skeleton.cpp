// Skeletons: frames of 100 skeletons of 50 bones and 30 attachments each, posed and turned into
// draw-list triangles through the frame loop (the skeletons' step, then the render step building
// the frame for a backend that takes the list and draws nothing, so rasterising is not in the
// figure); then the same frames with every skeleton cross-fading between two animations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/render/Renderer.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/skeleton/SkeletonPlayer.h"

using namespace engine;
using namespace engine::skeleton;

namespace {

constexpr int kSkeletons = 100, kBones = 50, kSlots = 30;

// Takes the built frame and draws nothing: the figure is posing and meshing, not pixels.
class ListOnlyRenderer final : public render::Renderer {
 public:
  std::string_view name() const override { return "list-only"; }
  bool Draw(const render::DrawList& list, render::PixelBuffer*) override {
    benchmark::DoNotOptimize(list.vertices.data());
    vertices = list.vertices.size();
    return true;
  }
  size_t vertices = 0;
};

// A tree of 50 bones (each hangs from bone i / 2), 30 slots with a region each, and two
// animations keying every bone's rotation and every fifth bone's position.
std::string SkeletonJson(double mix) {
  std::string j = R"({"pixelsPerUnit": 100, "bones": [{"name": "b0"})";
  for (int i = 1; i < kBones; ++i)
    j += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i / 2) +
         R"(", "x": 12, "rotation": )" + std::to_string(i * 7 % 40) + "}";
  j += R"(], "slots": [)";
  for (int i = 0; i < kSlots; ++i)
    j += std::string(i ? "," : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
         std::to_string(i + kBones - kSlots) + R"(", "attachment": "part"})";
  j += R"(], "skins": {"default": {)";
  for (int i = 0; i < kSlots; ++i)
    j += std::string(i ? "," : "") + R"("s)" + std::to_string(i) +
         R"(": {"part": {"sprite": "part", "width": 10, "height": 6}})";
  j += R"(}}, "animations": {)";
  for (int a = 0; a < 2; ++a) {
    j += std::string(a ? "," : "") + (a ? R"("b": {"bones": {)" : R"("a": {"bones": {)");
    for (int i = 0; i < kBones; ++i) {
      j += std::string(i ? "," : "") + R"("b)" + std::to_string(i) + R"(": {"rotate": [)";
      for (int k = 0; k < 5; ++k)
        j += std::string(k ? "," : "") + R"({"time": )" + std::to_string(k * 0.5) +
             R"(, "value": )" + std::to_string((k % 2 ? 15 : -15) * (a ? 2 : 1)) + "}";
      j += "]";
      if (i % 5 == 0)
        j += R"(, "translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 3, "y": 2},
                {"time": 2, "x": 0, "y": 0}])";
      j += "}";
    }
    j += "}}";
  }
  j += R"(}, "crossFades": [{"from": "a", "to": "b", "seconds": )" + std::to_string(mix) +
       R"(}, {"from": "b", "to": "a", "seconds": )" + std::to_string(mix) + "}]}";
  return j;
}

struct Scene {
  std::unique_ptr<SkeletonAsset> data;
  Texture2D texture;
  Sprite sprite;
  ListOnlyRenderer* renderer = nullptr;
};

// 100 skeletons in a 720 × 1280 view, each playing "a"; with mixing, each then switches to "b"
// with a cross-fade that outlasts the run, so every frame poses both.
void Build(Scene& s, bool mixing) {
  Log::SetConsole(false);
  World::Get().Reset();
  FrameLoop::Reset();
  FrameLoop::SetClock(std::make_unique<FixedClock>(1.0 / 60));
  Screen::SetSize(720, 1280);
  auto r = std::make_unique<ListOnlyRenderer>();
  s.renderer = r.get();
  render::Display::Use(std::move(r));
  auto d = SkeletonAsset::Parse(SkeletonJson(1e6));
  if (!d) std::abort();
  s.data = std::move(*d);
  s.texture.width = s.texture.height = 4;
  s.texture.pixels.assign(64, 255);
  s.sprite.texture = &s.texture;
  s.sprite.rect = {0, 0, 4, 4};
  s.data->BindSprite("part", &s.sprite);
  auto* cam = GameObject::Create("camera")->AddComponent<Camera>();
  cam->transform()->localPosition = {0, 0, -10};
  cam->orthographicSize = 6.4f;
  for (int i = 0; i < kSkeletons; ++i) {
    GameObject* go = GameObject::Create("skeleton");
    go->transform()->localPosition = {float(i % 10) * 0.7f - 3.2f, float(i / 10) * 1.2f - 6, 0};
    auto* p = go->AddComponent<SkeletonPlayer>();
    p->SetSkeletonAsset(s.data.get());
    p->Play("a", 0, true);
    if (mixing) p->Play("b", 0, true);
  }
  for (int i = 0; i < 3; ++i) FrameLoop::Step();
  if (s.renderer->vertices != size_t(kSkeletons * kSlots * 4)) std::abort();
}

void TearDown() {
  render::Display::Shutdown();
  World::Get().Reset();
  FrameLoop::Reset();
}

void BM_SkeletonFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = "Skeletons",
                       .title = "a frame of 100 skeletons of 50 bones and 30 attachments: pose + "
                                "draw-list mesh (frame loop step, nothing rasterised)",
                       .target = "value<=2",
                       .unit = "ms"});
  Scene s;
  Build(s, false);
  for (auto _ : state) FrameLoop::Step();
  state.SetItemsProcessed(state.iterations() * kSkeletons);
  TearDown();
}

void BM_SkeletonFrameMixing(benchmark::State& state) {
  gsbench::Row(state, {.section = "Skeletons",
                       .title = "the same frame with every skeleton cross-fading two animations",
                       .baseline = "BM_SkeletonFrame",
                       .target = "ratio<=1.3",
                       .unit = "ms"});
  Scene s;
  Build(s, true);
  for (auto _ : state) FrameLoop::Step();
  state.SetItemsProcessed(state.iterations() * kSkeletons);
  TearDown();
}

}  // namespace

BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonFrameMixing)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
