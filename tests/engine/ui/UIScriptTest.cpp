// Scripts reach the interface types under their usual names.
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/RectMask2D.h"

using namespace engine;

namespace {

class UIScriptTest : public gstest::UITest {
 protected:
  void Ok(const char* code) {
    // The message is read only when the check fails, which is when there is an error to read.
    auto err = lua.Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  // One state for the whole test, so a global set by one Ok call is still there in the next.
  lua::LuaState lua;
};

TEST_F(UIScriptTest, ScriptsBuildAndPlaceWidgets) {
  // Anchors and pivot are at the lower-left corner, so the anchored position is the icon's corner
  // within the canvas. A fill of 2 must come back as 1.
  Ok(R"LUA(
    local root = GameObject.New("Canvas")
    local rt = root:AddComponent("RectTransform")
    assert(root.transform == rt)
    root:AddComponent("Canvas").sortingOrder = 4
    local go = GameObject.New("Icon")
    go:AddComponent("RectTransform")
    go.transform:SetParent(root.transform, false)
    local icon = go.transform
    icon.anchorMin = Vector2(0, 0)
    icon.anchorMax = Vector2(0, 0)
    icon.pivot = Vector2(0, 0)
    icon.sizeDelta = Vector2(40, 20)
    icon.anchoredPosition = Vector2(10, 5)
    assert(icon.rect.width == 40 and icon.rect.height == 20, "rect")
    local img = go:AddComponent("Image")
    img.color = Color(1, 0, 0, 0.5)
    img.raycastTarget = false
    img.type = Image.Type.Filled
    img.fillAmount = 2
    assert(img.fillAmount == 1, "clamped")
    local group = root:AddComponent("CanvasGroup")
    group.alpha = 0.25
    group.blocksRaycasts = false
    assert(not group.blocksRaycasts)
    ICON = go
  )LUA");
  Frames(1);
  GameObject* icon = GameObject::Find("Icon");
  ASSERT_NE(icon, nullptr);
  auto* img = icon->GetComponent<Image>();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->type(), Image::Type::Filled);
  EXPECT_FALSE(img->raycastTarget);
  Rect w = RT(img)->WorldRect();
  // The canvas has no scaler and its corner is the screen's origin, so position (10, 5) and size
  // 40 × 20 carry over unchanged.
  EXPECT_EQ(w, (Rect{10, 5, 40, 20}));
  // The many writes from the script came before the first frame and cost one build together.
  EXPECT_EQ(img->meshRebuildCount(), 1u);
}

// A script that writes a transform's local placement has the culling follow it.
TEST_F(UIScriptTest, ScriptWritesOfLocalPlacementAreCulledAgain) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* view = MakeImage(canvas->transform(), "view", 0, 0, 100, 100);
  view->gameObject()->AddComponent<RectMask2D>();
  Image* item = MakeImage(view->transform(), "item", 10, 10, 20, 20);
  Ok("ITEM = GameObject.Find('item').transform");
  Frames(1);
  ASSERT_FALSE(item->canvasRenderer().cull);
  struct Write {
    const char* code;
    bool culled;
  };
  // Each row starts from the state the row before left. At x = -25 the item spans -25 to -5 and is
  // hidden; three times as wide it reaches 35 and shows. At x = 110 it lies beyond the right edge,
  // and half a turn about its corner makes it span 90 to 110, so it shows again until the rotation
  // is undone.
  const Write writes[] = {
      {"ITEM.localPosition = Vector3(300, 300, 0)", true},
      {"ITEM.localPosition = Vector3(-25, 10, 0)", true},
      {"ITEM.localScale = Vector3(3, 1, 1)", false},  // now reaches into the view
      {"ITEM.localScale = Vector3(1, 1, 1)", true},
      {"ITEM.localPosition = Vector3(110, 10, 0)", true},
      {"ITEM.localEulerAngles = Vector3(0, 0, 180)", false},  // turned back into the view
      {"ITEM.localRotation = Quaternion(0, 0, 0, 1)", true},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.code);
    Ok(w.code);
    Frames(1);
    EXPECT_EQ(item->canvasRenderer().cull, w.culled);
  }
}

}  // namespace
