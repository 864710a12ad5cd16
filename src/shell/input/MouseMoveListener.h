// MouseMoveListener: the hover callbacks of an object, raised when the pointer enters and
// leaves it (whether or not its widget is interactable). EventListener's hover members
// register here.
#pragma once

#include "engine/object/Component.h"
#include "engine/ui/events/EventHandlers.h"
#include "shell/input/CallbackSlot.h"

class MouseMoveListener : public engine::Component,
                          public engine::IPointerEnterHandler,
                          public engine::IPointerExitHandler {
  GS_OBJECT(MouseMoveListener, engine::Component)

 public:
  using CallablePtr = engine::reflect::CallablePtr;

  // The object's MouseMoveListener, added when missing; null for a null object.
  static MouseMoveListener* Get(engine::GameObject* go);

  void AddMouseEnterEvent(CallablePtr callback) { onMouseEnter_.Add(std::move(callback)); }
  void SetMouseEnterEvent(CallablePtr callback) { onMouseEnter_.Set(std::move(callback)); }
  void RemoveMouseEnterEvent(CallablePtr callback) { onMouseEnter_.Remove(callback); }
  void AddMouseExitEvent(CallablePtr callback) { onMouseExit_.Add(std::move(callback)); }
  void SetMouseExitEvent(CallablePtr callback) { onMouseExit_.Set(std::move(callback)); }
  void RemoveMouseExitEvent(CallablePtr callback) { onMouseExit_.Remove(callback); }

  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;

  const CallbackSlot& onMouseEnterSlot() const { return onMouseEnter_; }
  const CallbackSlot& onMouseExitSlot() const { return onMouseExit_; }

 protected:
  void OnDestroy() override;

 private:
  CallbackSlot onMouseEnter_;
  CallbackSlot onMouseExit_;
};
