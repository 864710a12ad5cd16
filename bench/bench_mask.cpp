// Masked drawing: a 720×1280 scene of sprites (a full-screen background and 90 icons) where
// three sprite masks, each a soft-edged disc, cut the icons of their own sorting order. Each
// frame is built by the sprite pass and drawn, as the player does; the baseline is the same
// scene with the masks off and every interaction None, in the same run. The window figure
// needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/MaskInteraction.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

using namespace engine;

namespace {

constexpr int kW = 720, kH = 1280;
constexpr const char* kSection = "Masked drawing (`bench_mask`)";

std::unique_ptr<Texture2D> Texture(int size, bool disc) {
  auto t = std::make_unique<Texture2D>();
  t->width = t->height = size;
  t->pixels.resize(size_t(size) * size * 4);
  uint32_t seed = 777;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &t->pixels[(size_t(y) * size + x) * 4];
      seed = seed * 1664525u + 1013904223u;
      p[0] = uint8_t(seed >> 8), p[1] = uint8_t(seed >> 16), p[2] = uint8_t(seed >> 24);
      const float r = std::hypot(x + 0.5f - size / 2.0f, y + 0.5f - size / 2.0f) / (size / 2.0f);
      p[3] = !disc ? 255 : uint8_t(std::clamp((1.0f - r) * 8.0f, 0.0f, 1.0f) * 255.0f);
    }
  return t;
}

struct Scene {
  std::unique_ptr<Texture2D> backgroundTex = Texture(256, false), iconTex = Texture(128, false),
                             discTex = Texture(256, true);
  Sprite background, icon, disc;
  std::vector<SpriteRenderer*> icons;
  std::vector<SpriteMask*> masks;

  static void Set(Sprite& s, Texture2D* t, float ppu) {
    s.texture = t;
    s.rect = {0, 0, float(t->width), float(t->height)};
    s.pivot = {0.5f, 0.5f};
    s.pixelsPerUnit = ppu;
  }

  // World units are pixels: the camera sees 720 × 1280 units around the origin.
  Scene() {
    Log::SetConsole(false);
    World::Get().Reset();
    Screen::SetSize(kW, kH);
    auto* cam = GameObject::Create("Camera")->AddComponent<Camera>();
    cam->transform()->localPosition = {0, 0, -10};
    cam->orthographicSize = kH / 2.0f;
    Set(background, backgroundTex.get(), 256.0f / 1280.0f);  // 256 texels over 1280 units
    Set(icon, iconTex.get(), 128.0f / 140.0f);
    Set(disc, discTex.get(), 256.0f / 420.0f);
    auto* bg = GameObject::Create("bg")->AddComponent<SpriteRenderer>();
    bg->SetSprite(&background);
    bg->transform()->localScale = {720.0f / 1280.0f, 1, 1};
    for (int i = 0; i < 90; ++i) {
      auto* r = GameObject::Create("icon")->AddComponent<SpriteRenderer>();
      r->SetSprite(&icon);
      r->sortingOrder = 1 + i / 30;  // three groups, one per mask
      r->transform()->localPosition = {float(-300 + (i % 6) * 120), float(560 - (i / 6) * 80), 0};
      icons.push_back(r);
    }
    for (int k = 0; k < 3; ++k) {
      auto* m = GameObject::Create("mask")->AddComponent<SpriteMask>();
      m->SetSprite(&disc);
      m->backSortingOrder = m->frontSortingOrder = 1 + k;
      m->transform()->localPosition = {float(-150 + k * 150), float(400 - k * 400), 0};
      masks.push_back(m);
    }
    World::Get().RunPendingStarts();
  }
  ~Scene() { World::Get().Reset(); }

  void Masked(bool on) {
    for (SpriteRenderer* r : icons)
      r->maskInteraction = on ? render::SpriteMaskInteraction::VisibleInsideMask
                              : render::SpriteMaskInteraction::None;
    for (SpriteMask* m : masks) m->SetEnabled(on);
  }
};

// Each frame: the sprite pass builds the list (sorting, the masks' stencil writes and the
// icons' tests), then the rasteriser draws it; the stencil is only made for frames that write.
void BM_OffscreenSprites(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  if (masked)
    gsbench::Row(state, {.section = kSection,
                         .title = "a 720 × 1280 sprite frame with three sprite masks cutting 90 "
                                  "icons, built and drawn offscreen",
                         .baseline = "BM_OffscreenSprites/masks:0",
                         .unit = "ms"});
  else
    gsbench::Row(state, {.section = kSection,
                         .title = "baseline: the same frame unmasked (masks off, interactions "
                                  "None)",
                         .unit = "ms"});
  Scene scene;
  scene.Masked(masked);
  render::SoftwareRasterizer raster;
  render::DrawList list;
  render::PixelBuffer target;
  for (auto _ : state) {
    render::BuildFrame(list, kW, kH);
    raster.Draw(list, target);
    benchmark::DoNotOptimize(target.rgba.data());
  }
}
BENCHMARK(BM_OffscreenSprites)->ArgName("masks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WindowSprites(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  if (masked)
    gsbench::Row(state, {.section = kSection,
                         .title = "the masked frame in the OpenGL window (under a virtual "
                                  "display: Mesa's software GL), wall time",
                         .baseline = "BM_WindowSprites/masks:0/real_time",
                         .unit = "ms"});
  else
    gsbench::Row(state, {.section = kSection,
                         .title = "baseline: the unmasked frame in the OpenGL window, wall time",
                         .unit = "ms"});
  // One window for every repetition, as the player keeps one: opening a display again and
  // again under load sometimes fails for reasons of its own.
  static auto window = render::CreateWindowRenderer("bench_mask", kW, kH);
  if (!window) {
    state.SkipWithError(("no window: " + window.error()).c_str());
    return;
  }
  Scene scene;
  scene.Masked(masked);
  render::DrawList list;
  for (auto _ : state) {
    render::BuildFrame(list, kW, kH);
    window.value()->Draw(list, nullptr);
  }
}
BENCHMARK(BM_WindowSprites)
    ->ArgName("masks")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
