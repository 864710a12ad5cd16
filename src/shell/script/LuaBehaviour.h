// A component scripts add to interface objects: an optional canvas group, and switching the
// particle effects under the object off and back on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class GameObject;
}

namespace LuaFramework {

class LuaBehaviour : public engine::Component {
  GS_OBJECT(LuaBehaviour, engine::Component)

 public:
  // The canvas group this component added (an existing one is not stored).
  engine::Handle<engine::Component> canvasGroup;
  // Objects this component deactivated, by instance id; present only while effects are off.
  std::unique_ptr<std::map<uint64_t, bool>> particleSystems;

  static LuaBehaviour* AddBehaviour(engine::GameObject* go, bool addCanvasGroup = false);
  void SetParticleSystemEnable(bool value);
};

}  // namespace LuaFramework
