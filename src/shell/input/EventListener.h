// EventListener: how scripts take pointer input on a widget. Scripts register callbacks for
// click (plain and with bound parameters), press and release, long press and the listener
// being enabled; hover and drag registrations go to the MouseMoveListener and DragListener
// on the same object. The event system calls the three pointer handlers; the listener
// checks the widget is interactable, swallows the click that ends a long press and plays the
// press-scale effect. Every callback gets the listener's object first.
#pragma once

#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/reflect/Value.h"
#include "engine/ui/events/EventHandlers.h"
#include "shell/input/CallbackSlot.h"

class EventListener : public engine::Component,
                      public engine::IPointerClickHandler,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler {
  GS_OBJECT(EventListener, engine::Component)

 public:
  using CallablePtr = engine::reflect::CallablePtr;
  using Value = engine::reflect::Value;

  // One parameter bound to a click callback. Held by reference: a script table is the same
  // table when it comes back, and two equal-looking tables are two parameters.
  struct ClickParameter {
    ClickParameter(Value _parameter, bool _cantCleared)
        : parameter(std::move(_parameter)), cantCleared(_cantCleared) {}
    Value parameter;
    bool cantCleared = false;  // survives the clearing the click set operations do
  };
  // Identity for tables, objects and functions; value for numbers, strings and booleans.
  static bool SameParameter(const Value& a, const Value& b);

  // The object's listener, added when missing; null for a null object.
  static EventListener* Get(engine::GameObject* go);

  void AddOnClickEvent(CallablePtr callback) { onClick_.Add(std::move(callback)); }
  void SetOnClickEvent(CallablePtr callback);
  void RemoveOnClickEvent(CallablePtr callback) { onClick_.Remove(callback); }

  void AddOnClickParameterEvent(CallablePtr callback, Value parameter, bool cantCleared = false);
  void SetOnClickParameterEvent(CallablePtr callback, Value parameter);
  void RemoveOnClickParameterEvent(CallablePtr callback, Value parameter, bool cantCleared = false);
  // Drops every binding not marked cantCleared, and the callbacks left with none.
  void ClearOnClickParameters();

  void AddOnPressEvent(CallablePtr callback) { onPress_.Add(std::move(callback)); }
  void SetOnPressEvent(CallablePtr callback) { onPress_.Set(std::move(callback)); }
  void RemoveOnPressEvent(CallablePtr callback) { onPress_.Remove(callback); }

  void AddKeepPress(CallablePtr callback, float second = 0.5f);
  void SetKeepPress(CallablePtr callback, float second = 0.5f);
  void RemoveKeepPress(CallablePtr callback);

  void AddOnEnableEvent(CallablePtr callback) { onEnable_.Add(std::move(callback)); }
  void SetOnEnableEvent(CallablePtr callback) { onEnable_.Set(std::move(callback)); }
  void RemoveOnEnableEvent(CallablePtr callback) { onEnable_.Remove(callback); }

  // Hover and drag, kept by the companions on the same object (added on first use).
  void AddMouseEnterEvent(CallablePtr callback);
  void SetMouseEnterEvent(CallablePtr callback);
  void RemoveMouseEnterEvent(CallablePtr callback);
  void AddMouseExitEvent(CallablePtr callback);
  void SetMouseExitEvent(CallablePtr callback);
  void RemoveMouseExitEvent(CallablePtr callback);
  void AddOnDragEvent(CallablePtr callback);
  void SetOnDragEvent(CallablePtr callback);
  void RemoveOnDragEvent(CallablePtr callback);
  void AddOnDragBeginEvent(CallablePtr callback);
  void SetOnDragBeginEvent(CallablePtr callback);
  void RemoveOnDragBeginEvent(CallablePtr callback);
  void AddOnDragEndEvent(CallablePtr callback);
  void SetOnDragEndEvent(CallablePtr callback);
  void RemoveOnDragEndEvent(CallablePtr callback);

  // The value-changed events of a toggle, slider or input field on the same object; nothing
  // without one. The set forms first remove every listener of that event.
  void AddToggleEvent(CallablePtr callback) { WidgetEvent(0, std::move(callback), false); }
  void SetToggleEvent(CallablePtr callback) { WidgetEvent(0, std::move(callback), true); }
  void AddSliderEvent(CallablePtr callback) { WidgetEvent(1, std::move(callback), false); }
  void SetSliderEvent(CallablePtr callback) { WidgetEvent(1, std::move(callback), true); }
  void AddInputEvent(CallablePtr callback) { WidgetEvent(2, std::move(callback), false); }
  void SetInputEvent(CallablePtr callback) { WidgetEvent(2, std::move(callback), true); }

  // No selectable widget on the object, or that widget's own interactable flag on.
  bool Interactable() const;
  bool allowScale() const { return allowScale_; }
  void SetAllowScale(bool on) { allowScale_ = on; }

  void OnPointerClick(engine::PointerEventData& e) override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  // The handlers as scripts call them (the pointer record is not looked at).
  void Click();
  void Press();
  void Release();

  float pressTime = 0;        // seconds held before the long press fires; 0: no long press
  bool hasKeepPress = false;  // the long press fired: clicks are swallowed until the next press
  engine::Vector3 srcScale;   // the rest scale of the press effect, taken on the first frame

  const CallbackSlot& onClickSlot() const { return onClick_; }
  const CallbackSlot& onPressSlot() const { return onPress_; }
  const CallbackSlot& keepPressSlot() const { return keepPress_; }
  const CallbackSlot& onEnableSlot() const { return onEnable_; }
  // The bound callbacks in the order first bound, each with its parameters.
  const std::vector<std::pair<CallablePtr, std::vector<ClickParameter>>>& clickParameters() const {
    return clickParameters_;
  }

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Routine PressTimer();
  void ScaleTo(float factor);
  void CaptureRestScale();
  void WidgetEvent(int which, CallablePtr callback, bool replace);
  std::vector<ClickParameter>* ParametersOf(const CallablePtr& callback);

  CallbackSlot onClick_;
  std::vector<std::pair<CallablePtr, std::vector<ClickParameter>>> clickParameters_;
  CallbackSlot onPress_;
  CallbackSlot keepPress_;
  CallbackSlot onEnable_;
  bool allowScale_ = true;
  bool scaleCaptured_ = false;
};
