#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "engine/ui/UITestSupport.h"
#include "shell/util/UtilRect.h"

using namespace engine;
using LuaFramework::UtilRect;

namespace {

class UtilRectTest : public gstest::UITest {};

TEST_F(UtilRectTest, BoxesInARootsSpaceAndWhetherTheyMeet) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* root = MakeImage(canvas->transform(), "root", 100, 100, 400, 300);
  Image* a = MakeImage(root->transform(), "a", 0, 0, 50, 50);
  Image* edge = MakeImage(root->transform(), "edge", 50, 0, 50, 50);     // shares a's right edge
  Image* apart = MakeImage(root->transform(), "apart", 51, 60, 10, 10);  // clear of a
  RectTransform* rootRt = RT(root);
  // The root's rect has its pivot (the lower-left corner) at its origin.
  EXPECT_EQ(UtilRect::CalculateRelativeRect(rootRt, RT(a)), (Rect{0, 0, 50, 50}));
  // Scaled and rotated by a quarter turn, the box is the one around its corners.
  RT(apart)->SetLocalScale({2, 1, 1});
  RT(apart)->SetLocalEulerAngles({0, 0, 90});
  Rect turned = UtilRect::CalculateRelativeRect(rootRt, RT(apart));
  EXPECT_NEAR(turned.width, 10, 1e-3);
  EXPECT_NEAR(turned.height, 20, 1e-3);

  struct Case {
    Transform *t1, *t2;
    bool meet;
  };
  for (Case c : std::vector<Case>{{RT(a), RT(a), true},
                                  {RT(a), RT(edge), true},
                                  {RT(a), RT(apart), false},
                                  {RT(a), rootRt, true}})
    EXPECT_EQ(UtilRect::UIIntersect(rootRt, c.t1, c.t2), c.meet)
        << c.t1->GetName() << " " << c.t2->GetName();

  // Not an interface rectangle: the empty box at the origin.
  GameObject* plain = GameObject::Create("plain");
  plain->transform()->SetLocalPosition({30, 30, 0});
  EXPECT_EQ(UtilRect::CalculateRelativeRect(rootRt, plain->transform()), Rect{});
  EXPECT_EQ(UtilRect::CalculateRelativeRect(rootRt, nullptr), Rect{});
}

TEST_F(UtilRectTest, TheNearestComponentAtOrAboveATransform) {
  Canvas* outer = MakeCanvas("outer");
  Canvas* inner = MakeCanvas("inner", outer->transform());
  Image* leaf = MakeImage(inner->transform(), "leaf", 0, 0, 10, 10);
  EXPECT_EQ(UtilRect::GetRootCanvas(leaf->transform()), inner);
  EXPECT_EQ(UtilRect::GetRootCanvas(inner->transform()), inner);  // its own comes first
  Object::Destroy(inner);                                         // on its way out: the next one up
  EXPECT_EQ(UtilRect::GetRootCanvas(leaf->transform()), outer);
  EXPECT_EQ(UtilRect::GetRootCanvas(GameObject::Create("alone")->transform()), nullptr);
  EXPECT_EQ(UtilRect::GetRootCanvas(nullptr), nullptr);
  EXPECT_EQ(UtilRect::GetRootComponent<Image>(leaf->transform()), leaf);
}

TEST_F(UtilRectTest, ScriptsReachTheRectangleHelpers) {
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    local Util = LuaFramework.Util
    local canvas = GameObject.New("Canvas")
    canvas:AddComponent("RectTransform")
    local c = canvas:AddComponent("Canvas")
    local child = GameObject.New("child")
    local rt = child:AddComponent("RectTransform")
    child.transform:SetParent(canvas.transform, false)
    rt.sizeDelta = Vector2(40, 20)
    local r = Util.CalculateRelativeRect(canvas.transform, child.transform)
    assert(r.width == 40 and r.height == 20, tostring(r))
    assert(Util.UIIntersect(canvas.transform, child.transform, child.transform))
    assert(Util.GetRootCanvas(child.transform) == c)
  )LUA",
                     "=rects");
  EXPECT_FALSE(err) << *err;
}

}  // namespace
