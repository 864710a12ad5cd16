// The script-host members of Util: calling a script function by module and name, freeing
// memory (the script machine's among it), and quitting.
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
  // gc false: unloads the assets nothing refers to any more. gc true: first a full collection
  // of the script machine (when a LuaManager is registered), then the unload, then the heap's
  // free pages handed back to the system.
  static void ClearMemory(bool gc);
  static void Quit();
};

}  // namespace LuaFramework
