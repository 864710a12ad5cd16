// NoClickSound: a mark a layout puts on a widget for the game's scripts, which decide from it
// (and its soundId) what a click on the widget sounds like. The shell gives it no behaviour:
// ClickSound still plays beside it.
#pragma once

#include <cstdint>

#include "engine/object/Component.h"

class NoClickSound : public engine::Component {
  GS_OBJECT(NoClickSound, engine::Component)

 public:
  int32_t soundId = 0;
};
