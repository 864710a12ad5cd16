// Internal to the Lua machine: per-machine state reachable from every Lua thread, and the
// conversions between registry values and Lua values used by the generated bindings.
#pragma once

#include <lua.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/Value.h"
#include "engine/reflect/ValueTypes.h"

namespace engine::lua {

class LuaState;

// lua_type of an FFI cdata value (LuaJIT's own type, past the standard ones).
constexpr int kLuaCdata = 10;

struct StateShared {
  lua_State* L = nullptr;       // the main thread; null once the machine is closed
  lua_State* active = nullptr;  // the thread inside a bound call, where callbacks run
  size_t bytesInUse = 0;
  int proxyCache = LUA_NOREF;  // weak-valued: instance id or pointer -> proxy
  // The prelude's metatables of the value types, in the order of reflect::ValueTypes().
  int valueMeta[reflect::kValueTypeCount] = {LUA_NOREF, LUA_NOREF, LUA_NOREF,
                                             LUA_NOREF, LUA_NOREF, LUA_NOREF};
  int updateFn = LUA_NOREF, lateUpdateFn = LUA_NOREF, fixedUpdateFn = LUA_NOREF;
  int makeIndexFn = LUA_NOREF;       // the prelude's builder of proxy __index functions
  int makeLeafFn = LUA_NOREF;        // (signature, group, metatable, general closure, defaults)
  int makeFieldFn = LUA_NOREF;       // (signature, member, general function, its key, display)
  int makeClassIndexFn = LUA_NOREF;  // the builder of class tables' __index and __newindex
  int makeNewIndexFn = LUA_NOREF;    // the builder of proxy __newindex functions
  bool generalOnly = false;          // every member through the general path (LuaState::Calls)
  int callMethodFn = LUA_NOREF;      // (t, name, ...): calls t[name](t, ...) when present
  int getFn = LUA_NOREF;             // (t, name): t[name], metamethods included
  int tracebackFn = LUA_NOREF;       // the error handler of protected calls, made once
  std::unordered_map<const reflect::TypeInfo*, int> proxyMeta;  // registry refs
  std::vector<int> cdataConverters;  // class scripts' to_object functions (registry refs)

  static StateShared& Of(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<StateShared*>(ud);
  }
  // The thread callbacks run on: the one inside a bound call, else the main thread.
  lua_State* CallThread() const { return active ? active : L; }
  std::weak_ptr<StateShared> weak;  // to hand to references that may outlive the machine
  uint64_t serial = 0;              // this machine's number, never reused in the process
};

// Pushes a registry value (objects as proxies, value types as tables, lists as sequences).
void PushValue(lua_State* L, const reflect::Value& v);
// Reads the Lua value at idx; `expected` (may be null) guides tables, numbers and strings.
reflect::Value ToValue(lua_State* L, int idx, const reflect::TypeRef* expected = nullptr);
// True when the Lua value at idx can be passed where `t` is expected.
bool Accepts(lua_State* L, int idx, const reflect::TypeRef& t);

namespace binding {
// Whether a member is being called through the FFI, where no script code may run;
// RefuseLeafReentry throws for it and marks that call failed (LeafCalls).
bool LeafCallActive();
[[noreturn]] void RefuseLeafReentry();
}  // namespace binding

// Hands the FFI entry points of leaf members to the prelude's table at `internal`.
void OpenFastPaths(lua_State* L, int internal);
// Creates the module and class tables of every script-visible registered type.
void OpenBindings(lua_State* L);
// Runs the class scripts (ClassScript.h) in a machine whose classes are bound.
void OpenClassScripts(lua_State* L);
// Replaces the cdata at idx with the proxy of the object it stands for, when a class script
// claims it; false otherwise.
bool AdoptCdata(lua_State* L, int idx);
// Pushes a function that turns an error into its message with a traceback.
int PushTraceback(lua_State* L);
// Calls the function below nargs arguments on top of L under a traceback handler. Returns
// the error text (message and traceback) on failure; nresults are left on success.
bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error);
// Pushes the machine's traceback handler; returns its index.
int PushHandler(lua_State* L);

}  // namespace engine::lua
