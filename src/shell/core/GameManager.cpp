/*
 * Registers GameManager for reflection in the LuaFramework module, with Manager as its base.
 */
#include "shell/core/GameManager.h"

#include "engine/reflect/Bind.h"

namespace LuaFramework {

GS_REGISTRATION {
  engine::reflect::ClassBuilder<GameManager>("GameManager").Module("LuaFramework").Base<Manager>();
}

}  // namespace LuaFramework
