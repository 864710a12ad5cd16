// The text layout engine: lays a string (rich-text markup optional) out in a rectangle and
// yields glyph quads, line records and per-character cursor records.
//
// Quads: exactly one quad of four vertices (top-left, top-right, bottom-right, bottom-left)
// per visible character, in text order. Visible means every character of the string after
// markup is taken out, except the space U+0020, the line feed and the carriage return,
// which get none. So a quad tag is one visible character, and a tab, any other control
// character or other white space (U+3000 ...) is one too (a zero-size quad). Characters of
// lines cut off by vertical truncation get no quads; the quads of the kept lines are
// still the first visible characters in order, so quad i is visible character i.
//
// Units: output positions are rectangle units × scaleFactor (pixels of the target), y up,
// relative to the rectangle's pivot. Glyphs are rasterised at fontSize × scaleFactor.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/text/Font.h"
#include "engine/text/RichTextMarkup.h"

namespace engine::text {

enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
  std::shared_ptr<Font> font;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  float lineSpacing = 1;  // multiple of the line height from one baseline to the next
  bool richText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Vector2 generationExtents;  // the rectangle's size in rectangle units
  Vector2 pivot{0.5f, 0.5f};
  float scaleFactor = 1;
  Color color;
  // Characters the font lacks are taken from the default font when it has them, then from
  // the colour emoji font (drawn in its own colours); one no font has is a replacement box.
  bool fallbackToDefaultFont = true;
};

struct TextVertex {
  Vector3 position;
  Color color;
  Vector2 uv;  // in the glyph atlas, (0, 0) = its bottom-left corner (transparent)
};

// One per code point of the source string, plus one for the cursor after the end.
struct CharInfo {
  Vector2 cursorPos;    // x where the character starts, y at the top of its line
  float charWidth = 0;  // advance; 0 for markup and line breaks
  int line = -1;        // index into lines; -1 when its line was cut off
};

struct LineInfo {
  int startCharIdx = 0;  // code point index in the source of the line's first character
  int startQuadIdx = 0;  // index of the line's first visible character (its first quad)
  float height = 0;      // the line's height (before line spacing)
  float topY = 0;        // y of the line's top
};

class TextGenerator {
 public:
  // Lays `text` out; false (and nothing generated) without a font.
  bool Populate(std::string_view text, const TextGenerationSettings& settings);

  const std::vector<TextVertex>& verts() const { return verts_; }
  const std::vector<CharInfo>& characters() const { return chars_; }
  const std::vector<LineInfo>& lines() const { return lines_; }
  int vertexCount() const { return static_cast<int>(verts_.size()); }
  int characterCount() const { return static_cast<int>(chars_.size()); }
  int characterCountVisible() const { return static_cast<int>(verts_.size() / 4); }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  // Bounds of the laid-out lines (output units).
  Rect rectExtents() const { return extents_; }
  // The atlas layout the texture coordinates were made for (see GlyphAtlas::layoutEpoch).
  uint64_t atlasEpoch() const { return atlasEpoch_; }

  // Width of the widest line with no wrapping, and height with wrapping at the settings'
  // width and no truncation; output units (divide by scaleFactor for rectangle units).
  float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
  float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

 private:
  enum class Kind : uint8_t { Glyph, Quad, Blank, Space, Newline, Skip };
  struct Item {
    Glyph glyph;
    Font* font = nullptr;
    float advance = 0;
    float scale = 1;  // glyph pixels to output pixels (glyphs above the raster limit)
    float x = 0;      // pen position within the line
    float ascender = 0, descender = 0, lineHeight = 0;
    float quadWidth = 0, quadHeight = 0;
    uint32_t source = 0;
    uint32_t style = 0;
    int pixelSize = 0;
    Kind kind = Kind::Glyph;
    uint8_t fontStyle = 0;
    char32_t cp = 0;
  };
  struct Line {
    uint32_t begin = 0, end = 0;  // items [begin, end); a line feed ends the line it closes
    float width = 0;              // up to the end of its last visible character
    float ascender = 0, descender = 0, height = 0;
    float top = 0;  // from the top of the text block, downwards negative
  };
  void Measure(std::string_view text, const TextGenerationSettings& s);
  void BreakLines(const TextGenerationSettings& s, bool wrap);
  void PlaceLines(const TextGenerationSettings& s);
  void Emit(const TextGenerationSettings& s, bool truncate);
  float Kerning(const Item& prev, const Item& cur) const;

  RichText rich_;
  std::vector<Item> items_;
  std::vector<Line> layoutLines_;
  std::vector<TextVertex> verts_;
  std::vector<CharInfo> chars_;
  std::vector<LineInfo> lines_;
  Rect extents_;
  uint64_t atlasEpoch_ = 0;
  float baseAscender_ = 0, baseDescender_ = 0, baseLineHeight_ = 0;
};

}  // namespace engine::text
