/*
 * Checks how fonts are found by name, loaded and turned into glyphs. Names are looked up in a
 * registry and a resources folder, with a default font behind them. Fonts come from bytes in
 * memory or from a file, and both routes must give the same result. Asking for a glyph draws it
 * into a shared atlas, so the later tests read the atlas texture to check pixels, growth and
 * positions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Resources.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextTestSupport.h"

using namespace engine;
using namespace engine::text;

namespace {

// Clears the font registry on both sides of each test, while the base fixture is set up, so a name
// registered by one test cannot answer a lookup in another.
class FontTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Font::ClearRegistry();
  }
  void TearDown() override {
    Font::ClearRegistry();
    EngineTest::TearDown();
  }
  // Returns an empty string when the file cannot be opened, so a caller that needs the bytes must
  // check for that.
  static std::string SystemFontBytes() {
    std::ifstream in(Font::kSystemDefaultPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(FontTest, FindsFontsByNameRegisteredFirstThenResourcesFonts) {
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Fonts");
  std::filesystem::copy_file(Font::kSystemDefaultPath, app.path() / "Fonts" / "Title.ttc");
  Resources::SetFolder(app.str());

  auto title = Font::Find("Title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->name(), "Title");
  EXPECT_EQ(Font::Find("Title"), title);  // loaded once
  EXPECT_FALSE(Font::Find("Body"));

  // The miss just above must not stick: once the name is registered, the same lookup succeeds.
  Font::Register("Body", SystemFontBytes());
  auto body = Font::Find("Body");
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->HasCharacter(U'中'));
}

TEST_F(FontTest, MissingNamesFallBackToTheDefaultWithOneWarning) {
  LogCapture cap;
  auto a = Font::Resolve("NoSuchFont");
  auto b = Font::Resolve("NoSuchFont");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, Font::Default());
  EXPECT_EQ(a->name(), Font::kDefaultName);
  EXPECT_EQ(cap.Count("Font \"NoSuchFont\" not found; using the default font"), 1u);
  EXPECT_EQ(Font::Resolve(""), a);
  EXPECT_EQ(cap.Lines().size(), 1u);
}

TEST_F(FontTest, UnreadableBytesAreAnErrorNotAFont) {
  LogCapture cap;
  EXPECT_FALSE(Font::FromBytes("junk", "not a font at all"));
  EXPECT_TRUE(cap.Contains("Font \"junk\" could not be read"));
  EXPECT_FALSE(Font::FromFile("gone", "/nonexistent/font.ttf"));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Font file \"/nonexistent/font.ttf\" could not be read"));
}

// A font file is read in pieces as the face asks for them; it must read the same face as the
// whole file in memory: the same glyphs, metrics, kerning and faces of a collection.
TEST_F(FontTest, AFontFileReadInPiecesMatchesTheSameBytesInMemory) {
  const std::string bytes = SystemFontBytes();
  ASSERT_FALSE(bytes.empty());
  for (int faceIndex : {0, 1}) {
    SCOPED_TRACE(faceIndex);
    auto file = Font::FromFile("file", Font::kSystemDefaultPath, faceIndex);
    auto memory = Font::FromBytes("memory", bytes, faceIndex);
    ASSERT_TRUE(file);
    ASSERT_TRUE(memory);
    EXPECT_EQ(file->hasKerning(), memory->hasKerning());
    struct Case {
      char32_t cp;
      int size;
      FontStyle style;
    };
    for (const Case& c : {Case{U'A', 16, FontStyle::Normal}, Case{U'中', 40, FontStyle::Normal},
                          Case{U'龍', 256, FontStyle::Bold}, Case{U'g', 24, FontStyle::Italic},
                          Case{U'\U0001F600', 20, FontStyle::Normal}}) {
      SCOPED_TRACE(static_cast<uint32_t>(c.cp));
      // Presence is compared, not required, so a character the font lacks is a valid case as long
      // as both fonts agree.
      EXPECT_EQ(file->HasCharacter(c.cp), memory->HasCharacter(c.cp));
      const Glyph a = file->GetGlyph(c.cp, c.size, c.style);
      const Glyph b = memory->GetGlyph(c.cp, c.size, c.style);
      EXPECT_EQ(a.index, b.index);
      EXPECT_EQ(a.advance, b.advance);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_EQ(a.left, b.left);
      EXPECT_EQ(a.top, b.top);
      const FontMetrics ma = file->GetMetrics(c.size), mb = memory->GetMetrics(c.size);
      EXPECT_EQ(ma.ascender, mb.ascender);
      EXPECT_EQ(ma.lineHeight, mb.lineHeight);
    }
    // Kerning takes glyph indices, not characters. The indices from the file font serve both calls
    // because the two fonts read the same face.
    const uint32_t left = file->GetGlyph(U'A', 30, FontStyle::Normal).index;
    const uint32_t right = file->GetGlyph(U'V', 30, FontStyle::Normal).index;
    EXPECT_EQ(file->GetKerning(left, right, 30), memory->GetKerning(left, right, 30));
  }
  // A face the collection does not hold, and a path that is no file, are errors.
  LogCapture cap;
  EXPECT_FALSE(Font::FromFile("beyond", Font::kSystemDefaultPath, 9));
  EXPECT_TRUE(cap.Contains("Font \"beyond\" could not be read (FreeType error"));
  gstest::TempDir dir;
  // Linux lets a folder be opened for reading and fails only when its content is read, so a
  // successful open is not enough to accept a path.
  EXPECT_FALSE(Font::FromFile("folder", dir.str()));
  EXPECT_TRUE(cap.Has(LogLevel::Error, "Font file \"" + dir.str() + "\" could not be read"));
}

TEST_F(FontTest, GlyphsAreCoverageInTheAtlasWithBoldAndItalicVariants) {
  auto font = gstest::TestFont();
  ASSERT_TRUE(font);
  const Glyph g = font->GetGlyph(U'I', 40, FontStyle::Normal);
  ASSERT_GT(g.width, 0);
  ASSERT_GT(g.height, 0);
  EXPECT_GT(g.top, 0);
  const Texture2D& t = *GlyphAtlas::Get().texture();
  int covered = 0;
  for (int y = g.atlasY; y < g.atlasY + g.height; ++y)
    for (int x = g.atlasX; x < g.atlasX + g.width; ++x) {
      const uint8_t* p = &t.pixels[(static_cast<size_t>(y) * t.width + x) * 4];
      // The AND of the three channels is 255 only if each is 255, so the colour is plain white and
      // the glyph's shape lies in alpha alone.
      EXPECT_EQ(p[0] & p[1] & p[2], 255);
      covered += p[3] > 128;
    }
  // A box of 6 by 30 has 180 texels, so at least 46 of them must be more than half covered.
  EXPECT_GT(covered, g.width * g.height / 4);
  // The bottom-left texel stays clear for blank quads.
  EXPECT_EQ(t.pixels[(static_cast<size_t>(t.height - 1) * t.width) * 4 + 3], 0);

  const Glyph bold = font->GetGlyph(U'I', 40, FontStyle::Bold);
  const Glyph italic = font->GetGlyph(U'I', 40, FontStyle::Italic);
  EXPECT_GT(bold.advance, g.advance);
  EXPECT_GT(bold.width, g.width);
  EXPECT_EQ(italic.advance, g.advance);
  EXPECT_GT(italic.width, g.width);  // the shear leans the stem over more columns
  const FontMetrics m = font->GetMetrics(40);
  EXPECT_GT(m.ascender, 0);
  EXPECT_LT(m.descender, 0);
  // The descender is negative, so subtracting it adds the part below the baseline: 38 - (-9) = 47.
  EXPECT_GE(m.lineHeight, m.ascender - m.descender);
}

TEST_F(FontTest, AtlasGrowsKeepingItsGlyphsAndTellsListeners) {
  GlyphAtlas& atlas = GlyphAtlas::Get();
  atlas.Reset();
  auto font = gstest::TestFont();
  ASSERT_TRUE(font);
  int told = 0;
  int id = atlas.AddChangeListener([&] { ++told; });
  const Glyph first = font->GetGlyph(U'中', 200, FontStyle::Normal);
  const Texture2D& t = *atlas.texture();
  // Copies a glyph row out, because growth may replace the pixel storage. The width is read at
  // each call, so the offset follows a wider atlas: at width 1024, row 5 of a glyph at (10, 20)
  // starts at byte (25 * 1024 + 10) * 4 = 102440.
  auto rowOf = [&](const Glyph& g, int y) {
    const size_t at = (static_cast<size_t>(g.atlasY + y) * t.width + g.atlasX) * 4;
    return std::vector<uint8_t>(t.pixels.begin() + at, t.pixels.begin() + at + g.width * 4);
  };
  const auto before = rowOf(first, first.height / 2);
  const uint64_t epoch = atlas.layoutEpoch();
  const uint64_t revision = t.revision();
  const std::u32string many = U"一二三四五六七八九十百千万亿";
  for (char32_t c : many) font->GetGlyph(c, 200, FontStyle::Normal);
  // Texture coordinates are fractions of the atlas size, so growth makes old ones wrong even
  // though glyphs stay put: texel 100 is at 0.195 of 512 but 0.098 of 1024. The epoch must rise to
  // show this.
  EXPECT_GT(atlas.layoutEpoch(), epoch);
  EXPECT_GE(told, 1);
  EXPECT_GT(atlas.width() * atlas.height(), GlyphAtlas::kInitialSize * GlyphAtlas::kInitialSize);
  EXPECT_EQ(t.pixels.size(), static_cast<size_t>(t.width) * t.height * 4);
  EXPECT_GT(t.revision(), revision);
  // Same place, same pixels after the growth.
  const Glyph again = font->GetGlyph(U'中', 200, FontStyle::Normal);
  // Glyph values already handed out carry these coordinates, so moving a glyph would leave them
  // pointing at other pixels.
  EXPECT_EQ(again.atlasX, first.atlasX);
  EXPECT_EQ(again.atlasY, first.atlasY);
  EXPECT_EQ(rowOf(again, again.height / 2), before);
  // The listener refers to a local variable, so it must be removed before the test returns.
  atlas.RemoveChangeListener(id);
}

}  // namespace
