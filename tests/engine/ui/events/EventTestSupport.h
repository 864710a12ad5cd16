// Event tests: components that log the events they get, and a fixture that injects pointer
// input and steps frames.
#pragma once

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/object/Object.h"
#include "engine/ui/UITestSupport.h"
#include "engine/ui/events/EventHandlers.h"
#include "engine/ui/events/EventSystem.h"

namespace evtest {

// Every logged event as "object:event", in order.
std::vector<std::string>& Events();
// The entries of Events() whose event is one of the given ones ("down,up,click").
std::vector<std::string> Only(const std::string& events);

// Logs enter, exit, down, up and click; optionally throws or destroys its object on down.
class PressRecorder : public engine::Component,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler {
  GS_OBJECT(PressRecorder, engine::Component)
 public:
  enum class OnDown { Nothing, Throw, DestroyNow, DestroyLater };
  OnDown onDown = OnDown::Nothing;
  engine::PointerEventData atClick;  // the record as the last click saw it

  void OnPointerEnter(engine::PointerEventData& e) override { Note("enter", e); }
  void OnPointerExit(engine::PointerEventData& e) override { Note("exit", e); }
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override { Note("up", e); }
  void OnPointerClick(engine::PointerEventData& e) override {
    atClick = e;
    Note("click", e);
  }

 private:
  void Note(const char* what, engine::PointerEventData&);
};

// Logs the drag family.
class DragRecorder : public engine::Component,
                     public engine::IInitializePotentialDragHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler,
                     public engine::IDropHandler {
  GS_OBJECT(DragRecorder, engine::Component)
 public:
  engine::Vector2 lastDelta;
  void OnInitializePotentialDrag(engine::PointerEventData&) override { Note("init"); }
  void OnBeginDrag(engine::PointerEventData& e) override {
    lastDelta = e.delta;
    Note("begin");
  }
  void OnDrag(engine::PointerEventData& e) override {
    lastDelta = e.delta;
    Note("drag");
  }
  void OnEndDrag(engine::PointerEventData&) override { Note("end"); }
  void OnDrop(engine::PointerEventData&) override { Note("drop"); }

 private:
  void Note(const char* what);
};

// Logs selection.
class SelectRecorder : public engine::Component,
                       public engine::ISelectHandler,
                       public engine::IDeselectHandler,
                       public engine::IUpdateSelectedHandler {
  GS_OBJECT(SelectRecorder, engine::Component)
 public:
  engine::GameObject* selectOnSelect = nullptr;  // tries a nested selection
  void OnSelect(engine::BaseEventData&) override;
  void OnDeselect(engine::BaseEventData&) override { Note("deselect"); }
  void OnUpdateSelected(engine::BaseEventData&) override { Note("update"); }

 private:
  void Note(const char* what);
};

class EventsTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    engine::input::Input::Reset();
    Events().clear();
  }
  void TearDown() override {
    engine::EventSystem::SetRaycastOverride(nullptr);
    engine::input::Input::Reset();
    UITest::TearDown();
  }
  static void Mouse(engine::input::PointerPhase ph, float x, float y, int button = 0) {
    engine::input::Input::Inject(engine::input::PointerEvent{-1, button, ph, {x, y}, {}});
  }
  static void Finger(int id, engine::input::PointerPhase ph, float x, float y) {
    engine::input::Input::Inject(engine::input::PointerEvent{id, 0, ph, {x, y}, {}});
  }
  // A pointer (-1 the mouse, else a finger) event, stepped through one frame.
  void Step(int pointer, engine::input::PointerPhase ph, float x, float y) {
    if (pointer < 0)
      Mouse(ph, x, y);
    else
      Finger(pointer, ph, x, y);
    Frames(1);
  }
};

}  // namespace evtest
