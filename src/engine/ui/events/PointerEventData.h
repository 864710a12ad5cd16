// What an event handler is told: the base event record (used flag, the selection) and the
// pointer record kept per mouse button and per finger while it is tracked.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/GameObject.h"
#include "engine/object/Handle.h"
#include "engine/ui/GraphicRaycaster.h"

namespace engine {

class EventSystem;

class BaseEventData {
 public:
  virtual ~BaseEventData() = default;
  // A handler that consumed the event marks it; later handlers may look.
  void Use() { used_ = true; }
  bool used() const { return used_; }
  void Reset() { used_ = false; }
  GameObject* selectedObject() const;

 private:
  bool used_ = false;
};

class PointerEventData : public BaseEventData {
 public:
  enum class InputButton { Left = 0, Right = 1, Middle = 2 };

  // -1, -2, -3: the mouse's left, right and middle buttons; 0 and up: fingers.
  int pointerId = -1;
  InputButton button = InputButton::Left;
  Vector2 position;       // screen pixels, bottom-left origin
  Vector2 delta;          // movement since the previous event of this pointer
  Vector2 pressPosition;  // where the current press went down
  Vector2 scrollDelta;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  int clickCount = 0;
  double clickTime = 0;  // unscaled time of the last press

  // The object the pointer is over (hover), the one the press went to, the one dragged,
  // and the object actually hit by the press (which may not handle it).
  GameObject* pointerEnter() const { return pointerEnter_.Get(); }
  GameObject* pointerPress() const { return pointerPress_.Get(); }
  GameObject* pointerDrag() const { return pointerDrag_.Get(); }
  GameObject* rawPointerPress() const { return rawPointerPress_.Get(); }
  GameObject* lastPress() const { return lastPress_.Get(); }
  void SetPointerEnter(GameObject* go) { pointerEnter_ = go; }
  void SetPointerPress(GameObject* go);  // remembers the previous press as lastPress
  void SetPointerDrag(GameObject* go) { pointerDrag_ = go; }
  void SetRawPointerPress(GameObject* go) { rawPointerPress_ = go; }

  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  // The objects the pointer is inside, the entered object and its ancestors.
  std::vector<Handle<GameObject>> hovered;

  bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
  bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }
  // The object hovered as the current raycast saw it.
  GameObject* currentRaycastObject() const { return pointerCurrentRaycast.gameObject.Get(); }

 private:
  Handle<GameObject> pointerEnter_, pointerPress_, pointerDrag_, rawPointerPress_, lastPress_;
};

}  // namespace engine
