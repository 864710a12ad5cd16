// DragListener: the drag callbacks of an object (begin, each step, end), raised whether or
// not its widget is interactable. EventListener's drag members register here.
//
// Taking the drag would stop a scroll view around the object from scrolling (the event
// system gives a drag to the nearest object that handles one), so every drag event is also
// passed on to the nearest enabled ScrollRect above the object: a draggable item in a list
// still scrolls the list.
#pragma once

#include "engine/object/Component.h"
#include "engine/ui/events/EventHandlers.h"
#include "shell/input/CallbackSlot.h"

namespace engine {
class ScrollRect;
}

class DragListener : public engine::Component,
                     public engine::IInitializePotentialDragHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler {
  GS_OBJECT(DragListener, engine::Component)

 public:
  using CallablePtr = engine::reflect::CallablePtr;

  // The object's DragListener, added when missing; null for a null object.
  static DragListener* Get(engine::GameObject* go);

  void AddOnDragEvent(CallablePtr callback) { onDrag_.Add(std::move(callback)); }
  void SetOnDragEvent(CallablePtr callback) { onDrag_.Set(std::move(callback)); }
  void RemoveOnDragEvent(CallablePtr callback) { onDrag_.Remove(callback); }
  void AddOnDragBeginEvent(CallablePtr callback) { onDragBegin_.Add(std::move(callback)); }
  void SetOnDragBeginEvent(CallablePtr callback) { onDragBegin_.Set(std::move(callback)); }
  void RemoveOnDragBeginEvent(CallablePtr callback) { onDragBegin_.Remove(callback); }
  void AddOnDragEndEvent(CallablePtr callback) { onDragEnd_.Add(std::move(callback)); }
  void SetOnDragEndEvent(CallablePtr callback) { onDragEnd_.Set(std::move(callback)); }
  void RemoveOnDragEndEvent(CallablePtr callback) { onDragEnd_.Remove(callback); }

  void OnInitializePotentialDrag(engine::PointerEventData& e) override;
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

  const CallbackSlot& onDragSlot() const { return onDrag_; }
  const CallbackSlot& onDragBeginSlot() const { return onDragBegin_; }
  const CallbackSlot& onDragEndSlot() const { return onDragEnd_; }

 protected:
  void OnDestroy() override;

 private:
  // The scroll view the drag is passed on to, or null.
  engine::ScrollRect* ScrollAbove() const;

  CallbackSlot onDrag_;
  CallbackSlot onDragBegin_;
  CallbackSlot onDragEnd_;
};
