#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/ui/RectMask2D.h"

using namespace engine;

namespace {

class RectMask2DTest : public gstest::UITest {};

TEST_F(RectMask2DTest, GraphicsRegisterWithTheNearestMaskAndFollowChanges) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* outerImg = MakeImage(canvas->transform(), "outer", 0, 0, 100, 100);
  auto* outer = outerImg->gameObject()->AddComponent<RectMask2D>();
  Image* innerImg = MakeImage(outerImg->transform(), "inner", 50, 50, 100, 100);
  auto* inner = innerImg->gameObject()->AddComponent<RectMask2D>();
  Image* item = MakeImage(innerImg->transform(), "item", 0, 0, 10, 10);

  EXPECT_EQ(item->parentRectMask(), inner);
  Frames(1);
  // Nested masks clip to their intersection.
  EXPECT_TRUE(item->clipRectValid());
  EXPECT_EQ(item->clipRect(), (Rect{50, 50, 50, 50}));

  item->transform()->SetParent(outerImg->transform(), false);
  EXPECT_EQ(item->parentRectMask(), outer);
  EXPECT_FALSE(inner->IsRegistered(item));
  Frames(1);
  EXPECT_EQ(item->clipRect(), (Rect{0, 0, 100, 100}));

  item->transform()->SetParent(innerImg->transform(), false);
  inner->SetEnabled(false);
  EXPECT_EQ(item->parentRectMask(), outer);
  inner->SetEnabled(true);
  EXPECT_EQ(item->parentRectMask(), inner);

  item->SetMaskable(false);
  EXPECT_EQ(item->parentRectMask(), nullptr);
  EXPECT_FALSE(inner->IsRegistered(item));
  item->SetMaskable(true);
  item->gameObject()->SetActive(false);
  EXPECT_EQ(item->parentRectMask(), nullptr);
  EXPECT_EQ(inner->clippableCount(), 1u);  // its own image only
}

TEST_F(RectMask2DTest, PaddingShrinksTheClipInScreenPixels) {
  Canvas* canvas = MakeCanvas("Canvas");
  canvas->SetScaleFactor(2);
  Image* view = MakeImage(canvas->transform(), "view", 10, 10, 100, 50);
  auto* mask = view->gameObject()->AddComponent<RectMask2D>();
  mask->SetPadding({5, 0, 5, 10});  // left, bottom, right, top in canvas units
  bool valid = false;
  Rect r = mask->canvasRect(&valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(r, (Rect{30, 20, 180, 80}));
  mask->SetPadding({60, 0, 60, 0});
  mask->canvasRect(&valid);
  EXPECT_FALSE(valid);
}

}  // namespace
