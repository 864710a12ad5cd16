/*
 * Loads a nested interface from JSON and follows it from the parsed fields through scaling and
 * placement to the vertices of the drawn frame. The frame run after loading is what applies the
 * scaler, so the rects and the draw list are read only after it.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/object/Layout.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"

using namespace engine;

namespace {

class UILayoutTest : public gstest::UITest {};

TEST_F(UILayoutTest, LoadsACanvasWithScalerGroupAndImages) {
  const char* json = R"({"objects": [{"name": "UIRoot", "components": [
      {"type": "RectTransform"},
      {"type": "Canvas", "sortingOrder": 3, "renderMode": "ScreenSpaceOverlay"},
      {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize",
       "referenceResolution": [400, 300], "matchWidthOrHeight": 1},
      {"type": "GraphicRaycaster"}],
    "children": [{"name": "Panel", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "CanvasGroup", "alpha": 0.5, "interactable": false},
        {"type": "Image", "color": "#FF000080", "imageType": "Filled", "fillMethod": "Horizontal",
         "fillAmount": 0.25, "raycastTarget": false}],
      "children": [{"name": "Icon", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
         "sizeDelta": [20, 10]},
        {"type": "Image", "maskable": false}]}]}]}]})";
  LogCapture cap;
  auto built = Layout::Load(json, "ui.json");
  // Checked before the load result, so that a warning shows up even when the load itself fails.
  EXPECT_TRUE(cap.Lines().empty());  // every key known
  ASSERT_TRUE(built.ok()) << built.error();
  Frames(1);
  GameObject* root = built.value()[0];
  auto* canvas = root->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortingOrder(), 3);
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2);  // 600 / 300, following the height
  auto* panel = root->transform()->Find("Panel")->gameObject();
  auto* image = panel->GetComponent<Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type(), Image::Type::Filled);
  EXPECT_EQ(image->fillMethod(), Image::FillMethod::Horizontal);
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
  EXPECT_FALSE(image->raycastTarget);
  // The hex alpha 80 is 128 of 255, about 0.502, hence the small tolerance instead of 0.5.
  EXPECT_NEAR(image->color().a, 128 / 255.0f, 1e-3f);
  EXPECT_FALSE(panel->GetComponent<CanvasGroup>()->interactable());
  // The panel fills the canvas: 400 × 300 canvas units on an 800 × 600 screen.
  EXPECT_EQ(static_cast<RectTransform*>(panel->transform())->rect(), (Rect{-200, -150, 400, 300}));
  auto* icon = static_cast<RectTransform*>(panel->transform()->Find("Icon"));
  // The icon is centred at (400, 300) on the screen. Its 20 × 10 units become 40 × 20 pixels at
  // scale 2, so its lower-left corner lies at (400 - 20, 300 - 10) = (380, 290).
  Rect w = icon->WorldRect();
  EXPECT_NEAR(w.xMin(), 380, 1e-3f);
  EXPECT_NEAR(w.width, 40, 1e-3f);
  EXPECT_NEAR(w.yMin(), 290, 1e-3f);
  EXPECT_FALSE(icon->gameObject()->GetComponent<Image>()->maskable());
  // Without a sprite an image is a plain quad in its colour, drawn in the group's alpha; a
  // filled one still covers only its fill.
  render::DrawList l;
  render::BuildFrame(l, 800, 600);
  // Both images fit in one draw command: two quads, eight vertices, with the parent's quad first
  // because the panel is drawn beneath its child.
  ASSERT_EQ(l.commands.size(), 1u);
  EXPECT_EQ(l.vertices.size(), 8u);
  EXPECT_EQ(l.vertices[0].color, render::PackColor(1, 0, 0, 128 / 255.0f * 0.5f));
  float maxX = 0;
  // The first four vertices are the panel's. Its full width is 800 pixels and a quarter is filled
  // from the left, so its right edge must stop at 200.
  for (int i = 0; i < 4; ++i) maxX = std::max(maxX, l.vertices[i].x);
  EXPECT_NEAR(maxX, 800 * 0.25f, 1e-3f);
}

}  // namespace
