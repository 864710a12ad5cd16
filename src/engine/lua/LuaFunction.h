// A script function held by engine code: callable with registry values on the main thread;
// a script error inside it is logged with its traceback and yields nothing.
#pragma once

#include <memory>

#include "engine/reflect/Value.h"

struct lua_State;

namespace engine::lua {

struct StateShared;

class LuaFunction final : public reflect::Callable {
 public:
  LuaFunction(std::weak_ptr<StateShared> state, int ref) : state_(std::move(state)), ref_(ref) {}
  ~LuaFunction() override;
  reflect::Value Call(std::span<const reflect::Value> args) override;
  // Pushes the function itself when L belongs to its machine; false otherwise.
  bool PushTo(lua_State* L) const;
  // The same Lua function of the same machine.
  bool SameAs(const reflect::Callable& other) const override;

 private:
  std::weak_ptr<StateShared> state_;
  int ref_;
};

}  // namespace engine::lua
