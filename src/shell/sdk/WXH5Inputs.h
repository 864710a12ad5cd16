// WXH5Inputs: takes pointer clicks and exits on an interface object and does nothing with
// them; browser hosts route their text input through it, the desktop needs none.
#pragma once

#include "engine/object/Component.h"
#include "engine/ui/events/EventHandlers.h"

class WXH5Inputs : public engine::Component,
                   public engine::IPointerClickHandler,
                   public engine::IPointerExitHandler {
  GS_OBJECT(WXH5Inputs, engine::Component)

 public:
  void OnPointerClick(engine::PointerEventData&) override {}
  void OnPointerExit(engine::PointerEventData&) override {}
};
