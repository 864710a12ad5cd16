// A polygon hit area: pointer handlers on its object hear only points inside the polygon
// (edges included), turned with the object, and it draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics2d/Collider2D.h"
#include "engine/ui/widgets/WidgetTestSupport.h"
#include "shell/ui/depth/UIPolygon.h"

using namespace engine;

namespace {

class UIPolygonTest : public wtest::WidgetTest {
 protected:
  // A 200×200 rectangle whose lower-left corner (its pivot) is at (x, y), with the triangle
  // over its lower-left half as its hit shape.
  UIPolygon* Make(float x, float y, float degrees) {
    GameObject* go = RectTransform::CreateUIObject("Poly", canvas->transform());
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({200, 200});
    rt->SetAnchoredPosition({x, y});
    rt->SetLocalRotation(Quaternion::Euler({0, 0, degrees}));
    go->AddComponent<PolygonCollider2D>()->SetPoints({{0, 0}, {200, 0}, {0, 200}});
    go->AddComponent<evtest::PressRecorder>();
    return go->AddComponent<UIPolygon>();
  }
};

TEST_F(UIPolygonTest, OnlyPointsInsideThePolygonReachTheHandlers) {
  struct Case {
    const char* name;
    float degrees;
    Vector2 tap;
    bool hit;
  };
  // Unturned at (100, 100): the triangle (100,100) (300,100) (100,300). Turned a quarter
  // left at (300, 300): local (x, y) lands on (300 - y, 300 + x).
  const Case cases[] = {
      {"inside", 0, {150, 150}, true},
      {"inside the rectangle, past the slope", 0, {250, 250}, false},
      {"on the slope", 0, {200, 200}, true},
      {"on the bottom edge", 0, {200, 100}, true},
      {"outside everything", 0, {50, 50}, false},
      {"turned, inside", 90, {250, 350}, true},
      {"turned, past the slope", 90, {150, 450}, false},
      {"turned, where it was before turning", 90, {350, 350}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIPolygon* p = c.degrees == 0 ? Make(100, 100, 0) : Make(300, 300, c.degrees);
    Frames(1);
    evtest::Events().clear();
    Tap(c.tap.x, c.tap.y);
    const std::vector<std::string> want =
        c.hit ? std::vector<std::string>{"Poly:down", "Poly:up", "Poly:click"}
              : std::vector<std::string>{};
    EXPECT_EQ(evtest::Only("down,up,click"), want);
    Object::DestroyImmediate(p->gameObject());
  }
}

TEST_F(UIPolygonTest, ItDrawsNothingAndWithoutAColliderTakesNoHit) {
  UIPolygon* p = Make(100, 100, 0);
  p->SetColor({1, 0, 0, 1});
  Frames(1);
  EXPECT_GT(p->meshRebuildCount(), 0u);
  EXPECT_TRUE(p->mesh().indices.empty());
  EXPECT_TRUE(p->mesh().vertices.empty());
  Object::DestroyImmediate(p->gameObject()->GetComponent<PolygonCollider2D>());
  p->SetPolygon(nullptr);
  Frames(1);
  evtest::Events().clear();
  Tap(150, 150);
  EXPECT_TRUE(evtest::Only("down,up,click").empty());
}

}  // namespace
