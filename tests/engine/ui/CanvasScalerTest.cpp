#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "UITestSupport.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

using Mode = CanvasScaler::ScreenMatchMode;

struct ScaleCase {
  Vector2 screen;
  Mode mode;
  float match;
  float expected;
};

TEST(CanvasScalerScale, ReferenceResolutionTable) {
  const float r2 = std::sqrt(2.0f);
  const ScaleCase cases[] = {
      // Same shape as the reference: every mode agrees.
      {{1600, 1200}, Mode::MatchWidthOrHeight, 0, 2},
      {{1600, 1200}, Mode::MatchWidthOrHeight, 1, 2},
      {{1600, 1200}, Mode::Expand, 0, 2},
      // Wider: width doubles, height stays.
      {{1600, 600}, Mode::MatchWidthOrHeight, 0, 2},
      {{1600, 600}, Mode::MatchWidthOrHeight, 0.5f, r2},
      {{1600, 600}, Mode::MatchWidthOrHeight, 1, 1},
      {{1600, 600}, Mode::Expand, 0, 1},
      {{1600, 600}, Mode::Shrink, 0, 2},
      // Taller: halving and doubling blend to 1 in log space (a linear blend would give 1.25).
      {{400, 1200}, Mode::MatchWidthOrHeight, 0, 0.5f},
      {{400, 1200}, Mode::MatchWidthOrHeight, 0.5f, 1},
      {{400, 1200}, Mode::MatchWidthOrHeight, 1, 2},
      {{400, 1200}, Mode::Expand, 0, 0.5f},
      {{400, 1200}, Mode::Shrink, 0, 2},
      // Weights outside 0..1 are held to the ends.
      {{400, 1200}, Mode::MatchWidthOrHeight, 3, 2},
  };
  CanvasScaler s;
  s.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  s.referenceResolution = {800, 600};
  for (const auto& c : cases) {
    s.screenMatchMode = c.mode;
    s.matchWidthOrHeight = c.match;
    EXPECT_NEAR(s.ComputeScale(c.screen), c.expected, 1e-5f)
        << c.screen.x << "x" << c.screen.y << " mode " << int(c.mode) << " match " << c.match;
  }
  s.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  s.scaleFactor = 1.5f;
  EXPECT_EQ(s.ComputeScale({400, 1200}), 1.5f);
}

class CanvasScalerTest : public gstest::UITest {};

TEST_F(CanvasScalerTest, RootCanvasCoversTheScreenInCanvasUnits) {
  Screen::SetSize(1600, 600);
  Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {800, 600};
  scaler->matchWidthOrHeight = 0.5f;
  Frames(1);
  float s = std::sqrt(2.0f);
  EXPECT_NEAR(canvas->scaleFactor(), s, 1e-5f);
  Rect r = RT(canvas)->rect();
  EXPECT_NEAR(r.width, 1600 / s, 1e-3f);
  EXPECT_NEAR(r.height, 600 / s, 1e-3f);
  // The canvas's corners are the screen's corners.
  Rect w = RT(canvas)->WorldRect();
  EXPECT_NEAR(w.xMin(), 0, 1e-3f);
  EXPECT_NEAR(w.yMin(), 0, 1e-3f);
  EXPECT_NEAR(w.xMax(), 1600, 1e-3f);
  EXPECT_NEAR(w.yMax(), 600, 1e-3f);

  // A screen change is followed on the next frame.
  Screen::SetSize(800, 600);
  Frames(1);
  EXPECT_NEAR(canvas->scaleFactor(), 1, 1e-5f);
  EXPECT_NEAR(RT(canvas)->rect().width, 800, 1e-3f);
}

// A scale change re-rasterises text whose rect keeps its size in canvas units, nested
// canvases included: glyphs grow in atlas pixels while the quads keep their size.
TEST_F(CanvasScalerTest, TextIsRasterisedAgainForANewScale) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->gameObject()->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {800, 600};
  Canvas* nested = MakeCanvas("Nested", canvas->transform());
  auto makeText = [](Transform* parent) {
    GameObject* go = RectTransform::CreateUIObject("Text", parent);
    static_cast<RectTransform*>(go->transform())->SetSizeDelta({300, 100});
    auto* t = go->AddComponent<Text>();
    t->SetFontSize(20);
    t->SetText("H");
    return t;
  };
  Text* texts[] = {makeText(canvas->transform()), makeText(nested->transform())};
  // The first glyph's height in atlas pixels and in canvas units.
  auto glyph = [](const Text* t) {
    const auto& v = t->mesh().vertices;
    EXPECT_EQ(v.size(), 4u);
    float y0 = 1e9f, y1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    for (const UIVertex& q : v) {
      y0 = std::min(y0, q.position.y), y1 = std::max(y1, q.position.y);
      v0 = std::min(v0, q.uv0.y), v1 = std::max(v1, q.uv0.y);
    }
    return Vector2{(v1 - v0) * float(text::GlyphAtlas::Get().texture()->height), y1 - y0};
  };
  Frames(1);
  ASSERT_FLOAT_EQ(canvas->scaleFactor(), 1);
  Vector2 before[2] = {glyph(texts[0]), glyph(texts[1])};

  Screen::SetSize(1600, 1200);  // the same canvas size, twice the pixels
  Frames(1);
  ASSERT_FLOAT_EQ(canvas->scaleFactor(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "root" : "nested");
    EXPECT_FLOAT_EQ(texts[i]->pixelsPerUnit(), 2);
    Vector2 after = glyph(texts[i]);
    EXPECT_NEAR(after.x, before[i].x * 2, 2.0f);
    EXPECT_NEAR(after.y, before[i].y, 1.0f);
  }
}

}  // namespace
