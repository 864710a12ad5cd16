// Frames per second of a UI-like frame at 720×1280: a full-screen stretched background, 40
// scaled icons, 300 glyph quads from an atlas (one texel per pixel) and a clipped scroll
// region of 20 rows. Drawn by the offscreen software rasteriser (with and without the quad
// fast path), and through the OpenGL window backend when a display is there (run the program
// under xvfb-run for that figure).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "BenchReport.h"
#include "engine/assets/Asset.h"
#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/runtime/Log.h"

namespace {

using engine::render::DrawCmd;
using engine::render::DrawList;
using engine::render::PackColor;
using engine::render::Vertex;

// Pseudo-random colours; alpha by kind: an opaque background, icons opaque inside a
// transparent 4-texel margin, glyph coverage mostly empty or full with soft edges.
enum class Alpha { Opaque, Icon, Glyph };

std::unique_ptr<engine::Texture2D> Texture(int w, int h, Alpha alpha) {
  auto t = std::make_unique<engine::Texture2D>();
  t->width = w;
  t->height = h;
  t->pixels.resize(size_t(w) * h * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &t->pixels[(size_t(y) * w + x) * 4];
      seed = seed * 1664525u + 1013904223u;
      p[0] = uint8_t(seed >> 8), p[1] = uint8_t(seed >> 16), p[2] = uint8_t(seed >> 24);
      int ix = x % 64, iy = y % 64;
      bool margin = ix < 4 || iy < 4 || ix >= 60 || iy >= 60;
      uint8_t g = uint8_t(seed & 255);
      p[3] = alpha == Alpha::Opaque ? 255
             : alpha == Alpha::Icon ? (margin ? 0 : 255)
                                    : (g < 150   ? 0
                                       : g > 200 ? 255
                                                 : g);
    }
  return t;
}

struct Frame {
  std::unique_ptr<engine::Texture2D> background = Texture(256, 256, Alpha::Opaque);
  std::unique_ptr<engine::Texture2D> icons = Texture(256, 256, Alpha::Icon);
  std::unique_ptr<engine::Texture2D> atlas = Texture(512, 512, Alpha::Glyph);
  DrawList list;

  void Quad(float x0, float y0, float x1, float y1, const engine::Texture2D* tex, float u0,
            float v0, float u1, float v1, uint32_t color, engine::render::ClipRect clip = {}) {
    uint32_t base = uint32_t(list.vertices.size());
    list.vertices.push_back({x0, y0, u0, v0, color});
    list.vertices.push_back({x1, y0, u1, v0, color});
    list.vertices.push_back({x1, y1, u1, v1, color});
    list.vertices.push_back({x0, y1, u0, v1, color});
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
    // Consecutive quads of one texture and clip share a command, as the UI batches them.
    if (!list.commands.empty() && list.commands.back().texture == tex &&
        list.commands.back().clip.enabled == clip.enabled &&
        list.commands.back().clip.y == clip.y) {
      list.commands.back().indexCount += 6;
      return;
    }
    DrawCmd cmd;
    cmd.texture = tex;
    cmd.clip = clip;
    cmd.firstIndex = uint32_t(list.indices.size()) - 6;
    cmd.indexCount = 6;
    list.commands.push_back(cmd);
  }

  Frame() {
    list.width = 720;
    list.height = 1280;
    Quad(0, 0, 720, 1280, background.get(), 0, 0, 1, 1, 0xffffffffu);
    for (int i = 0; i < 40; ++i) {  // 64-texel icons drawn at 96 pixels
      float x = float(24 + (i % 6) * 112), y = float(120 + (i / 6) * 130);
      float u = float(i % 4) * 0.25f, v = float(i / 4 % 4) * 0.25f;
      Quad(x, y, x + 96, y + 96, icons.get(), u, v, u + 0.25f, v + 0.25f,
           PackColor(1, 1, 1, i % 5 ? 1.0f : 0.6f));
    }
    for (int i = 0; i < 300; ++i) {  // 12×18 glyphs on whole pixels
      float x = float(30 + (i % 50) * 13), y = float(1000 + (i / 50) * 22);
      float u = float(i % 40 * 12) / 512, v = float(i / 40 * 18) / 512;
      Quad(x, y, x + 12, y + 18, atlas.get(), u, v, u + 12.0f / 512, v + 18.0f / 512,
           PackColor(0.1f, 0.1f, 0.1f, 1));
    }
    engine::render::ClipRect clip{true, 40, 600, 640, 360};
    for (int i = 0; i < 20; ++i) {  // rows of a scroll view, the first and last cut
      float y = float(560 + i * 24);
      Quad(40, y, 680, y + 22, nullptr, 0, 0, 1, 1, PackColor(0.9f, 0.9f, 1, 0.85f), clip);
    }
  }
};

constexpr const char* kSection = "Frame drawing (`bench_render`)";

// Textures are sampled bilinearly. Axis-aligned one-colour quads (nearly all of a UI) skip the
// edge tests: columns' texel pairs and weights are computed once per quad, each row blends its
// two texel rows once over the span it reads, then one packed lerp and the packed
// straight-alpha blend per pixel. Glyph quads whose texel centres fall on pixel centres read
// texels directly. With the quad path off every triangle is edge-walked: the player never
// turns it off, so that row is the general path's cost for the same pixels, the baseline.
void BM_OffscreenFrame(benchmark::State& state) {
  if (state.range(0) != 0) {
    gsbench::Row(state, {.section = kSection,
                         .title = "one UI-like 720 × 1280 frame, offscreen software rasteriser",
                         .baseline = "BM_OffscreenFrame/fastpath:0",
                         .unit = "ms"});
  } else {
    gsbench::Row(state, {.section = kSection,
                         .title = "baseline: the same frame with every triangle edge-walked "
                                  "(the general path; the player keeps the quad path on)",
                         .unit = "ms"});
  }
  Frame f;
  engine::render::SoftwareRasterizer r;
  r.SetQuadFastPath(state.range(0) != 0);
  engine::render::PixelBuffer target;
  for (auto _ : state) {
    r.Draw(f.list, target);
    benchmark::DoNotOptimize(target.rgba.data());
  }
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffscreenFrame)->ArgName("fastpath")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WindowFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "the same frame in the OpenGL window (under a virtual "
                                "display, Mesa's software GL), wall time",
                       .baseline = "BM_OffscreenFrame/fastpath:1",
                       .unit = "ms"});
  engine::Log::SetConsole(false);
  auto window = engine::render::CreateWindowRenderer("bench_render", 720, 1280);
  if (!window) {
    state.SkipWithError(("no window: " + window.error()).c_str());
    return;
  }
  Frame f;
  // Wall time: the GPU (or Mesa's software GL under Xvfb) works beside this thread.
  for (auto _ : state) window.value()->Draw(f.list, nullptr);
  state.counters["fps"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
