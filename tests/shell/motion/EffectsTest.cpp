// The small motion components: MoveEffect's legs, Shake's bounds, and TransformFollower's
// offsets and the order its target and widget must be set in.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UITestSupport.h"
#include "shell/motion/Effects.h"
#include "shell/ui/bind/CountText.h"
#include "shell/ui/bind/Gradient.h"

using namespace engine;
using engine::tween::Tweens;

namespace {

// Runs the motion components for counted frames at 60 a second and compares positions with values
// worked out by hand. MoveEffect and Shake are driven by tweens from a list shared by all tests,
// so the fixture empties it before and after each one, and RunningCount can then show whether a
// destroyed component left a tween behind. TransformFollower is checked through the offset it
// records when its target or widget is set, and through where the next frame puts it. The last
// test reads the same fields from a layout.
class EffectsTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    Tweens::Clear();
    Frames(1);
  }
  void TearDown() override {
    Tweens::Clear();
    UITest::TearDown();
  }
};

TEST_F(EffectsTest, MoveEffectTravelsItsLegsForEver) {
  // Sampled half way through each half-second leg (default ease OutQuad: 0.75 of the way).
  struct Case {
    bool thereAndBack;
    std::vector<float> halfWay;  // x half way through each leg
  };
  // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75. Going from 0 to 10 that is 7.5, and coming
  // back from 10 it is 2.5. Without thereAndBack each leg starts again at beginPoint, so the value
  // is 7.5 every time.
  const Case cases[] = {{true, {7.5f, 2.5f, 7.5f}}, {false, {7.5f, 7.5f, 7.5f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thereAndBack);
    GameObject* go = GameObject::Create("mover");
    auto* m = go->AddComponent<MoveEffect>();
    m->beginPoint = {0, 0, 0};
    m->endPoint = {10, 0, 0};
    m->thereAndBack = c.thereAndBack;
    m->duration = 0.5f;
    // A place far from both ends, so the check on y below proves that Start moved the object to
    // beginPoint.
    go->transform()->SetLocalPosition({99, 99, 99});
    Frames(1);  // Start: the forward leg begins at beginPoint
    EXPECT_EQ(go->transform()->localPosition.y, 0);
    // With the frame above this makes 15 frames, or 0.25 s: the middle of the first leg.
    Frames(14);
    for (float x : c.halfWay) {
      EXPECT_NEAR(go->transform()->localPosition.x, x, 1e-3);
      // Thirty frames are one whole leg, which lands on the middle of the next.
      Frames(30);
    }
    // Without the component the leg under way is the last.
    Object::Destroy(m);
    // Just over a second, or two legs: enough for the current leg to end and for a wrongly started
    // successor to show up in the count.
    Frames(61);
    EXPECT_EQ(Tweens::RunningCount(), 0u);
    Object::Destroy(go);
    Frames(1);
  }
}

TEST_F(EffectsTest, ShakeSwingsBetweenItsStartAndNineAndComesBack) {
  GameObject* go = GameObject::Create("bob");
  go->transform()->SetLocalPosition({3, 0, 0});
  go->AddComponent<Shake>();
  // Both begin at the object's starting y, so lo falls below 0 if the swing ever dips under its
  // start.
  float lo = 0, hi = 0;
  for (int i = 0; i < 48; ++i) {  // 0.8 s: the way up
    Frames(1);
    lo = std::min(lo, go->transform()->localPosition.y);
    hi = std::max(hi, go->transform()->localPosition.y);
  }
  EXPECT_NEAR(hi, 9, 1e-3);
  EXPECT_GE(lo, 0);
  Frames(48);  // and down again
  EXPECT_NEAR(go->transform()->localPosition.y, 0, 1e-3);
  EXPECT_EQ(go->transform()->localPosition.x, 3);
  // Half of another way up, so y must have left 0 again.
  Frames(24);
  EXPECT_GT(go->transform()->localPosition.y, 0) << "it keeps going";
  Object::Destroy(go);
  Frames(2);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
}

TEST_F(EffectsTest, FollowerKeepsItsWorldOffsetAndIdlesWithNothingSet) {
  Transform* target = GameObject::Create("target")->transform();
  target->SetPosition({1, 2, 0});
  GameObject* go = GameObject::Create("follower");
  go->transform()->SetPosition({4, 4, 0});
  auto* f = go->AddComponent<TransformFollower>();
  Frames(1);
  EXPECT_EQ(go->transform()->position(), (Vector3{4, 4, 0}));
  f->SetTarget(target);
  // The offset is follower less target: (4, 4) - (1, 2) = (3, 2).
  EXPECT_EQ(f->initOffset, (Vector3{3, 2, 0}));
  target->SetPosition({-5, 0, 0});
  Frames(1);
  // (-5, 0) + (3, 2) = (-2, 2).
  EXPECT_EQ(go->transform()->position(), (Vector3{-2, 2, 0}));
  Object::Destroy(target->gameObject());
  Frames(1);
  // With the target gone the follower stays put. Treating the lost target as the origin would have
  // moved it to (3, 2).
  EXPECT_EQ(go->transform()->position(), (Vector3{-2, 2, 0}));
}

TEST_F(EffectsTest, WidgetFollowerMeasuresThroughTheTargetsCameraSoTargetComesFirst) {
  auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
  Canvas* canvas = MakeCanvas("Canvas");
  canvas->SetWorldCamera(cam);
  GameObject* ui = RectTransform::CreateUIObject("badge", canvas->transform());
  auto* rt = static_cast<RectTransform*>(ui->transform());
  // Set before the follower gets the widget, because this place goes into the offset.
  rt->SetAnchoredPosition({30, 40});
  Transform* target = GameObject::Create("target")->transform();

  // Right order: the offset is the widget's place less the target's screen point.
  auto* f = GameObject::Create("follower")->AddComponent<TransformFollower>();
  f->SetTarget(target);
  // The offset is taken during this call, so the target and its camera must already be known.
  f->SetUiTransform1(rt);
  const Vector3 screen = cam->WorldToScreenPoint(target->position());
  EXPECT_NEAR(f->initOffset.x, 30 - screen.x, 1e-3);
  EXPECT_NEAR(f->initOffset.y, 40 - screen.y, 1e-3);
  target->SetPosition({1, 1, 0});
  Frames(1);
  const Vector3 moved = cam->WorldToScreenPoint(target->position());
  // The widget moves by as many units as the target's screen point did, starting from 30 and 40.
  EXPECT_NEAR(rt->anchoredPosition().x, 30 + moved.x - screen.x, 1e-3);
  EXPECT_NEAR(rt->anchoredPosition().y, 40 + moved.y - screen.y, 1e-3);

  // Widget first: there is no camera to measure through yet, so no offset is taken.
  auto* g = GameObject::Create("other")->AddComponent<TransformFollower>();
  g->SetUiTransform1(rt);
  EXPECT_EQ(g->initOffset, (Vector3{}));
}

TEST_F(EffectsTest, LayoutsSetTheComponentsFields) {
  const char* doc = R"({"objects": [
    {"name": "Target"},
    {"name": "Mover", "components": [
      {"type": "MoveEffect", "beginPoint": [1, 2, 3], "endPoint": [4, 5, 6], "thereAndBack": false,
       "duration": 2},
      {"type": "Shake"},
      {"type": "TransformFollower", "target": "Target", "initOffset": [0, 1, 0]}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
      {"name": "Line", "components": [{"type": "RectTransform"}, {"type": "Text"},
        {"type": "CountText", "interval": 0.25, "minCountShowAll": 4},
        {"type": "Gradient", "m_Style": "Whole", "topColor": "#FF0000", "bottomColor": "#00FF00"}]}]}]})";
  auto r = Layout::Load(doc, "effects.json");
  ASSERT_TRUE(r) << r.error();
  // Roots come back in the order of the document: Target is 0, Mover is 1 and Canvas is 2.
  GameObject* mover = r.value()[1];
  auto* m = mover->GetComponent<MoveEffect>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->beginPoint, (Vector3{1, 2, 3}));
  EXPECT_EQ(m->endPoint, (Vector3{4, 5, 6}));
  EXPECT_FALSE(m->thereAndBack);
  EXPECT_FLOAT_EQ(m->duration, 2);
  EXPECT_NE(mover->GetComponent<Shake>(), nullptr);
  auto* f = mover->GetComponent<TransformFollower>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Target(), r.value()[0]->transform());
  // Both objects stand at the origin, so an offset measured from their places would be zero. The
  // value written in the layout has to win.
  EXPECT_EQ(f->initOffset, (Vector3{0, 1, 0}));
  GameObject* line = r.value()[2]->transform()->Find("Line")->gameObject();
  auto* c = line->GetComponent<CountText>();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->interval, 0.25f);
  EXPECT_EQ(c->minCountShowAll, 4);
  auto* g = line->GetComponent<Gradient>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m_Style, Gradient::Style::Whole);
  // A colour given with six digits gets full alpha.
  EXPECT_EQ(g->topColor, (Color{1, 0, 0, 1}));
  EXPECT_EQ(g->bottomColor, (Color{0, 1, 0, 1}));
}

}  // namespace
