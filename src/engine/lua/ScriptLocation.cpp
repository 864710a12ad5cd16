#include "engine/lua/ScriptLocation.h"

#include <algorithm>
#include <lua.hpp>
#include <mutex>
#include <vector>

namespace engine::lua {
namespace {

struct Machines {
  std::mutex mutex;
  std::vector<lua_State*> live;
  std::string location;
};

Machines& State() {
  static Machines* m = new Machines;  // never destroyed: a watchdog may ask during exit
  return *m;
}

// Runs on the thread running the script, inside the machine.
void NoteLocation(lua_State* L, lua_Debug*) {
  lua_sethook(L, nullptr, 0, 0);
  luaL_traceback(L, L, nullptr, 0);
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  Machines& m = State();
  std::lock_guard lock(m.mutex);
  m.location = std::move(text);
}

}  // namespace

void RequestScriptLocation() {
  Machines& m = State();
  std::lock_guard lock(m.mutex);
  m.location.clear();
  // Setting a hook is safe from another thread: the machine only reads the new mask at its
  // next instruction.
  for (lua_State* L : m.live) lua_sethook(L, NoteLocation, LUA_MASKCOUNT, 1000);
}

std::string ScriptLocation() {
  Machines& m = State();
  std::lock_guard lock(m.mutex);
  return m.location;
}

void AddLiveMachine(lua_State* L) {
  Machines& m = State();
  std::lock_guard lock(m.mutex);
  m.live.push_back(L);
}

void RemoveLiveMachine(lua_State* L) {
  Machines& m = State();
  std::lock_guard lock(m.mutex);
  m.live.erase(std::remove(m.live.begin(), m.live.end(), L), m.live.end());
}

}  // namespace engine::lua
