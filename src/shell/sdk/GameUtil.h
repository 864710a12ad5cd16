// GameUtil: small static helpers the scripts use on scene objects: sprite sizes, world
// positions, switching an object and fading a transform's canvas group.
#pragma once

#include "engine/math/Math.h"

namespace engine {
class GameObject;
class Sprite;
class Transform;
}  // namespace engine

class GameUtil {
 public:
  // The sprite's bounds in world units (its rectangle over its pixels per unit); (0, 0)
  // without one.
  static engine::Vector2 GetSpriteSize(engine::Sprite* sprite);
  static void SetPosition(engine::GameObject* go, float x, float y, float z);
  static void SetPosition(engine::GameObject* go, float x, float y);  // z kept
  static void AddPosition(engine::GameObject* go, float x, float y, float z);
  // The pixel size of the sprite of the object's sprite renderer times its world scale;
  // (0, 0) when the object, the renderer or the sprite is missing.
  static engine::Vector2 GetSpritePixelSize(engine::GameObject* go);
  // The object's own active state before the call (false without an object); it changes
  // only when it differs from active.
  static bool SetGameObjectActive(engine::GameObject* go, bool active);
  // The alpha of the object's canvas group (one is added when it has none).
  static void SetTransformAlpha(engine::Transform* transform, float value);
};
