// The script manager: owns the Lua machine and its loader, starts the game's scripts and is
// how shell code calls into them.
#pragma once

#include <memory>
#include <string>

#include "engine/lua/LuaLooper.h"
#include "engine/lua/LuaState.h"
#include "engine/object/Handle.h"
#include "engine/reflect/Value.h"
#include "shell/core/Base.h"

namespace LuaFramework {

class LuaLoader;

class LuaManager : public Manager {
  GS_OBJECT(LuaManager, Manager)

 public:
  LuaManager();
  ~LuaManager() override;

  std::unique_ptr<engine::lua::LuaState> lua;
  std::unique_ptr<LuaLoader> loader;
  engine::Handle<engine::lua::LuaLooper> loop;

  // Starts the machine, then the per-frame driver, then the script "Main".
  void InitStart();
  void StartLooper();
  void StartMain();
  void DoFile(const std::string& filename);
  // Calls the function with the dotted global name, if there is one, with three values.
  void CallFunction(const std::string& funcName, const engine::reflect::Value& p1 = {},
                    const engine::reflect::Value& p2 = {}, const engine::reflect::Value& p3 = {});
  void LuaGC();
  int LuaGCCount();
  void Close();

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace LuaFramework
