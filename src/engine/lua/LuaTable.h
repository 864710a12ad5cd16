// A reference to a script table held by engine code (a component's bound script object).
// It keeps the table alive until released and turns back into the same table in Lua.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "engine/reflect/Value.h"

struct lua_State;

namespace engine::lua {

struct StateShared;

class LuaTable {
 public:
  LuaTable(std::weak_ptr<StateShared> state, int ref) : state_(std::move(state)), ref_(ref) {}
  ~LuaTable();
  LuaTable(const LuaTable&) = delete;
  LuaTable& operator=(const LuaTable&) = delete;

  // Pushes the table onto L (nil when the machine is gone).
  void Push(lua_State* L) const;
  // True when both refer to the same table.
  bool SameAs(const LuaTable& other) const;
  // When t[name] is not nil, calls it as a method: t[name](t, args...). A script error is
  // logged with its traceback. True when a call was made.
  bool CallMethod(std::string_view name, std::span<const reflect::Value> args = {});
  // t[name] as a value (nothing when absent or the machine is gone).
  reflect::Value Get(std::string_view name) const;

 private:
  std::weak_ptr<StateShared> state_;
  int ref_;
};

using LuaTablePtr = std::shared_ptr<LuaTable>;

}  // namespace engine::lua
