// Small motion components layouts attach to objects: MoveEffect travels between two local
// points for ever, Shake bobs its object up and down for ever, TransformFollower keeps an
// object, or a widget, at a fixed offset from another object.
#pragma once

#include "engine/math/Math.h"
#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/tween/Tweens.h"

namespace engine {
class Camera;
class RectTransform;
class Transform;
}  // namespace engine

// Forward: beginPoint to endPoint; then back to beginPoint when thereAndBack, otherwise a jump
// to beginPoint and forward again. Each leg lasts duration.
class MoveEffect : public engine::Component {
  GS_OBJECT(MoveEffect, engine::Component)

 public:
  engine::Vector3 beginPoint;
  engine::Vector3 endPoint;
  bool thereAndBack = true;
  float duration = 1;

 protected:
  void Start() override;

 private:
  void Forward();
  void Backward();
};

// The local y goes to 9 and back, 0.8 s each way, for ever.
class Shake : public engine::Component {
  GS_OBJECT(Shake, engine::Component)

 protected:
  void Start() override;
};

// Follows `target` at the offset it had when the target was set; with a widget, keeps the
// widget at its offset from where the target shows on screen. Set the target before the
// widget: the widget's offset is measured through the camera the target brought.
class TransformFollower : public engine::Component {
  GS_OBJECT(TransformFollower, engine::Component)

 public:
  engine::Handle<engine::Transform> target;
  engine::Handle<engine::RectTransform> uiTransform;
  engine::Handle<engine::Camera> m_camera;
  engine::Vector3 initOffset;

  engine::Transform* Target() const;
  void SetTarget(engine::Transform* t);
  engine::RectTransform* UiTransform1() const;
  void SetUiTransform1(engine::RectTransform* t);

 protected:
  void LateUpdate() override;

 private:
  // The target's screen point through m_camera; false without a camera or a target.
  bool TargetOnScreen(engine::Vector3& out) const;
};
