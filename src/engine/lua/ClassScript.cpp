/*
 * Keeps the class scripts given by registrations and runs each of them in a machine, passing its
 * chunk the class table and the two helpers. Registration has to come first, since
 * OpenClassScripts runs just the scripts present at that moment. A chunk hands its converters to
 * to_object, which stores them per machine; AdoptCdata later asks them in turn to replace a cdata
 * on the stack with a proxy.
 */
#include "engine/lua/ClassScript.h"

#include <deque>
#include <stdexcept>

#include "engine/lua/Binding.h"
#include "engine/reflect/TypeInfo.h"

namespace engine::lua {

namespace {

// A deque, because the Adopt closures hold pointers to its elements and push_back on a deque does
// not move them.
std::deque<ClassScript>& Scripts() {
  static std::deque<ClassScript> scripts;
  return scripts;
}

// adopt(x), with the script as upvalue 1.
int Adopt(lua_State* L) {
  auto* script = static_cast<const ClassScript*>(lua_touserdata(L, lua_upvalueindex(1)));
  const void* data = lua_type(L, 1) == kLuaCdata ? lua_topointer(L, 1) : nullptr;
  if (!data) return luaL_error(L, "%s: not a script-side value", script->type->name.c_str());
  bool failed = false;
  {
    // The string lives in an inner block so that it is destroyed before lua_error, which does not
    // return here.
    std::string err;
    try {
      PushValue(L, script->adopt(data));
    } catch (const std::exception& e) {
      err = e.what();
      failed = true;
    }
    if (failed) lua_pushlstring(L, err.data(), err.size());
  }
  if (failed) return lua_error(L);
  return 1;
}

int ToObject(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_pushvalue(L, 1);
  StateShared::Of(L).cdataConverters.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  return 0;
}

// Pushes the class table of t (found through the globals by its qualified name) or nil.
void PushClassTable(lua_State* L, const reflect::TypeInfo& t) {
  std::string path = t.QualifiedName();
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    // For "A.B" the first pass takes A from the globals and the second takes B from A, then
    // returns. A step that is not a table ends in nil.
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? dot : dot - start);
    if (!lua_istable(L, -1)) break;
    lua_getfield(L, -1, part.c_str());
    lua_remove(L, -2);
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
  lua_pop(L, 1);
  lua_pushnil(L);
}

}  // namespace

void AddClassScript(ClassScript script) { Scripts().push_back(std::move(script)); }

void OpenClassScripts(lua_State* L) {
  for (const ClassScript& s : Scripts()) {
    if (luaL_loadbuffer(L, s.source.data(), s.source.size(), ("=" + s.type->name).c_str()) != 0)
      throw std::runtime_error(std::string("class script: ") + lua_tostring(L, -1));
    PushClassTable(L, *s.type);
    lua_createtable(L, 0, 2);
    lua_pushlightuserdata(L, const_cast<ClassScript*>(&s));
    lua_pushcclosure(L, Adopt, 1);
    lua_setfield(L, -2, "adopt");
    lua_pushcfunction(L, ToObject);
    lua_setfield(L, -2, "to_object");
    std::string err;
    if (!ProtectedCall(L, 2, 0, &err)) throw std::runtime_error("class script: " + err);
  }
}

bool AdoptCdata(lua_State* L, int idx) {
  StateShared& S = StateShared::Of(L);
  // Made absolute because the pushes below would shift a relative index: with 5 values, -1 becomes
  // 5 - 1 + 1 = 5.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  for (int ref : S.cdataConverters) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    // Any other answer means the converter declined, and the next one is asked. lua_replace pops
    // the proxy into the cdata's slot, so the stack height stays the same either way.
    if (lua_type(L, -1) == LUA_TUSERDATA) {
      lua_replace(L, idx);
      return true;
    }
    lua_pop(L, 1);
  }
  return false;
}

}  // namespace engine::lua
