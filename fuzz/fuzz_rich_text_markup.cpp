// Rich text from scripts and content: the markup parser must take any bytes (bad UTF-8,
// broken or nested tags, huge numbers) without reading out of bounds, and its output must
// hold together: characters in source order, valid styles, one quad per visible character
// when laid out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/runtime/Log.h"
#include "engine/text/Font.h"
#include "engine/text/RichTextMarkup.h"
#include "engine/text/TextGenerator.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_rich_text_markup: %s\n", what);
    std::abort();
  }
}

void CheckParse(std::string_view input, bool markup) {
  engine::text::RichText rt;
  engine::text::ParseRichText(input, markup, rt);
  Check(!rt.styles.empty(), "no plain style");
  Check(rt.chars.size() <= rt.sourceLength, "more characters than the source has");
  if (!markup) Check(rt.chars.size() == rt.sourceLength, "plain text lost characters");
  uint32_t last = 0;
  for (size_t i = 0; i < rt.chars.size(); ++i) {
    const auto& c = rt.chars[i];
    Check(c.source < rt.sourceLength, "source index out of range");
    Check(i == 0 || c.source > last, "characters out of source order");
    Check(c.style < rt.styles.size(), "style index out of range");
    last = c.source;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    engine::Log::SetConsole(false);
    return true;
  }();
  (void)init;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckParse(input, true);
  CheckParse(input, false);

  static std::shared_ptr<engine::text::Font> font =
      engine::text::Font::FromFile("wqy-microhei", engine::text::Font::kSystemDefaultPath);
  if (font && size <= 4096) {
    engine::text::TextGenerationSettings s;
    s.font = font;
    s.fontSize = 16;
    s.generationExtents = {120, 1000};
    s.verticalOverflow = engine::text::VerticalWrapMode::Overflow;
    engine::text::TextGenerator g;
    g.Populate(input, s);
    engine::text::RichText rt;
    engine::text::ParseRichText(input, true, rt);
    size_t visible = 0;
    for (const auto& c : rt.chars) visible += c.cp != U' ' && c.cp != U'\n' && c.cp != U'\r';
    Check(static_cast<size_t>(g.characterCountVisible()) == visible, "quads != visible characters");
    Check(g.characters().size() == rt.sourceLength + 1, "character records != source + 1");
  }
  return 0;
}
