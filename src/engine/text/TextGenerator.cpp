/*
 * Lays out a string as textured quads, caret positions and line records. Populate runs four steps
 * in a fixed order: Measure parses the text and gives each item a font, a glyph and an advance;
 * BreakLines cuts the items into ranges; PlaceLines sets x within a line and the line's top; Emit
 * aligns the block in the rectangle and writes the results. The preferred-size queries stop after
 * PlaceLines. The steps hand data on through items_ and layoutLines_, so each relies on the one
 * before. Positions are in scaled pixels with y upwards.
 */
#include "engine/text/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/text/GlyphAtlas.h"

namespace engine::text {

namespace {

// Marks "no such item" for the indices below.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr float kFitSlack = 0.01f;  // rounding noise allowed when a line just fits

// Scripts whose lines may break between any two characters.
bool IsCjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation that must not start a line, and opening marks that must not end one.
bool NoBreakBefore(char32_t c) {
  static constexpr char32_t kSet[] = {
      U'，', U'。', U'、', U'！', U'？', U'；', U'：', U'）', U'」', U'』', U'】', U'》', U'〉',
      U'’',  U'”',  U'…',  U'·',  U'〕', U'］', U'｝', U'ー', U'々', U'ゝ', U'ヽ', U',',  U'.',
      U'!',  U'?',  U';',  U':',  U')',  U']',  U'}',  U'%',  U'～', U'．', U'％'};
  for (char32_t k : kSet)
    if (c == k) return true;
  return false;
}
bool NoBreakAfter(char32_t c) {
  static constexpr char32_t kSet[] = {U'（', U'「', U'『', U'【', U'《', U'〈', U'‘',
                                      U'“',  U'〔', U'［', U'｛', U'(',  U'[',  U'{'};
  for (char32_t k : kSet)
    if (c == k) return true;
  return false;
}

constexpr char32_t kReplacementBox = U'\u25A1';  // □

// The zero-width joiner and the variation selectors shape their neighbours; alone, as a
// layout of single code points draws them, they are nothing.
bool IsJoiner(char32_t c) { return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F); }

// The style values work as bits, 1 for bold and 2 for italic, so markup can add to the base style
// but not take from it.
FontStyle Combine(FontStyle base, bool bold, bool italic) {
  int v = static_cast<int>(base);
  if (bold) v |= 1;
  if (italic) v |= 2;
  return static_cast<FontStyle>(v);
}

}  // namespace

// Glyph indices mean something within one face only, so a pair from different fonts, sizes or
// styles gets no kerning. The value is asked for at the full pixel size, so callers do not
// multiply it by the item's scale.
float TextGenerator::Kerning(const Item& prev, const Item& cur) const {
  if (prev.kind != Kind::Glyph || cur.kind != Kind::Glyph || prev.font != cur.font ||
      prev.pixelSize != cur.pixelSize || prev.fontStyle != cur.fontStyle || !cur.font->hasKerning())
    return 0;
  return cur.font->GetKerning(prev.glyph.index, cur.glyph.index, cur.pixelSize);
}

