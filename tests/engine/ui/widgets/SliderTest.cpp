// Sliders: values from presses and drags, the fill and handle that show them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/object/Layout.h"
#include "engine/ui/widgets/Slider.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;
using engine::input::PointerPhase;

namespace {

// Presses and drags a 200 px wide slider with a range of 0 to 10 and checks the value, its events
// and the anchors of the fill and handle. Since the slider starts at x = 100, one unit of value is
// 20 px, and the expected numbers follow from that. MakeSlider attaches a listener that appends to
// values, which some tests clear after their setup so that later input stands alone.
class SliderTest : public wtest::WidgetTest {
 protected:
  // A 200×20 slider at (100, 100) with a fill area and a handle area spanning it.
  Slider* MakeSlider(Slider::Direction dir) {
    RectTransform* rt = Rect("Slider", 100, 100, 200, 20);
    RectTransform* fillArea = Rect("Fill Area", 0, 0, 200, 20, rt);
    // The fill has no size of its own; its extent comes from the anchors the slider moves.
    RectTransform* fill = Rect("Fill", 0, 0, 0, 0, fillArea);
    RectTransform* handleArea = Rect("Handle Area", 0, 0, 200, 20, rt);
    RectTransform* handle = Rect("Handle", 0, 0, 20, 20, handleArea);
    handle->SetPivot({0.5f, 0.5f});
    handle->SetAnchoredPosition({0, 0});  // centred on the value's point
    auto* s = rt->gameObject()->AddComponent<Slider>();
    s->SetDirection(dir);
    s->SetFillRect(fill);
    s->SetHandleRect(handle);
    s->SetMinValue(0);
    s->SetMaxValue(10);
    s->onValueChanged().AddListener([this](float v) { values.push_back(v); });
    Frames(1);
    return s;
  }
  std::vector<float> values;
};

TEST_F(SliderTest, PressingAndDraggingSetTheValueAlongTheSlider) {
  Slider* s = MakeSlider(Slider::Direction::LeftToRight);
  // (150 - 100) / 200 is 0.25, which on a range of 10 gives 2.5.
  Step(0, PointerPhase::Down, 150, 110);  // a quarter of the way
  EXPECT_FLOAT_EQ(s->value(), 2.5f);
  Step(0, PointerPhase::Move, 152, 110);  // no threshold: sliders follow at once
  EXPECT_FLOAT_EQ(s->value(), 2.6f);
  Step(0, PointerPhase::Move, 400, 300);  // past the end: clamped
  EXPECT_FLOAT_EQ(s->value(), 10);
  Step(0, PointerPhase::Up, 400, 300);
  // Each step that changed the value reported once, with the clamped 10 at the end; the release
  // added nothing.
  EXPECT_EQ(values, (std::vector<float>{2.5f, 2.6f, 10}));
  Frames(1);
  EXPECT_FLOAT_EQ(s->fillRect()->anchorMax().x, 1);
  s->SetValue(4);
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0.4f);
  EXPECT_FLOAT_EQ(s->fillRect()->anchorMin().x, 0);
  EXPECT_FLOAT_EQ(s->fillRect()->anchorMax().x, 0.4f);
  EXPECT_FLOAT_EQ(s->handleRect()->anchorMin().x, 0.4f);
  EXPECT_FLOAT_EQ(s->handleRect()->anchorMax().x, 0.4f);
}

TEST_F(SliderTest, GrabbingTheHandleKeepsItUnderThePointer) {
  Slider* s = MakeSlider(Slider::Direction::LeftToRight);
  s->SetValue(5);  // the handle's centre is at x = 200
  Frames(1);
  values.clear();
  // At value 5 the handle covers x 190 to 210, so this press lands on it, 6 px off centre. That
  // offset is kept during the drag: 20 px further is one unit more, giving 6. Without it, x = 226
  // would give 6.3.
  Step(-1, PointerPhase::Down, 206, 110);  // on the handle, right of its centre
  EXPECT_FLOAT_EQ(s->value(), 5) << "no jump";
  Step(-1, PointerPhase::Move, 226, 110);
  EXPECT_FLOAT_EQ(s->value(), 6);
  Step(-1, PointerPhase::Up, 226, 110);
}

TEST_F(SliderTest, DirectionRangeAndWholeNumbersShapeTheValue) {
  struct Case {
    Slider::Direction dir;
    float x, y;
    bool whole;
    float expected;
  };
  // From the right, x = 150 is three quarters of the way, hence 7.5. At x = 163 the raw value is
  // 3.15, which whole numbers round to 3. The last press is left of the slider, so the value stays
  // at the minimum.
  const Case cases[] = {
      {Slider::Direction::LeftToRight, 150, 110, false, 2.5f},
      {Slider::Direction::RightToLeft, 150, 110, false, 7.5f},
      {Slider::Direction::LeftToRight, 163, 110, true, 3},
      {Slider::Direction::LeftToRight, 50, 110, false, 0},
  };
  for (const Case& c : cases) {
    Slider* s = MakeSlider(c.dir);
    s->SetWholeNumbers(c.whole);
    Step(-1, PointerPhase::Down, c.x, c.y);
    Step(-1, PointerPhase::Up, c.x, c.y);
    EXPECT_FLOAT_EQ(s->value(), c.expected) << int(c.dir) << " " << c.x;
    // Removes the slider at once, as the next one is built in the same place and must get the
    // presses itself.
    Object::DestroyImmediate(s->gameObject());
  }
  Slider* s = MakeSlider(Slider::Direction::RightToLeft);
  s->SetValue(2);
  // A value of 2 out of 10 fills the last fifth, so the fill's left anchor sits at 1 - 0.2.
  EXPECT_FLOAT_EQ(s->fillRect()->anchorMin().x, 0.8f) << "the fill grows from the right";
  s->SetMaxValue(1);
  EXPECT_FLOAT_EQ(s->value(), 1) << "a smaller range pulls the value in";
  s->SetInteractable(false);
  values.clear();
  Step(-1, PointerPhase::Down, 250, 110);
  EXPECT_TRUE(values.empty());
}

TEST_F(SliderTest, ALayoutMaySetTheValueBeforeTheRange) {
  // The value 7 comes before maxValue 20 and minValue 5, so the result must not depend on the
  // range in force when it is read.
  const char* json = R"({"name": "S", "components": [{"type": "RectTransform"},
      {"type": "Slider", "value": 7, "wholeNumbers": true, "maxValue": 20, "minValue": 5}]})";
  auto r = Layout::Load(json, "slider.json", canvas->transform());
  ASSERT_TRUE(r) << r.error();
  auto* s = r.value()[0]->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(s->value(), 7);
  // (7 - 5) / (20 - 5) is 2/15.
  EXPECT_FLOAT_EQ(s->normalizedValue(), 2.0f / 15);
}

}  // namespace
