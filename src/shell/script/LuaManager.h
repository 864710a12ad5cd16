// The script manager: owns the Lua machine and starts the game's scripts.
#pragma once

#include "shell/core/Base.h"

namespace LuaFramework {

class LuaManager : public Manager {
  GS_OBJECT(LuaManager, Manager)
};

}  // namespace LuaFramework