// Fills items_ with one entry per laid-out character. The font must not be null; the callers check
// that first.
void TextGenerator::Measure(std::string_view text, const TextGenerationSettings& s) {
  ParseRichText(text, s.richText, rich_);
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  Font* font = s.font.get();
  std::shared_ptr<Font> fallback = s.fallbackToDefaultFont ? Font::Default() : nullptr;
  // When the text already uses the default font, asking it again for a missing glyph would gain
  // nothing.
  if (fallback.get() == font) fallback.reset();

  {
    const int px = static_cast<int>(std::lround(std::max(0, s.fontSize) * scale));
    const int raster = std::min(px, Font::kMaxRasterSize);
    FontMetrics m = font->GetMetrics(raster);
    // Brings metrics taken at the capped raster size back to the wanted one: 400 pixels is
    // rasterised at 256, and k is 1.5625.
    const float k = raster > 0 ? static_cast<float>(px) / raster : 0;
    baseAscender_ = m.ascender * k;
    baseDescender_ = m.descender * k;
    baseLineHeight_ = m.lineHeight * k;
  }

  // These values serve lines that have no item to measure.
  items_.resize(rich_.chars.size());
  // Most characters share the previous one's size and style: keep its metrics at hand.
  int lastPx = -1;
  FontStyle lastStyle = FontStyle::Normal;
  FontMetrics lastMetrics;
  float lastScale = 1;
  int lastRaster = 0;
  float spaceAdvance = 0;
  std::shared_ptr<Font> emoji;  // looked up at the first character no text font has
  bool emojiLooked = false;

  for (size_t i = 0; i < rich_.chars.size(); ++i) {
    const RichTextChar& rc = rich_.chars[i];
    const RichTextStyle& st = rich_.styles[rc.style];
    Item& it = items_[i];
    it = Item{};
    it.source = rc.source;
    it.style = rc.style;
    it.cp = rc.cp;
    const float size = st.size >= 0 ? st.size : static_cast<float>(s.fontSize);
    const int px = static_cast<int>(std::lround(std::max(0.0f, size) * scale));
    const FontStyle fs = Combine(s.fontStyle, st.bold, st.italic);
    if (px != lastPx || fs != lastStyle) {
      lastPx = px;
      lastStyle = fs;
      lastRaster = std::min(px, Font::kMaxRasterSize);
      lastScale = lastRaster > 0 ? static_cast<float>(px) / lastRaster : 0;
      lastMetrics = font->GetMetrics(lastRaster);
      spaceAdvance = lastRaster > 0 ? font->GetGlyph(U' ', lastRaster, fs).advance * lastScale : 0;
    }
    it.pixelSize = px;
    it.fontStyle = static_cast<uint8_t>(fs);
    it.scale = lastScale;
    it.ascender = lastMetrics.ascender * lastScale;
    it.descender = lastMetrics.descender * lastScale;
    it.lineHeight = lastMetrics.lineHeight * lastScale;
    it.font = font;

    const char32_t cp = rc.cp;
    if (cp == RichText::kQuad) {
      it.kind = Kind::Quad;
      // Taken from the exact size, not from the rounded pixel size glyphs use.
      it.quadHeight = size * scale;
      it.quadWidth = it.quadHeight * st.quadWidth;
      it.advance = it.quadWidth;
    } else if (cp == U'\n') {
      it.kind = Kind::Newline;
    } else if (cp == U'\r') {
      it.kind = Kind::Skip;
    } else if (cp == U' ') {
      it.kind = Kind::Space;
      it.advance = spaceAdvance;
    } else if (cp == U'\t') {
      it.kind = Kind::Blank;
      it.advance = spaceAdvance * 4;
    } else if (cp < 0x20 || cp == 0x7F || lastRaster <= 0 || IsJoiner(cp)) {
      // Blanks keep a zero advance here. A size that rounds to 0 must end in this branch, because
      // GetGlyph needs at least 1.
      it.kind = Kind::Blank;
    } else {
      it.kind = Kind::Glyph;
      // Stored by value, since the reference GetGlyph returns lasts only until the next call.
      it.glyph = font->GetGlyph(cp, lastRaster, fs);
      // Index 0 is the face's missing glyph.
      if (it.glyph.index == 0 && fallback && fallback->HasCharacter(cp)) {
        it.font = fallback.get();
        it.glyph = fallback->GetGlyph(cp, lastRaster, fs);
      }
      if (it.glyph.index == 0 && s.fallbackToDefaultFont) {
        // What players type that no text font has (emoji mostly): the colour emoji font,
        // else one replacement box from a font that has it, never a face's missing glyph.
        if (!emojiLooked) {
          emoji = Font::ColorEmoji();
          emojiLooked = true;
        }
        if (emoji && emoji->HasCharacter(cp)) {
          it.font = emoji.get();
          it.glyph = emoji->GetGlyph(cp, lastRaster, FontStyle::Normal);
        } else if (font->HasCharacter(kReplacementBox)) {
          it.glyph = font->GetGlyph(kReplacementBox, lastRaster, fs);
        } else if (fallback && fallback->HasCharacter(kReplacementBox)) {
          it.font = fallback.get();
          it.glyph = fallback->GetGlyph(kReplacementBox, lastRaster, fs);
        }
      }
      it.advance = it.glyph.advance * lastScale;
    }
  }
}

