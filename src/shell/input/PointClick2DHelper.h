// PointClick2DHelper: taps on 2D scene objects drawn by a camera (pieces on a board). It sits
// on the camera's object, follows the first touch, finds the 2D collider under it and reports
// a press, then a click when the finger is lifted over the same object. Touches over the
// interface are the interface's; a press that moves 10 pixels from where the finger went down
// is dropped.
#pragma once

#include <functional>

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

class PointClick2DHelper : public engine::Component {
  GS_OBJECT(PointClick2DHelper, engine::Component)

 public:
  using ClickEvent = std::function<void(engine::GameObject*, engine::Vector2, bool)>;
  using ClickDownEvent = std::function<void(engine::GameObject*, engine::Vector2)>;

  // The object's helper, added when missing.
  static PointClick2DHelper* Get(engine::GameObject* go);
  // The object whose 2D collider holds the screen point (pixels, z the depth in front of the
  // camera) seen through the camera; null when none.
  static engine::GameObject* Physics2DRaycast(engine::Camera* camera, engine::Vector3 screen);

  // The camera on the same object, found on first use.
  engine::Camera* ThisCamera();

  ClickEvent onClickEvent;          // (object, hit point, false) on a release over the pressed
  ClickDownEvent onClickDownEvent;  // (object, hit point) on a press over a collider
  engine::Handle<engine::GameObject> clickDownObj;  // pressed, not yet released
  int fingerId = -1;                                // the finger followed; -1: none

  // Whether the first touch this frame is a press (isDown) or a release to act on.
  bool IsClick(bool isDown);

  // Moving this far (pixels) from where the finger went down drops the press.
  static constexpr float kDropDistance = 10;

 protected:
  void Update() override;

 private:
  // The collider's object under the mouse position (which follows the first touch).
  engine::GameObject* HitUnderPointer(engine::Vector2& point);

  engine::Handle<engine::Camera> camera_;
  bool cameraLooked_ = false;
};
