// Scroll views: dragging, inertia, the elastic return and clamping, with a fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/RectMask2D.h"
#include "engine/ui/widgets/ScrollRect.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;
using engine::input::PointerPhase;

namespace {

class ScrollRectTest : public wtest::WidgetTest {
 protected:
  // A 200×200 view at (100, 100) over a 200×1000 list anchored at the view's top.
  ScrollRect* MakeScroll(ScrollRect::MovementType type) {
    RectTransform* view = Rect("View", 100, 100, 200, 200);
    view->gameObject()->AddComponent<RectMask2D>();
    RectTransform* content = Rect("Content", 0, 0, 200, 1000, view);
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 1000});
    content->SetAnchoredPosition({0, 0});
    auto* s = view->gameObject()->AddComponent<ScrollRect>();
    s->SetContent(content);
    s->SetViewport(view);
    s->horizontal = false;
    s->movementType = type;
    s->onValueChanged().AddListener([this](Vector2 p) { positions.push_back(p.y); });
    Frames(1);
    positions.clear();
    return s;
  }
  float Y(ScrollRect* s) { return s->content()->anchoredPosition().y; }
  // Drags a finger from (200, 150) up by dy per frame, `steps` times, then lifts it.
  void DragUp(float dy, int steps, bool lift = true) {
    Step(0, PointerPhase::Down, 200, 150);
    for (int i = 1; i <= steps; ++i) Step(0, PointerPhase::Move, 200, 150 + dy * float(i));
    if (lift) Step(0, PointerPhase::Up, 200, 150 + dy * float(steps));
  }
  std::vector<float> positions;
};

TEST_F(ScrollRectTest, DraggingMovesTheContentAndInertiaCarriesItOnThenStops) {
  ScrollRect* s = MakeScroll(ScrollRect::MovementType::Elastic);
  EXPECT_FLOAT_EQ(s->verticalNormalizedPosition(), 1) << "at the top";
  DragUp(20, 6, false);
  // The drag starts once the finger is 10 px away; from there the content follows it.
  EXPECT_FLOAT_EQ(Y(s), 100);
  EXPECT_GT(s->velocity().y, 0);
  Step(0, PointerPhase::Up, 200, 270);
  float atRelease = Y(s);
  Frames(1);
  EXPECT_GT(Y(s), atRelease) << "inertia";
  float lastY = Y(s), lastV = s->velocity().y;
  int frames = 0;
  while (s->velocity().y != 0 && frames < 600) {
    Frames(1);
    ++frames;
    EXPECT_GE(Y(s), lastY);
    EXPECT_LE(s->velocity().y, lastV);
    lastY = Y(s);
    lastV = s->velocity().y;
  }
  EXPECT_LT(frames, 600) << "the motion dies out";
  EXPECT_FALSE(positions.empty());
  EXPECT_NEAR(positions.back(), 1 - Y(s) / 800, 1e-4) << "onValueChanged gives the position";
  // A new press stops the motion at once.
  s->SetVelocity({0, 500});
  Step(0, PointerPhase::Down, 200, 150);
  EXPECT_EQ(s->velocity(), (Vector2{0, 0}));
  Step(0, PointerPhase::Up, 200, 150);
}

TEST_F(ScrollRectTest, ContentPulledPastAnEdgeStretchesAndSpringsBack) {
  ScrollRect* s = MakeScroll(ScrollRect::MovementType::Elastic);
  s->inertia = false;
  DragUp(-50, 3, false);  // pulling the top of the list down by 100 past the edge
  float pulled = Y(s);
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -100) << "resistance past the edge";
  Step(0, PointerPhase::Up, 200, 0);
  Frames(6);  // 0.1 s: on its way back
  EXPECT_LT(Y(s), 0);
  EXPECT_GT(Y(s), pulled);
  Frames(60);
  EXPECT_NEAR(Y(s), 0, 0.01f);
  EXPECT_EQ(s->velocity(), (Vector2{0, 0}));

  s->movementType = ScrollRect::MovementType::Clamped;
  DragUp(-50, 3);
  EXPECT_NEAR(Y(s), 0, 1e-3) << "clamped content never leaves the edge";
  DragUp(200, 6);  // far past the bottom end
  EXPECT_FLOAT_EQ(Y(s), 800);
  EXPECT_FLOAT_EQ(s->verticalNormalizedPosition(), 0);
}

TEST_F(ScrollRectTest, NormalizedPositionPlacesTheViewAndDisabledViewsDoNotDrag) {
  ScrollRect* s = MakeScroll(ScrollRect::MovementType::Elastic);
  s->SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(Y(s), 800);
  s->SetNormalizedPosition({0, 0.25f});
  EXPECT_FLOAT_EQ(Y(s), 600);
  EXPECT_FLOAT_EQ(s->normalizedPosition().y, 0.25f);
  s->SetVelocity({0, 100});
  s->StopMovement();
  EXPECT_EQ(s->velocity(), (Vector2{0, 0}));
  s->SetEnabled(false);
  DragUp(20, 6);
  EXPECT_FLOAT_EQ(Y(s), 600);
  s->SetEnabled(true);
  // A short list counts as the view's size: it stays put at the top.
  s->content()->SetSizeDelta({0, 50});
  Frames(1);
  s->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(Y(s), 0);
}

TEST_F(ScrollRectTest, TheWheelScrollsBySensitivityAndClampedViewsStopAtTheEnd) {
  ScrollRect* s = MakeScroll(ScrollRect::MovementType::Clamped);
  s->scrollSensitivity = 30;
  auto wheel = [&](float dy) {
    input::Input::Inject(input::PointerEvent{-1, 0, PointerPhase::Scroll, {200, 200}, {0, dy}});
    Frames(1);
  };
  wheel(-2);  // towards the user: further down the list
  EXPECT_FLOAT_EQ(Y(s), 60);
  wheel(1);
  EXPECT_FLOAT_EQ(Y(s), 30);
  wheel(5);
  EXPECT_FLOAT_EQ(Y(s), 0);
}

TEST_F(ScrollRectTest, AButtonInsideStillClicksUnlessTheFingerDrags) {
  ScrollRect* s = MakeScroll(ScrollRect::MovementType::Elastic);
  RectTransform* item = Rect("Item", 0, 900, 200, 100, s->content());
  item->gameObject()->AddComponent<evtest::PressRecorder>();
  Step(0, PointerPhase::Down, 200, 250);
  Step(0, PointerPhase::Move, 200, 255);
  Step(0, PointerPhase::Up, 200, 255);
  EXPECT_EQ(evtest::Only("click"), (std::vector<std::string>{"Item:click"}));
  evtest::Events().clear();
  Step(0, PointerPhase::Down, 200, 250);
  Step(0, PointerPhase::Move, 200, 280);
  Step(0, PointerPhase::Move, 200, 300);
  Step(0, PointerPhase::Up, 200, 300);
  EXPECT_TRUE(evtest::Only("click").empty());
  EXPECT_GT(Y(s), 0);
}

}  // namespace
