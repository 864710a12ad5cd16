/*
 * Holds the parts of the event records that are more than plain accessors, and describes both
 * records to reflection. The selected object is not kept in a record: it is asked of the current
 * event system at each call. The press target is kept, and changing it moves the old target into
 * the last-press slot. The registration shows the object handles through getters alone, so
 * reflected code can read which objects a pointer is tied to but not redirect it.
 */
#include "engine/ui/events/PointerEventData.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

GameObject* BaseEventData::selectedObject() const {
  // A record held across several events reports the selection as it is at the time of the call,
  // not as it was when the event was sent. With no event system enabled the answer is null.
  EventSystem* es = EventSystem::current();
  return es ? es->currentSelectedGameObject() : nullptr;
}

void PointerEventData::SetPointerPress(GameObject* go) {
  // Storing the same target again must not shift it into lastPress_, or the real previous target
  // would be lost.
  if (pointerPress_.Get() == go) return;
  // The old target has to be saved before the next line overwrites it. Null counts as a target
  // too: after A, null, B, lastPress is A following the second call and null following the third,
  // so read it before storing a new press.
  lastPress_ = pointerPress_;
  pointerPress_ = go;
}

// Of the fields below, eligibleForClick alone lacks ReadOnly, which is what lets a handler cancel
// the click.
GS_REGISTRATION {
  using P = PointerEventData;
  reflect::ClassBuilder<P::InputButton>("InputButton")
      .Outer<P>()
      .Doc("The mouse button a pointer record is for (fingers count as Left)")
      .Enum("Left", P::InputButton::Left)
      .Enum("Right", P::InputButton::Right)
      .Enum("Middle", P::InputButton::Middle);
  reflect::ClassBuilder<BaseEventData>("BaseEventData")
      .Doc("What every event handler is told: whether a handler used the event, the selection")
      .Property("used", &BaseEventData::used)
      .Doc("Whether a handler consumed the event")
      .Method("Use", &BaseEventData::Use)
      .Doc("Marks the event consumed, for the handlers after this one")
      .Property("selectedObject", &BaseEventData::selectedObject)
      .Doc("The event system's selected object, or nil");
  reflect::ClassBuilder<P>("PointerEventData")
      .Base<BaseEventData>()
      .Doc("The record of one mouse button or finger, kept while it is tracked")
      .Field("pointerId", &P::pointerId)
      .ReadOnly()
      .NotSerialized()
      .Doc("-1, -2, -3: the mouse's left, right and middle buttons; 0 and up: fingers")
      .Field("button", &P::button)
      .ReadOnly()
      .NotSerialized()
      .Doc("The mouse button of the record (Left for fingers)")
      .Field("position", &P::position)
      .ReadOnly()
      .NotSerialized()
      .Doc("Where the pointer is, in screen pixels, bottom-left origin")
      .Field("delta", &P::delta)
      .ReadOnly()
      .NotSerialized()
      .Doc("The movement since the previous event of this pointer, in screen pixels")
      .Field("pressPosition", &P::pressPosition)
      .ReadOnly()
      .NotSerialized()
      .Doc("Where the current press went down, in screen pixels")
      .Field("scrollDelta", &P::scrollDelta)
      .ReadOnly()
      .NotSerialized()
      .Doc("The wheel movement of this event")
      .Field("dragging", &P::dragging)
      .ReadOnly()
      .NotSerialized()
      .Doc("Whether the press has moved far enough to be a drag")
      .Field("eligibleForClick", &P::eligibleForClick)
      .NotSerialized()
      .Doc("Whether releasing the press will click; a handler may clear it to cancel the click")
      .Field("clickCount", &P::clickCount)
      .ReadOnly()
      .NotSerialized()
      .Doc("Presses on the same object in quick succession, counted up to this one")
      .Field("clickTime", &P::clickTime)
      .ReadOnly()
      .NotSerialized()
      .Doc("Unscaled time of the last press")
      .Property("pointerEnter", &P::pointerEnter)
      .Doc("The object the pointer is over")
      .Property("pointerPress", &P::pointerPress)
      .Doc("The object the press went to")
      .Property("pointerDrag", &P::pointerDrag)
      .Doc("The object being dragged")
      .Property("rawPointerPress", &P::rawPointerPress)
      .Doc("The object the press hit, whether or not it handles presses")
      .Property("lastPress", &P::lastPress)
      .Doc("The object the previous press went to");
}

}  // namespace engine
