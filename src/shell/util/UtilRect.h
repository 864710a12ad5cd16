// Rectangles of interface objects compared in one space (what is inside a list's view), and
// the nearest component of a kind above a transform.
#pragma once

#include <optional>

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace engine {
class Camera;
class Canvas;
class RectTransform;
}  // namespace engine

namespace LuaFramework {

class UtilRect {
 public:
  // child's box in root's local space: the smallest rectangle holding its four world corners
  // brought into root. A child that is not an interface rectangle gives the empty rectangle
  // at the origin; so does a missing one.
  static engine::Rect CalculateRelativeRect(engine::Transform* root, engine::Transform* child);
  // Whether the boxes of t1 and t2, both in root's space, overlap; touching edges count.
  static bool UIIntersect(engine::Transform* root, engine::Transform* t1, engine::Transform* t2);
  // Screen points and rectangles: a rectangle under a screen-space canvas has screen pixels
  // for its world space, so cameras do not apply to it; one under a world-space canvas (or
  // none) is seen through the camera given, and without a camera its world space is taken
  // as screen pixels too.

  // world projected to the screen by worldCamera (none: world is a screen point), then into
  // rect's local plane as uiCamera sees it; z is 0. The origin for a missing rect, or when
  // the view runs along rect's plane.
  static engine::Vector3 CalWorldPositionToLocalRect(engine::RectTransform* rect,
                                                     engine::Vector3 world,
                                                     engine::Camera* worldCamera,
                                                     engine::Camera* uiCamera);
  // rect's world position projected to the screen as rectCamera sees it, then into target's
  // local plane as targetCamera sees it; z is 0.
  static engine::Vector3 RectPositionToLocalRect(engine::RectTransform* rect,
                                                 engine::RectTransform* target,
                                                 engine::Camera* rectCamera,
                                                 engine::Camera* targetCamera);
  // The screen point in rect's local plane (z 0), if the view meets that plane.
  static std::optional<engine::Vector3> ScreenPointToLocal(engine::RectTransform* rect,
                                                           engine::Vector2 screen,
                                                           engine::Camera* camera);

  // The nearest canvas at or above t; none at the top or for a missing t.
  static engine::Canvas* GetRootCanvas(engine::Transform* t);

  // The first T from t itself up through its parents that is not destroyed or about to be.
  template <class T>
  static T* GetRootComponent(engine::Transform* t) {
    for (; t; t = t->parent())
      if (T* c = t->gameObject()->GetComponent<T>(); c && !c->IsDestroyPending()) return c;
    return nullptr;
  }
};

}  // namespace LuaFramework
