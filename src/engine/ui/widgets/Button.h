// Button: a selectable that raises onClick when clicked while interactable.
#pragma once

#include <memory>

#include "engine/ui/widgets/ListenerList.h"
#include "engine/ui/widgets/Selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
  GS_OBJECT(Button, Selectable)

 public:
  class ButtonClickedEvent : public ListenerList<> {};

  Button() = default;

  ButtonClickedEvent& onClick() { return *onClick_; }
  // The event as scripts hold it.
  const std::shared_ptr<ButtonClickedEvent>& onClickShared() const { return onClick_; }

  void OnPointerClick(PointerEventData& e) override;

 protected:
  void OnDestroy() override;

 private:
  std::shared_ptr<ButtonClickedEvent> onClick_ = std::make_shared<ButtonClickedEvent>();
};

}  // namespace engine
