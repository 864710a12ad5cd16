/*
 * Three independent motion components. MoveEffect and Shake start from Start and are then driven
 * by tweens: MoveEffect chains one tween per leg through completion callbacks, while Shake uses a
 * single looping one. TransformFollower works without tweens: its setters measure an offset once,
 * and LateUpdate applies it again on each call, either to its own transform or to a widget.
 */
#include "shell/motion/Effects.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/tween/Shortcuts.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "shell/motion/UtilTween.h"

using namespace engine;

namespace {

// Joins the anchored x and y with the local z, the same three values LateUpdate writes back, so an
// offset measured with this can be applied there unchanged.
Vector3 Anchored3D(const RectTransform* t) {
  Vector2 a = t->anchoredPosition();
  return {a.x, a.y, t->localPosition.z};
}

}  // namespace

void MoveEffect::Start() { Forward(); }

// Each leg's completion starts the next only while this component lives, so removing it
// stops the travel after the leg under way.
void MoveEffect::Forward() {
  Transform* t = transform();
  // Placing the object first makes each forward leg start exactly at beginPoint. Without
  // thereAndBack, this is also the jump back from endPoint.
  t->SetLocalPosition(beginPoint);
  Handle<MoveEffect> self(this);
  UtilTween::DOMove(t, endPoint, duration, [self] {
    // thereAndBack is read when the leg ends, so a change made during a leg decides the next one.
    // The handle yields null once the component is gone, and the chain ends there.
    if (MoveEffect* m = self.Get()) m->thereAndBack ? m->Backward() : m->Forward();
  });
}

void MoveEffect::Backward() {
  Transform* t = transform();
  t->SetLocalPosition(endPoint);
  Handle<MoveEffect> self(this);
  UtilTween::DOMove(t, beginPoint, duration, [self] {
    if (MoveEffect* m = self.Get()) m->Forward();
  });
}

void Shake::Start() {
  // Axis 1 is y. From a local y of 4, the object reaches 9 after 0.8 s and is back at 4 after 1.6
  // s; the loop count of -1 repeats this without end.
  tween::TweenId id = tween::LocalMoveAxis(transform(), 1, 9, 0.8f, false);
  tween::Tweens::SetLoops(id, -1, tween::LoopMode::Yoyo);
}

Transform* TransformFollower::Target() const { return target.Get(); }

void TransformFollower::SetTarget(Transform* t) {
  target = t;
  // Clearing the target keeps the old offset and camera; LateUpdate then has nothing to follow.
  if (!t) return;
  // With this object at x = 5 and the target at x = 3 the offset is 2, so when the target moves to
  // x = 10, LateUpdate puts this object at x = 12.
  initOffset = transform()->position() - t->position();
  m_camera = Camera::main();
}

RectTransform* TransformFollower::UiTransform1() const { return uiTransform.Get(); }

void TransformFollower::SetUiTransform1(RectTransform* t) {
  uiTransform = t;
  if (!t) return;
  Vector3 screen;
  // Measured before m_camera is replaced below, so the camera in use is the one SetTarget stored.
  // Without a camera or a target, initOffset keeps its earlier value.
  if (TargetOnScreen(screen)) initOffset = Anchored3D(t) - screen;
  Canvas* canvas = t->root()->gameObject()->GetComponent<Canvas>();
  // From here on, LateUpdate projects the target through the root canvas's world camera. If this
  // is null, the widget stays put.
  m_camera = canvas ? canvas->worldCamera() : nullptr;
}

bool TransformFollower::TargetOnScreen(Vector3& out) const {
  Camera* cam = m_camera.Get();
  Transform* t = target.Get();
  if (!cam || !t) return false;
  out = cam->WorldToScreenPoint(t->position());
  return true;
}

void TransformFollower::LateUpdate() {
  // A widget takes precedence: while one is set, this component's own transform is not moved.
  if (RectTransform* ui = uiTransform.Get()) {
    // A widget follower without a camera or a target stays where it is.
    Vector3 screen;
    if (!TargetOnScreen(screen)) return;
    // If the target showed at (400, 300) when the widget was anchored at (420, 350), the offset is
    // (20, 50); a target now at (500, 300) puts the widget at (520, 350).
    Vector3 p = initOffset + screen;
    ui->SetAnchoredPosition({p.x, p.y});
    // Read after SetAnchoredPosition, so writing the local position back for the sake of z keeps
    // the x and y just set.
    Vector3 local = ui->localPosition;
    local.z = p.z;
    ui->SetLocalPosition(local);
    return;
  }
  if (Transform* t = target.Get()) transform()->SetPosition(t->position() + initOffset);
}

// The lower-case properties assign the handles directly, so restoring them leaves initOffset and
// the other handles alone. Target and UiTransform1 go through the setters, which measure the
// offset again and replace the camera.
GS_REGISTRATION {
  reflect::ClassBuilder<MoveEffect>("MoveEffect")
      .Hidden()
      .Doc("Moves its object between two local points for ever, from its first frame")
      .Field("beginPoint", &MoveEffect::beginPoint)
      .Doc("Where each forward leg starts (local position)")
      .Field("endPoint", &MoveEffect::endPoint)
      .Doc("Where each forward leg ends (local position)")
      .Field("thereAndBack", &MoveEffect::thereAndBack)
      .Doc("Travel back after each forward leg; otherwise jump to beginPoint and go again")
      .Field("duration", &MoveEffect::duration)
      .Doc("Seconds each leg lasts");
  reflect::ClassBuilder<Shake>("Shake").Hidden().Doc(
      "Bobs its object's local y to 9 and back, 0.8 s each way, for ever");
  auto getTarget = [](TransformFollower& f) { return f.target.Get(); };
  auto setTarget = [](TransformFollower& f, Transform* t) { f.target = t; };
  auto getUi = [](TransformFollower& f) { return f.uiTransform.Get(); };
  auto setUi = [](TransformFollower& f, RectTransform* t) { f.uiTransform = t; };
  auto getCamera = [](TransformFollower& f) { return f.m_camera.Get(); };
  auto setCamera = [](TransformFollower& f, Camera* c) { f.m_camera = c; };
  reflect::ClassBuilder<TransformFollower>("TransformFollower")
      .Hidden()
      .Doc("Keeps its object, or a widget, at a fixed offset from another object")
      .Property("target", getTarget, setTarget)
      .Serialized()
      .Doc("The followed transform, as stored (no offset measured)")
      .Property("uiTransform", getUi, setUi)
      .Serialized()
      .Doc("The widget kept at its offset from the target's screen point, or none")
      .Property("m_camera", getCamera, setCamera)
      .Serialized()
      .Doc("The camera the target's screen point is seen through")
      .Field("initOffset", &TransformFollower::initOffset)
      .Doc("The offset kept: in world space, or in the widget's anchored space")
      .Property("Target", &TransformFollower::Target, &TransformFollower::SetTarget)
      .Doc("Follows this transform from the offset it has now, seen by the main camera")
      .Property("UiTransform1", &TransformFollower::UiTransform1,
                &TransformFollower::SetUiTransform1)
      .Doc(
          "Keeps this widget at the offset it has now from the target's screen point; set "
          "Target first");
}