// Splits the items into lines, greedily. Without wrap only newlines split. With it, a line that
// gets too long goes back to the last break opportunity, or is cut before the current item when
// there is none.
void TextGenerator::BreakLines(const TextGenerationSettings& s, bool wrap) {
  layoutLines_.clear();
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  const float maxWidth = s.generationExtents.x * scale + kFitSlack;
  const uint32_t n = static_cast<uint32_t>(items_.size());
  uint32_t lineBegin = 0;
  uint32_t breakAt = kNone;  // where the next line would start if this one broke now
  float xAtBreak = 0;
  float x = 0;
  bool content = false;  // a visible character since lineBegin
  uint32_t prev = kNone;
  for (uint32_t i = 0; i < n; ++i) {
    Item& it = items_[i];
    switch (it.kind) {
      case Kind::Newline:
        // The newline belongs to the line it ends, so the next one starts after it.
        layoutLines_.push_back({lineBegin, i + 1});
        lineBegin = i + 1;
        x = 0;
        breakAt = kNone;
        content = false;
        prev = kNone;
        continue;
      // Carriage returns leave prev alone, so kerning reaches across them, here and in PlaceLines
      // alike.
      case Kind::Skip: continue;
      case Kind::Space:
        // Spaces skip the width check, so they may hang over the edge and do not start a new line
        // by themselves.
        x += it.advance;
        breakAt = i + 1;
        xAtBreak = x;
        prev = kNone;
        continue;
      default: break;
    }
    float kern = prev != kNone ? Kerning(items_[prev], it) : 0;
    if (prev != kNone) {
      const char32_t pc = items_[prev].cp;
      const bool cjkEdge =
          IsCjk(pc) || IsCjk(it.cp) || it.kind == Kind::Quad || items_[prev].kind == Kind::Quad;
      // Take 你好， where the comma does not fit: the break before 好 was noted, none is allowed
      // before the comma, so 好 moves down together with it.
      if (cjkEdge && !NoBreakBefore(it.cp) && !NoBreakAfter(pc)) {
        breakAt = i;
        xAtBreak = x;
      }
    }
    // Requiring content lets the first visible item stay even when it is too wide, so an overlong
    // item cannot produce empty lines without end.
    if (wrap && content && x + kern + it.advance > maxWidth) {
      if (breakAt != kNone && breakAt > lineBegin) {
        layoutLines_.push_back({lineBegin, breakAt});
        // What follows the break moves to the new line. With letters 10 wide, a space of 5 and a
        // limit of 50, the third b of "aa bbb" would reach 55; the break was noted at 25, so x
        // drops from 45 to 20 and the letter ends at 30.
        x -= xAtBreak;
        content = breakAt < i;
        // The item now starts the line and has no left neighbour to kern with.
        if (breakAt == i) kern = 0;
        lineBegin = breakAt;
        breakAt = kNone;
      }
      if (content && x + kern + it.advance > maxWidth) {
        // A word longer than the line: break inside it.
        layoutLines_.push_back({lineBegin, i});
        lineBegin = i;
        x = 0;
        kern = 0;
        breakAt = kNone;
      }
    }
    x += kern + it.advance;
    content = true;
    prev = i;
  }
  // Added even when the range is empty, so empty text has one line and a final newline is followed
  // by an empty one.
  layoutLines_.push_back({lineBegin, n});
}

