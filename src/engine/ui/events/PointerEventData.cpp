#include "engine/ui/events/PointerEventData.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

GameObject* BaseEventData::selectedObject() const {
  EventSystem* es = EventSystem::current();
  return es ? es->currentSelectedGameObject() : nullptr;
}

void PointerEventData::SetPointerPress(GameObject* go) {
  if (pointerPress_.Get() == go) return;
  lastPress_ = pointerPress_;
  pointerPress_ = go;
}

GS_REGISTRATION {
  using reflect::Access;
  using reflect::kScript;
  using P = PointerEventData;
  reflect::ClassBuilder<P::InputButton>("InputButton")
      .Outer<P>()
      .Enum("Left", P::InputButton::Left)
      .Enum("Right", P::InputButton::Right)
      .Enum("Middle", P::InputButton::Middle);
  reflect::ClassBuilder<BaseEventData>("BaseEventData")
      .Property("used", &BaseEventData::used)
      .Method("Use", &BaseEventData::Use)
      .Property("selectedObject", &BaseEventData::selectedObject);
  reflect::ClassBuilder<P>("PointerEventData")
      .Base<BaseEventData>()
      .Field("pointerId", &P::pointerId, Access::Read, kScript)
      .Field("button", &P::button, Access::Read, kScript)
      .Field("position", &P::position, Access::Read, kScript)
      .Field("delta", &P::delta, Access::Read, kScript)
      .Field("pressPosition", &P::pressPosition, Access::Read, kScript)
      .Field("scrollDelta", &P::scrollDelta, Access::Read, kScript)
      .Field("dragging", &P::dragging, Access::Read, kScript)
      .Field("eligibleForClick", &P::eligibleForClick, Access::ReadWrite, kScript)
      .Field("clickCount", &P::clickCount, Access::Read, kScript)
      .Field("clickTime", &P::clickTime, Access::Read, kScript)
      .Property("pointerEnter", &P::pointerEnter)
      .Property("pointerPress", &P::pointerPress)
      .Property("pointerDrag", &P::pointerDrag)
      .Property("rawPointerPress", &P::rawPointerPress)
      .Property("lastPress", &P::lastPress);
}

}  // namespace engine
