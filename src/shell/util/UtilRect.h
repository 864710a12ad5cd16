// Rectangles of interface objects compared in one space (what is inside a list's view), and
// the nearest component of a kind above a transform.
#pragma once

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace engine {
class Canvas;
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