// Sets each item's x from its line's start, and each line's top downwards from 0, so tops are zero
// or negative. Kerning must be applied as in BreakLines, or widths would differ from those the
// breaks were chosen by.
void TextGenerator::PlaceLines(const TextGenerationSettings& s) {
  float top = 0;
  for (size_t li = 0; li < layoutLines_.size(); ++li) {
    Line& line = layoutLines_[li];
    float x = 0;
    float asc = 0, desc = 0, height = 0;
    bool measured = false;
    uint32_t prev = kNone;
    for (uint32_t i = line.begin; i < line.end; ++i) {
      Item& it = items_[i];
      if (it.kind == Kind::Newline || it.kind == Kind::Skip) {
        it.x = x;
        continue;
      }
      if (prev != kNone) x += Kerning(items_[prev], it);
      it.x = x;
      x += it.advance;
      prev = it.kind == Kind::Space ? kNone : i;
      // Trailing spaces are left out of the width, so they do not shift centred or right-aligned
      // lines.
      if (it.kind != Kind::Space) line.width = x;
      float a = it.ascender, d = it.descender, h = it.lineHeight;
      if (it.kind == Kind::Quad) {
        // A quad stands on the descender line: with a descender of -4 and a height of 30 it
        // reaches 26 above the baseline.
        a = std::max(a, it.descender + it.quadHeight);
        h = std::max(h, a - d);
      }
      if (!measured) {
        asc = a, desc = d, height = h;
        measured = true;
      } else {
        asc = std::max(asc, a), desc = std::min(desc, d), height = std::max(height, h);
      }
    }
    if (!measured) {
      // An empty line still takes a line of the text's size (or of the style it is in).
      if (line.begin < items_.size() && line.begin < line.end) {
        const Item& it = items_[line.begin];
        asc = it.ascender, desc = it.descender, height = it.lineHeight;
      } else {
        asc = baseAscender_, desc = baseDescender_, height = baseLineHeight_;
      }
    }
    line.ascender = asc;
    line.descender = desc;
    // Mixed sizes can put the tallest ascender and the deepest descender on different items, so
    // their sum may exceed any single line height.
    line.height = std::max(height, asc - desc);
    line.top = top;
    // Spacing scales the step between lines, not the height of a line: two lines of 20 at spacing
    // 1.5 have tops 0 and -30 and cover 50 in all.
    top -= line.height * s.lineSpacing;
  }
}

