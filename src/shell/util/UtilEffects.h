// Util's short cuts over particle effects and line renderers: thin, and doing nothing for a
// missing object or component.
#pragma once

#include <vector>

#include "engine/math/Math.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

namespace LuaFramework {

class UtilEffects {
 public:
  static void SetLineRenderPositions(engine::GameObject* go, std::vector<engine::Vector3> points);
  static void SetLineRenderPosition(engine::GameObject* go, int index, float x, float y, float z);
  // Every particle system at or below go that is enabled on an active object.
  static void SetParticleSystemSpeed(engine::GameObject* go, float speed);
  // Multiplies the speed of those systems and of the active animators there.
  static void SetEffectSpeed(engine::GameObject* go, float multiple);
  static void PlayParticleSystem(engine::Transform* t);
  static void StopParticleSystem(engine::Transform* t);
  // saction: 0 none, 1 disable, 2 destroy, 3 callback; other values throw.
  static void SetParticleSystem(engine::Transform* t, bool loop, int saction);
};

}  // namespace LuaFramework
