#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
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

// Screen points into rectangles: screen-space canvases are in screen pixels whatever camera is
// named; a rectangle outside them is seen through the camera.
TEST_F(UtilRectTest, PointsProjectedIntoARectanglesPlane) {
  Canvas* canvas = MakeCanvas("Canvas");
  Frames(1);  // the root canvas takes the screen's size
  RectTransform* panel = RT(MakeImage(canvas->transform(), "panel", 100, 100, 400, 300));
  RectTransform* dot = RT(MakeImage(panel, "dot", 10, 20, 4, 4));
  RectTransform* other = RT(MakeImage(canvas->transform(), "other", 300, 50, 10, 10));
  GameObject* camGo = GameObject::Create("camera");
  camGo->transform()->SetLocalPosition({0, 0, -10});
  Camera* cam = camGo->AddComponent<Camera>();
  cam->orthographicSize = 3;  // 800 x 600 pixels show 8 x 6 world units
  GameObject* freeGo = RectTransform::CreateUIObject("free", nullptr);
  auto* free = static_cast<RectTransform*>(freeGo->transform());
  free->SetLocalPosition({1, 1, 0});
  free->SetLocalScale({0.01f, 0.01f, 1});

  struct Case {
    const char* name;
    RectTransform* rect;
    Vector3 world;
    Camera *worldCamera, *uiCamera;
    Vector3 want;
  };
  const Case cases[] = {
      {"a screen point, no cameras", panel, {150, 130, 0}, nullptr, nullptr, {50, 30, 0}},
      {"the world's centre at the screen's", panel, {0, 0, 0}, cam, nullptr, {300, 200, 0}},
      {"a screen-space canvas ignores the ui camera", panel, {2, 1.5f, 5}, cam, cam, {500, 350, 0}},
      {"a rectangle outside canvases is seen by the camera",
       free,
       {2, 1.5f, 0},
       cam,
       cam,
       {100, 50, 0}},
      {"missing rectangle", nullptr, {1, 1, 1}, cam, cam, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vector3 got =
        UtilRect::CalWorldPositionToLocalRect(c.rect, c.world, c.worldCamera, c.uiCamera);
    EXPECT_NEAR(got.x, c.want.x, 1e-2) << c.name;
    EXPECT_NEAR(got.y, c.want.y, 1e-2) << c.name;
    EXPECT_EQ(got.z, 0) << c.name;
  }
  // Turned edge-on to the view, the plane is never met: the origin.
  free->SetLocalEulerAngles({0, 90, 0});
  EXPECT_EQ(UtilRect::CalWorldPositionToLocalRect(free, {2, 1.5f, 0}, cam, cam), Vector3{});

  // One rectangle's place in another's plane: dot sits at (110, 120) on the screen.
  Vector3 at = UtilRect::RectPositionToLocalRect(dot, other, cam, nullptr);
  EXPECT_NEAR(at.x, -190, 1e-2);
  EXPECT_NEAR(at.y, 70, 1e-2);
  EXPECT_EQ(UtilRect::RectPositionToLocalRect(nullptr, other, cam, cam), Vector3{});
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
    local free = GameObject.New("free")
    free:AddComponent("RectTransform")
    local p = Util.CalWorldPositionToLocalRect(free.transform, Vector3(3, 4, 5), nil, nil)
    assert(p == Vector3(3, 4, 0), tostring(p))
    free.transform.localPosition = Vector3(1, 1, 0)
    p = Util.RectPositionToLocalRect(free.transform, free.transform, nil, nil)
    assert(p == Vector3(0, 0, 0), tostring(p))
  )LUA",
                     "=rects");
  EXPECT_FALSE(err) << *err;
}

}  // namespace
