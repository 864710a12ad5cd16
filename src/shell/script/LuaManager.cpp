#include "shell/script/LuaManager.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/ScriptCallbacks.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/UtilScript.h"

namespace LuaFramework {

LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

void LuaManager::Awake() {
  // The machine is made here (native modules and bindings included) but runs no script
  // until InitStart.
  lua = std::make_unique<engine::lua::LuaState>();
  loader = std::make_unique<LuaLoader>(*lua);
}

void LuaManager::InitStart() {
  if (!lua) return;
  lua->Start();
  StartLooper();
  StartMain();
}

void LuaManager::StartLooper() {
  if (!lua || loop) return;
  auto* looper = gameObject()->AddComponent<engine::lua::LuaLooper>();
  looper->SetState(*lua);
  loop = looper;
}

void LuaManager::StartMain() {
  if (!lua) return;
  lua->DoFile("Main");
  lua->CallFunction("Main");  // looked up, called with nothing, and let go
}

void LuaManager::DoFile(const std::string& filename) {
  if (lua) lua->DoFile(filename);
}

void LuaManager::CallFunction(const std::string& funcName, const engine::reflect::Value& p1,
                              const engine::reflect::Value& p2, const engine::reflect::Value& p3) {
  if (!lua) return;
  engine::reflect::Value args[] = {p1, p2, p3};
  lua->CallFunction(funcName, args);
}

void LuaManager::LuaGC() {
  if (lua) lua->Collect();
}

int LuaManager::LuaGCCount() { return lua ? lua->MemoryKB() : 0; }

void LuaManager::Close() {
  if (engine::lua::LuaLooper* l = loop.Get()) engine::Object::Destroy(l);
  loop = nullptr;
  loader.reset();
  // The engine's callbacks hold functions of this machine: the next one hands in its own.
  engine::ScriptCallbacks::ClearAll();
  lua.reset();
}

void LuaManager::OnDestroy() {
  UtilScript::CallMethod("Game", "OnDestroy");
  Close();
  engine::Log::Info("~LuaManager was destroyed");
}

// Not visible to scripts: they reach the machine only through the shell's helpers.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<LuaManager>("LuaManager")
      .Module("LuaFramework")
      .Hidden()
      .Doc("Owns the Lua machine and its loader, starts the game's scripts and calls into them");
}

}  // namespace LuaFramework
