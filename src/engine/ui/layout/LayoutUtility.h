// The sizes a rectangle asks its layout parent for, gathered from the layout elements on its
// object (texts, images, layout groups, LayoutElement): per property the element of highest
// layoutPriority that sets it (values below 0 are unset) wins, the largest value among equals.
#pragma once

#include "engine/math/Math.h"

namespace engine {

class RectTransform;
class GameObject;

class LayoutUtility {
 public:
  // axis 0 = horizontal, 1 = vertical.
  static float GetMinSize(const RectTransform* rect, int axis);
  // Never below the min size.
  static float GetPreferredSize(const RectTransform* rect, int axis);
  static float GetFlexibleSize(const RectTransform* rect, int axis);
  // True when an enabled layout ignorer on the object takes it out of its parent's layout.
  static bool IgnoresLayout(const GameObject* go);
};

}  // namespace engine
