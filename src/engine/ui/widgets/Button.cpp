#include "engine/ui/widgets/Button.h"

#include "engine/ui/widgets/ListenerListBinding.h"

namespace engine {

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  if (!IsActive() || !IsInteractable()) return;
  onClick_->Invoke();
}

void Button::OnDestroy() {
  // Script functions held by the listeners go with the button, even if a script still
  // holds the event object.
  onClick_->RemoveAllListeners();
}

GS_REGISTRATION {
  RegisterListenerList<Button::ButtonClickedEvent, Button>(
      "ButtonClickedEvent", "The listeners a button calls when it is clicked");
  reflect::ClassBuilder<Button>("Button")
      .Doc("A selectable that raises onClick when clicked while interactable")
      .Property("onClick", &Button::onClickShared)
      .Doc("Raised when the button is clicked while interactable");
}

}  // namespace engine
