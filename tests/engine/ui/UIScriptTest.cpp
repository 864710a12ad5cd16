// Scripts reach the interface types under their usual names.
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/lua/LuaState.h"

using namespace engine;

namespace {

class UIScriptTest : public gstest::UITest {
 protected:
  void Ok(const char* code) {
    auto err = lua.Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  lua::LuaState lua;
};

TEST_F(UIScriptTest, ScriptsBuildAndPlaceWidgets) {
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
  EXPECT_EQ(w, (Rect{10, 5, 40, 20}));
  EXPECT_EQ(img->meshRebuildCount(), 1u);
}

}  // namespace
