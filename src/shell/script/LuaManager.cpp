#include "shell/script/LuaManager.h"

#include "engine/reflect/Bind.h"

namespace LuaFramework {

// Not visible to scripts: they reach the machine only through the shell's helpers.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<LuaManager>("LuaManager").Module("LuaFramework").Base<Manager>().Hidden();
}

}  // namespace LuaFramework
