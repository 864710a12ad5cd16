/*
 * Builds text widgets on a canvas, runs frames and checks the meshes that come out: how many
 * quads, where they lie, their colour and how often they were rebuilt. A changed widget gets its
 * new mesh when Frames runs, so each test sets values first, runs a frame and only then reads the
 * mesh or the counters. The glyph atlas is reached through one global accessor, so the growth test
 * compares its epoch with a value read beforehand instead of a fixed number.
 */
#include <gtest/gtest.h>

#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/runtime/Log.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITestSupport.h"

using namespace engine;

namespace {

class TextComponentTest : public gstest::UITest {
 protected:
  // The base set-up comes first because it fixes the screen at 800 by 600 before the canvas is
  // made.
  void SetUp() override {
    UITest::SetUp();
    canvas_ = MakeCanvas("Canvas");
  }
  Text* MakeText(const std::string& s, float w = 300, float h = 100) {
    GameObject* go = RectTransform::CreateUIObject("Text", canvas_->transform());
    static_cast<RectTransform*>(go->transform())->SetSizeDelta({w, h});
    auto* t = go->AddComponent<Text>();
    t->SetFontSize(20);
    t->SetText(s);
    return t;
  }
  Canvas* canvas_ = nullptr;
};

TEST_F(TextComponentTest, BuildsOneQuadPerVisibleCharacterInCanvasUnits) {
  // Four characters are visible: a, b and the two ideographs. The space and the colour tags give
  // no quad, so 4 × 4 = 16 vertices and 4 × 6 = 24 indices are expected, and vertex 12 opens the
  // fourth, red quad.
  Text* t = MakeText("ab 中<color=red>文</color>");
  Frames(1);
  EXPECT_EQ(t->mainTexture(), text::GlyphAtlas::Get().texture());
  EXPECT_EQ(t->cachedTextGenerator().characterCountVisible(), 4);
  ASSERT_EQ(t->mesh().vertices.size(), 16u);
  EXPECT_EQ(t->mesh().indices.size(), 24u);
  const Rect r = RT(t)->rect();
  for (const UIVertex& v : t->mesh().vertices) {
    EXPECT_GE(v.position.x, r.xMin());
    EXPECT_LE(v.position.x, r.xMax());
    EXPECT_LE(v.position.y, r.yMax());
  }
  EXPECT_EQ(t->mesh().vertices[12].color, (Color{1, 0, 0, 1}));

  // At twice the canvas scale the glyphs are rasterised twice as large and the quads keep
  // their size in canvas units.
  const float width1 = t->mesh().vertices[1].position.x - t->mesh().vertices[0].position.x;
  canvas_->SetScaleFactor(2);
  // Marking the mesh dirty makes the next frame build it again, so width2 is measured on a new
  // mesh and not on the old one.
  t->SetVerticesDirty();
  Frames(1);
  const float width2 = t->mesh().vertices[1].position.x - t->mesh().vertices[0].position.x;
  EXPECT_NEAR(width2, width1, 1.0f);
  EXPECT_FLOAT_EQ(t->pixelsPerUnit(), 2);
}

TEST_F(TextComponentTest, ChangingTheTextRebuildsOnlyItsOwnMesh) {
  Text* a = MakeText("first");
  Text* b = MakeText("second");
  Image* img = MakeImage(canvas_->transform(), "img", 0, 0, 10, 10);
  Frames(1);
  const uint64_t a0 = a->meshRebuildCount(), b0 = b->meshRebuildCount(),
                 i0 = img->meshRebuildCount();
  a->SetText("changed");
  Frames(1);
  EXPECT_EQ(a->meshRebuildCount(), a0 + 1);
  EXPECT_EQ(b->meshRebuildCount(), b0);
  EXPECT_EQ(img->meshRebuildCount(), i0);
  // Setting the text it already holds must not dirty the widget, even over two frames.
  a->SetText("changed");
  Frames(2);
  EXPECT_EQ(a->meshRebuildCount(), a0 + 1);
}

TEST_F(TextComponentTest, LayoutsSetTheTextFieldsAndAMissingFontFallsBack) {
  const char* json = R"({"name": "Label", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 50]},
      {"type": "Text", "text": "你好", "font": "NoSuchFace", "fontSize": 24,
       "fontStyle": "Bold", "alignment": "MiddleCenter", "lineSpacing": 1.5,
       "supportRichText": false, "horizontalOverflow": "Overflow",
       "verticalOverflow": "Overflow", "color": "#00FF00FF"}]})";
  // Opened before the load so that the font warning is caught whether it comes while loading or at
  // the first build.
  LogCapture cap;
  auto built = Layout::Load(json, "label.json", canvas_->transform());
  ASSERT_TRUE(built.ok()) << built.error();
  auto* t = built.value()[0]->GetComponent<Text>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "你好");
  EXPECT_EQ(t->font(), "NoSuchFace");
  EXPECT_EQ(t->fontSize(), 24);
  EXPECT_EQ(t->fontStyle(), text::FontStyle::Bold);
  EXPECT_EQ(t->alignment(), text::TextAnchor::MiddleCenter);
  EXPECT_FLOAT_EQ(t->lineSpacing(), 1.5f);
  EXPECT_FALSE(t->supportRichText());
  EXPECT_EQ(t->horizontalOverflow(), text::HorizontalWrapMode::Overflow);
  EXPECT_EQ(t->verticalOverflow(), text::VerticalWrapMode::Overflow);
  Frames(1);
  // Two characters still give two quads of four vertices, so the default font really draws in
  // place of the missing one.
  EXPECT_EQ(t->mesh().vertices.size(), 8u);
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "Font \"NoSuchFace\" not found; using the default font"));
  EXPECT_GT(t->preferredWidth(), 40);
  EXPECT_GT(t->preferredHeight(), 20);
}

TEST_F(TextComponentTest, AtlasGrowthRebuildsTextsThatHoldGlyphQuads) {
  Text* t = MakeText("abc");
  Frames(1);
  const uint64_t before = t->meshRebuildCount();
  // Large glyphs fill the atlas until it grows.
  auto font = t->fontAsset();
  ASSERT_TRUE(font);
  const uint64_t epoch = text::GlyphAtlas::Get().layoutEpoch();
  // Stops as soon as the epoch moves; the upper bound limits it to 256 glyphs, and the assertion
  // after the loop tells if that was not enough. The text itself is never touched, so its one
  // extra rebuild can only come from the atlas.
  for (char32_t c = 0x4E00; text::GlyphAtlas::Get().layoutEpoch() == epoch && c < 0x4F00; ++c)
    font->GetGlyph(c, 250, text::FontStyle::Normal);
  ASSERT_NE(text::GlyphAtlas::Get().layoutEpoch(), epoch);
  Frames(1);
  EXPECT_EQ(t->meshRebuildCount(), before + 1);
  EXPECT_EQ(t->cachedTextGenerator().atlasEpoch(), text::GlyphAtlas::Get().layoutEpoch());
}

}  // namespace