// Turns the placed lines into output, relative to the rectangle's pivot.
void TextGenerator::Emit(const TextGenerationSettings& s, bool truncate) {
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  const float W = s.generationExtents.x * scale;
  const float H = s.generationExtents.y * scale;
  // Lines that fit the rectangle's height (all of them without truncation).
  size_t kept = layoutLines_.size();
  if (truncate) {
    kept = 0;
    // Keeps whole lines from the top and stops at the first that crosses the bottom edge.
    while (kept < layoutLines_.size() &&
           layoutLines_[kept].top - layoutLines_[kept].height >= -H - kFitSlack)
      ++kept;
  }
  float textHeight = 0;
  if (kept > 0) textHeight = -(layoutLines_[kept - 1].top - layoutLines_[kept - 1].height);

  const int anchor = std::clamp(static_cast<int>(s.textAnchor), 0, 8);
  // The anchor counts through a 3 × 3 grid row by row: 5 is column 2 and row 1, so right-aligned
  // and vertically centred.
  const int column = anchor % 3, row = anchor / 3;
  // The pivot is the origin: with a width of 200 and a pivot of 0.5 the left edge is at -100.
  const float left = -s.pivot.x * W;
  const float rectTop = (1 - s.pivot.y) * H;
  float offsetY = 0;
  // Rounded down so that centring adds no half pixel, which would blur the glyphs.
  if (row == 1) offsetY = std::floor((H - textHeight) / 2);
  if (row == 2) offsetY = H - textHeight;
  const float blockTop = rectTop - offsetY;

  GlyphAtlas& atlas = GlyphAtlas::Get();
  // Read after Measure, whose glyph requests may have resized the atlas; the coordinates below
  // must use the final size.
  atlasEpoch_ = atlas.layoutEpoch();
  const float invW = 1.0f / atlas.width(), invH = 1.0f / atlas.height();

  verts_.clear();
  lines_.clear();
  // Line -2 marks source characters not yet given a place, and -1 those on truncated lines. The
  // extra entry is the caret position after the last character.
  chars_.assign(rich_.sourceLength + 1, CharInfo{{0, 0}, 0, -2});
  verts_.reserve(items_.size() * 4);
  lines_.reserve(kept);
  float minX = std::numeric_limits<float>::max(), maxX = -minX;
  Vector2 endCursor{left, blockTop};
  int endLine = -1;
  int quads = 0;

  for (size_t li = 0; li < kept; ++li) {
    const Line& line = layoutLines_[li];
    float offsetX = 0;
    if (column == 1) offsetX = std::floor((W - line.width) / 2);
    if (column == 2) offsetX = W - line.width;
    const float originX = left + offsetX;
    const float lineTop = blockTop + line.top;
    const float baseline = lineTop - line.ascender;

    LineInfo info;
    // After a newline the line starts at the very next source character, even if that is a tag: in
    // "a\\n<b>b</b>" it is index 2, the "<", not the b at 5. A wrapped line starts at its first
    // laid-out item.
    if (li == 0) {
      info.startCharIdx = 0;
    } else if (layoutLines_[li - 1].end > 0 &&
               items_[layoutLines_[li - 1].end - 1].kind == Kind::Newline) {
      info.startCharIdx = static_cast<int>(items_[layoutLines_[li - 1].end - 1].source + 1);
    } else {
      info.startCharIdx = line.begin < items_.size() ? static_cast<int>(items_[line.begin].source)
                                                     : static_cast<int>(rich_.sourceLength);
    }
    info.startQuadIdx = quads;
    info.height = line.height;
    info.topY = lineTop;
    lines_.push_back(info);
    minX = std::min(minX, originX);
    maxX = std::max(maxX, originX + line.width);

    for (uint32_t i = line.begin; i < line.end; ++i) {
      const Item& it = items_[i];
      const RichTextStyle& st = rich_.styles[it.style];
      const float penX = originX + it.x;
      // Recorded before the items without a quad are skipped, so spaces and newlines have caret
      // positions too.
      chars_[it.source] = {
          {penX, lineTop}, it.kind == Kind::Newline ? 0 : it.advance, static_cast<int>(li)};
      endCursor = {penX + (it.kind == Kind::Newline ? 0 : it.advance), lineTop};
      endLine = static_cast<int>(li);
      if (it.kind == Kind::Newline) endCursor = {left, lineTop - line.height * s.lineSpacing};
      if (it.kind == Kind::Space || it.kind == Kind::Newline || it.kind == Kind::Skip) continue;

      Color c = s.color;
      // Tag alpha is multiplied by the text's alpha, so fading the text fades coloured parts with
      // it.
      if (st.hasColor) c = {st.color.r, st.color.g, st.color.b, st.color.a * s.color.a};
      if (it.kind == Kind::Glyph && it.glyph.color) c = {1, 1, 1, c.a};  // its own colours
      // Blanks and glyphs without a bitmap keep this empty quad, so they still count as one. Quad
      // placeholders get an area but keep coordinate (0, 0), which the atlas leaves transparent.
      float x0 = penX, x1 = penX, y0 = baseline, y1 = baseline;
      float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
      if (it.kind == Kind::Quad) {
        x1 = penX + it.quadWidth;
        y0 = baseline + it.descender;
        y1 = y0 + it.quadHeight;
      } else if (it.kind == Kind::Glyph && it.glyph.width > 0) {
        const Glyph& g = it.glyph;
        x0 = penX + g.left * it.scale;
        x1 = x0 + g.width * it.scale;
        y1 = baseline + g.top * it.scale;
        y0 = y1 - g.height * it.scale;
        u0 = g.atlasX * invW;
        u1 = (g.atlasX + g.width) * invW;
        // Atlas rows run top first; interface texture coordinates count from the bottom.
        v0 = 1 - g.atlasY * invH;
        v1 = 1 - (g.atlasY + g.height) * invH;
      }
      // Corners go top left, top right, bottom right, bottom left; quad number q starts at vertex
      // 4 × q, which startQuadIdx relies on.
      verts_.push_back({{x0, y1, 0}, c, {u0, v0}});
      verts_.push_back({{x1, y1, 0}, c, {u1, v0}});
      verts_.push_back({{x1, y0, 0}, c, {u1, v1}});
      verts_.push_back({{x0, y0, 0}, c, {u0, v1}});
      ++quads;
    }
  }
  if (kept == 0) endCursor = {left, blockTop};
  for (size_t li = kept; li < layoutLines_.size(); ++li)
    for (uint32_t i = layoutLines_[li].begin; i < layoutLines_[li].end; ++i)
      chars_[items_[i].source] = {endCursor, 0, -1};
  // Markup characters, and characters of cut lines, sit where the next laid-out one does.
  chars_[rich_.sourceLength] = {endCursor, 0, endLine};
  // Walks backwards carrying the nearest later position. In "<b>x</b>" entries 0 to 2 take the
  // place of x and 4 to 7 the end cursor, all with zero width.
  CharInfo carry = chars_[rich_.sourceLength];
  for (size_t i = rich_.sourceLength; i-- > 0;) {
    if (chars_[i].line == -2) {
      chars_[i] = {carry.cursorPos, 0, carry.line};
    } else {
      carry = chars_[i];
    }
  }
  if (kept == 0) {
    extents_ = {left, blockTop, 0, 0};
  } else {
    // The second value is the bottom edge, as y points upwards.
    extents_ = {minX, blockTop - textHeight, maxX - minX, textHeight};
  }
}

