// Widget tests: the event fixture plus builders for rectangles placed by their lower-left
// corner in a screen-sized canvas (canvas units = screen pixels at 800×600).
#pragma once

#include <string>

#include "engine/ui/events/EventTestSupport.h"

namespace wtest {

class WidgetTest : public evtest::EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    canvas = MakeCanvas("Canvas");
  }
  // A rectangle [x, x+w] × [y, y+h] in parent (the canvas when null).
  engine::RectTransform* Rect(const std::string& name, float x, float y, float w, float h,
                              engine::Transform* parent = nullptr) {
    return RT(MakeImage(parent ? parent : canvas->transform(), name, x, y, w, h));
  }
  // A press and release at one point, a frame each.
  void Tap(float x, float y, int pointer = -1) {
    Step(pointer, engine::input::PointerPhase::Down, x, y);
    Step(pointer, engine::input::PointerPhase::Up, x, y);
  }
  engine::Canvas* canvas = nullptr;
};

}  // namespace wtest
