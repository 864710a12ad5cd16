// The game manager: the last manager added at start-up; it drives the game start sequence.
#pragma once

#include "shell/core/Base.h"

namespace LuaFramework {

class GameManager : public Manager {
  GS_OBJECT(GameManager, Manager)
};

}  // namespace LuaFramework
