// IInput: a marker a UI layout puts on input objects; it carries no data.
#pragma once

#include "engine/object/Component.h"

class IInput : public engine::Component {
  GS_OBJECT(IInput, engine::Component)
};
