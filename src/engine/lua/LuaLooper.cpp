/*
 * Passes a component's three frame callbacks on to a Lua machine held by raw pointer; Live lets
 * that pointer out only while the weak reference taken with it shows the machine still open, so
 * SetState must store both together.
 */
#include "engine/lua/LuaLooper.h"

#include "engine/lua/Binding.h"
#include "engine/lua/LuaState.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Time.h"

namespace engine::lua {

void LuaLooper::SetState(LuaState& state) {
  state_ = &state;
  shared_ = state.shared();
}

LuaState* LuaLooper::Live() const {
  auto s = shared_.lock();
  return s && s->L ? state_ : nullptr;
}

void LuaLooper::Update() {
  if (LuaState* s = Live()) s->Update(Time::deltaTime(), Time::unscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
  if (LuaState* s = Live()) s->LateUpdate();
}

void LuaLooper::FixedUpdate() {
  if (LuaState* s = Live()) s->FixedUpdate(Time::fixedDeltaTime());
}

GS_REGISTRATION { reflect::ClassBuilder<LuaLooper>("LuaLooper").Base<Component>().Hidden(); }

}  // namespace engine::lua
