// Text layout throughput: 10,000 characters of mixed Chinese and Latin text with colour, size
// and bold markup, wrapped in a 600-unit wide rectangle, the glyph atlas warm (every glyph
// already rasterised), as a text widget relayouts after its string changed. Beside it the
// same text without markup and with markup parsing alone.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchReport.h"
#include "engine/text/Font.h"
#include "engine/text/RichTextMarkup.h"
#include "engine/text/TextGenerator.h"
#include "engine/text/Utf8.h"

using namespace engine::text;

namespace {

std::string MixedText(bool markup) {
  const std::u32string cjk = U"春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜举头望";
  const std::string latin[] = {"hello", "world", "layout", "glyph", "atlas", "markup"};
  std::string out;
  size_t chars = 0, i = 0;
  while (chars < 10000) {
    std::string piece;
    size_t n = 0;
    if (i % 2 == 0) {
      for (int k = 0; k < 8; ++k) AppendUtf8(cjk[(i * 7 + k) % cjk.size()], piece);
      n = 8;
    } else {
      piece = latin[i % 6] + " ";
      n = piece.size();
    }
    if (markup && i % 5 == 1) piece = "<color=#ff8800>" + piece + "</color>";
    if (markup && i % 7 == 3) piece = "<size=28>" + piece + "</size>";
    if (markup && i % 11 == 5) piece = "<b>" + piece + "</b>";
    out += piece;
    chars += n;
    ++i;
  }
  return out;
}

TextGenerationSettings BenchSettings() {
  TextGenerationSettings s;
  s.font = Font::FromFile("wqy-microhei", Font::kSystemDefaultPath);
  s.fontSize = 22;
  s.generationExtents = {600, 100000};
  s.verticalOverflow = VerticalWrapMode::Overflow;
  return s;
}

void Layout(benchmark::State& state, bool markup) {
  static TextGenerationSettings s = BenchSettings();
  if (!s.font) {
    state.SkipWithError("font missing");
    return;
  }
  const std::string text = MixedText(markup);
  TextGenerator g;
  g.Populate(text, s);  // warms the atlas
  for (auto _ : state) {
    g.Populate(text, s);
    benchmark::DoNotOptimize(g.verts().data());
  }
  state.SetItemsProcessed(state.iterations() * g.characterCountVisible());
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * g.characterCountVisible(),
                         benchmark::Counter::kIsRate);
}

constexpr const char* kSection = "Text layout (`TextGenerator`)";

// Rows are glyphs laid out per second by the whole `Populate` (markup parse, measure, line
// breaking, alignment, quads and character records): the layout alone, not the widget's
// mesh or draw.
void BM_Layout10kWithMarkup(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "`Populate` of 10,000 characters (CJK and Latin) wrapped at 600 "
                                "units, 22 px, with colour, size and bold markup; atlas warm",
                       .baseline = "BM_Layout10kPlain",
                       .target = "value>=5",
                       .figure = "counter:glyphs/s",
                       .unit = "M glyphs/s",
                       .per = 1e6});
  Layout(state, true);
}
void BM_Layout10kPlain(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "the same text without markup",
                       .figure = "counter:glyphs/s",
                       .unit = "M glyphs/s",
                       .per = 1e6});
  Layout(state, false);
}

void BM_ParseMarkup10k(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "markup parse alone (`ParseRichText`)",
                       .figure = "counter:items_per_second",
                       .unit = "M characters/s",
                       .per = 1e6});
  const std::string text = MixedText(true);
  RichText rt;
  for (auto _ : state) {
    ParseRichText(text, true, rt);
    benchmark::DoNotOptimize(rt.chars.data());
  }
  state.SetItemsProcessed(state.iterations() * rt.chars.size());
}

}  // namespace

BENCHMARK(BM_Layout10kWithMarkup);
BENCHMARK(BM_Layout10kPlain);
BENCHMARK(BM_ParseMarkup10k);
BENCHMARK_MAIN();
