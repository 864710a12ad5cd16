// The network manager: the game server connection and HTTP requests for the scripts.
#pragma once

#include "shell/core/Base.h"

namespace LuaFramework {

class NetworkManager : public Manager {
  GS_OBJECT(NetworkManager, Manager)
};

}  // namespace LuaFramework
