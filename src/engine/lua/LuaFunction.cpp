/*
 * Lets C++ hold script functions and tables through registry references, compare them and call
 * into them. Both classes keep a weak link to the machine's shared state, and lock it and check
 * that the machine still exists before they use the reference. Calls run on the state's call
 * thread and end in CallOnTop, which logs a script error and gives an empty value in its place.
 */
#include "engine/lua/LuaFunction.h"

#include <stdexcept>

#include "engine/lua/Binding.h"
#include "engine/lua/LuaTable.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

namespace engine::lua {

// The reference is released only while the machine is there; a closed machine has taken its
// registry with it.
LuaFunction::~LuaFunction() {
  auto s = state_.lock();
  if (s && s->L) luaL_unref(s->L, LUA_REGISTRYINDEX, ref_);
}

bool LuaFunction::PushTo(lua_State* L) const {
  auto s = state_.lock();
  // A reference is a slot number in one machine's registry, so in another machine it could name an
  // unrelated value. On false nothing has been pushed.
  if (!s || !s->L || &StateShared::Of(L) != s.get()) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  return true;
}

bool LuaFunction::SameAs(const reflect::Callable& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LuaFunction*>(&other);
  if (!o) return false;
  auto s = state_.lock();
  if (!s || !s->L || s != o->state_.lock()) return false;
  lua_State* L = s->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, o->ref_);
  // The same function referenced twice has two different slot numbers, so the values themselves
  // are compared, without metamethods.
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

namespace {
// Calls the function on top of L (below its args) and converts its one result.
reflect::Value CallOnTop(lua_State* L, int top, int nargs) {
  std::string err;
  if (!ProtectedCall(L, nargs, 1, &err)) {
    lua_settop(L, top);
    Log::Error(err);
    return {};
  }
  reflect::Value r;
  try {
    r = ToValue(L, -1);
  } catch (const std::exception& e) {
    // A result that cannot be converted is logged and leaves r empty, just as a failed call does.
    Log::Error(std::string("script function result: ") + e.what());
  }
  lua_settop(L, top);
  return r;
}
}  // namespace

reflect::Value LuaFunction::Call(std::span<const reflect::Value> args) {
  if (!MainThreadQueue::IsMainThread())
    throw std::logic_error("a script function was called off the main thread");
  if (binding::LeafCallActive()) binding::RefuseLeafReentry();
  auto s = state_.lock();
  if (!s || !s->L) return {};
  lua_State* L = s->CallThread();
  int top = lua_gettop(L);
  lua_checkstack(L, int(args.size()) + 4);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  // If an argument cannot be pushed, the function and the arguments before it are dropped, so the
  // call thread's stack is left at its old height.
  try {
    for (const reflect::Value& a : args) PushValue(L, a);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  return CallOnTop(L, top, int(args.size()));
}

LuaTable::~LuaTable() {
  auto s = state_.lock();
  if (s && s->L) luaL_unref(s->L, LUA_REGISTRYINDEX, ref_);
}

void LuaTable::Push(lua_State* L) const {
  auto s = state_.lock();
  if (!s || !s->L || &StateShared::Of(L) != s.get()) {
    // Unlike PushTo, this pushes one value in every case, so callers can count on the stack
    // growing by one.
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

bool LuaTable::SameAs(const LuaTable& other) const {
  if (this == &other) return true;
  auto s = state_.lock();
  if (!s || !s->L || s != other.state_.lock()) return false;
  lua_State* L = s->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

reflect::Value LuaTable::Get(std::string_view name) const {
  if (binding::LeafCallActive()) binding::RefuseLeafReentry();
  auto s = state_.lock();
  if (!s || !s->L) return {};
  lua_State* L = s->CallThread();
  int top = lua_gettop(L);
  // The read goes through a script-side function, called protected with the table and the name as
  // its 2 arguments, so an error raised by an index metamethod is logged and not thrown through
  // C++.
  lua_rawgeti(L, LUA_REGISTRYINDEX, s->getFn);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_pushlstring(L, name.data(), name.size());
  return CallOnTop(L, top, 2);
}

bool LuaTable::CallMethod(std::string_view name, std::span<const reflect::Value> args) {
  if (!MainThreadQueue::IsMainThread())
    throw std::logic_error("a script table was called off the main thread");
  if (binding::LeafCallActive()) binding::RefuseLeafReentry();
  auto s = state_.lock();
  if (!s || !s->L) return false;
  lua_State* L = s->CallThread();
  int top = lua_gettop(L);
  lua_checkstack(L, int(args.size()) + 5);
  // The look-up runs protected too: the table's metamethods are script code.
  lua_rawgeti(L, LUA_REGISTRYINDEX, s->callMethodFn);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_pushlstring(L, name.data(), name.size());
  for (const reflect::Value& a : args) PushValue(L, a);
  // The table and the name come before the caller's arguments: 3 arguments make a call with 5.
  reflect::Value called = CallOnTop(L, top, int(args.size()) + 2);
  // A script error comes back from CallOnTop as an empty value, which is not a bool and so gives
  // false.
  return called.Is<bool>() && *called.As<bool>();
}

}  // namespace engine::lua
