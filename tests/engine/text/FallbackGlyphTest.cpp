// Characters no text font has: colour emoji from the emoji font, in their own colours and
// sized to the text; anything else one replacement box; joiners and variation selectors
// blank. Never the face's missing-glyph shape.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextGenerator.h"
#include "engine/text/TextTestSupport.h"

using namespace engine::text;

namespace {

bool EmojiFontInstalled() { return std::filesystem::exists(Font::kSystemEmojiPath); }

// The atlas texel under the middle of quad q.
const uint8_t* MiddleTexel(const TextGenerator& g, int q) {
  const auto& v = g.verts();
  const float u = (v[size_t(4 * q)].uv.x + v[size_t(4 * q + 2)].uv.x) / 2;
  const float t = (v[size_t(4 * q)].uv.y + v[size_t(4 * q + 2)].uv.y) / 2;
  const engine::Texture2D& tex = *GlyphAtlas::Get().texture();
  const int x = int(u * float(tex.width));
  const int y = int((1 - t) * float(tex.height));  // rows run top first
  return &tex.pixels[(size_t(y) * size_t(tex.width) + size_t(x)) * 4];
}

TEST(FallbackGlyphs, EmojiDrawInTheirOwnColoursAtTheTextSize) {
  GS_NEED(EmojiFontInstalled(), std::string("the colour emoji font (fonts-noto-color-emoji)"));
  ASSERT_TRUE(gstest::TestFont());
  TextGenerationSettings s = gstest::Settings(1000, 200, 24);
  s.color = {1, 0, 0, 0.5f};
  TextGenerator g;
  ASSERT_TRUE(g.Populate("a\U0001F600b", s));  // 😀
  ASSERT_EQ(g.characterCountVisible(), 3);
  const auto& v = g.verts();
  EXPECT_EQ(v[4].color, (engine::Color{1, 1, 1, 0.5f}));  // not tinted; the text's alpha
  EXPECT_EQ(v[0].color, s.color);
  const float w = v[5].position.x - v[4].position.x, h = v[4].position.y - v[7].position.y;
  EXPECT_GT(w, 16);
  EXPECT_LE(w, 30);
  EXPECT_GT(h, 16);
  EXPECT_LE(h, 30);
  const uint8_t* face = MiddleTexel(g, 1);
  EXPECT_GT(face[3], 200);                                           // opaque in the middle
  EXPECT_FALSE(face[0] == 255 && face[1] == 255 && face[2] == 255);  // coloured, not white
}

TEST(FallbackGlyphs, UnknownCharactersAreOneBoxAndJoinersAreBlank) {
  ASSERT_TRUE(gstest::TestFont());
  TextGenerationSettings s = gstest::Settings(1000, 200, 24);
  TextGenerator box, unknown;
  ASSERT_TRUE(box.Populate("\u25A1", s));
  ASSERT_TRUE(unknown.Populate("\U0010FFFD", s));  // a private-use character no font has
  ASSERT_EQ(unknown.characterCountVisible(), 1);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(unknown.verts()[i].uv, box.verts()[i].uv) << i;
  EXPECT_GT(unknown.verts()[1].position.x, unknown.verts()[0].position.x);

  TextGenerator joined;
  ASSERT_TRUE(joined.Populate("x\u200D\uFE0Fy", s));
  ASSERT_EQ(joined.characterCountVisible(), 4);
  for (int q : {1, 2}) {
    EXPECT_EQ(joined.verts()[size_t(4 * q)].position, joined.verts()[size_t(4 * q + 2)].position)
        << "quad " << q << " has a size";
  }
}

}  // namespace
