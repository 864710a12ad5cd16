// The per-frame driver: a component that hands each frame's Update, LateUpdate and
// FixedUpdate to the machine's UpdateBeat, LateUpdateBeat and FixedUpdateBeat events and
// resumes the waiting coroutines.
#pragma once

#include <memory>

#include "engine/object/Component.h"

namespace engine::lua {

class LuaState;
struct StateShared;

class LuaLooper : public Component {
  GS_OBJECT(LuaLooper, Component)

 public:
  // The machine to drive. The looper does nothing once the machine is gone.
  void SetState(LuaState& state);

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  LuaState* Live() const;
  LuaState* state_ = nullptr;
  std::weak_ptr<StateShared> shared_;
};

}  // namespace engine::lua
