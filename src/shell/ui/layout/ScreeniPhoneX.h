// ScreeniPhoneX: moves a UI element sideways by the safe area's left inset, towards the
// screen's middle, once when it is created.
#pragma once

#include "engine/object/Component.h"

class ScreeniPhoneX : public engine::Component {
  GS_OBJECT(ScreeniPhoneX, engine::Component)

 protected:
  void Awake() override;
};
