// The script-host members of Util: calling a script function by module and name, and
// quitting.
#pragma once

#include <string>

#include "engine/reflect/Value.h"

namespace LuaFramework {

class UtilScript {
 public:
  // Calls module.func(p1, p2, p3) through the LuaManager; nothing without one.
  static void CallMethod(const std::string& module, const std::string& func,
                         const engine::reflect::Value& p1 = {},
                         const engine::reflect::Value& p2 = {},
                         const engine::reflect::Value& p3 = {});
  static void Quit();
};

}  // namespace LuaFramework
