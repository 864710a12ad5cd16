// Fonts and helpers shared by the text engine tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "engine/text/Utf8.h"

namespace gstest {

// The CJK-capable system font the project installs (fonts-wqy-microhei).
inline std::shared_ptr<engine::text::Font> TestFont() {
  static std::shared_ptr<engine::text::Font> font =
      engine::text::Font::FromFile("wqy-microhei", engine::text::Font::kSystemDefaultPath);
  return font;
}

inline engine::text::TextGenerationSettings Settings(float width, float height, int fontSize = 20) {
  engine::text::TextGenerationSettings s;
  s.font = TestFont();
  s.fontSize = fontSize;
  s.generationExtents = {width, height};
  s.pivot = {0, 1};  // the rectangle's top-left corner is the origin
  return s;
}

inline std::vector<int> LineStarts(const engine::text::TextGenerator& g) {
  std::vector<int> v;
  for (const auto& l : g.lines()) v.push_back(l.startCharIdx);
  return v;
}

// Width of a string laid out on one line, in output units.
inline float WidthOf(const std::string& text, int fontSize = 20) {
  engine::text::TextGenerator g;
  return g.GetPreferredWidth(text, Settings(0, 0, fontSize));
}

}  // namespace gstest