// Clears the old results first, so a call without a font returns false and leaves them empty.
bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& s) {
  verts_.clear();
  chars_.clear();
  lines_.clear();
  extents_ = {};
  if (!s.font) return false;
  GlyphAtlas& atlas = GlyphAtlas::Get();
  // Glyphs fetched before the atlas starts over are gone; measuring once more finds them
  // all in the fresh atlas (unless this one text needs more than the whole atlas).
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t reset = atlas.resetEpoch();
    Measure(text, s);
    if (atlas.resetEpoch() == reset) break;
  }
  BreakLines(s, s.horizontalOverflow == HorizontalWrapMode::Wrap);
  PlaceLines(s);
  Emit(s, s.verticalOverflow == VerticalWrapMode::Truncate);
  return true;
}

// Wrapping is off, so this is the width of the longest line between newlines. The working items
// and lines are overwritten, but the vertices and line records of the last Populate are kept.
float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& s) {
  if (!s.font) return 0;
  Measure(text, s);
  BreakLines(s, false);
  PlaceLines(s);
  float w = 0;
  for (const Line& l : layoutLines_) w = std::max(w, l.width);
  return w;
}

// Wraps at the width in the settings but ignores the rectangle's height, so lines that truncation
// would cut are counted.
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& s) {
  if (!s.font) return 0;
  Measure(text, s);
  BreakLines(s, s.horizontalOverflow == HorizontalWrapMode::Wrap);
  PlaceLines(s);
  if (layoutLines_.empty()) return 0;
  return -(layoutLines_.back().top - layoutLines_.back().height);
}

}  // namespace engine::text
