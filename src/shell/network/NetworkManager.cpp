#include "shell/network/NetworkManager.h"

#include "engine/reflect/Bind.h"

namespace LuaFramework {

GS_REGISTRATION {
  engine::reflect::ClassBuilder<NetworkManager>("NetworkManager")
      .Module("LuaFramework")
      .Base<Manager>();
}

}  // namespace LuaFramework
