/*
 * Follows the first touch and turns it into a press and then a click on 2D colliders seen through
 * the camera on the same object. Update asks IsClick about a press, then about a release, and uses
 * HitUnderPointer to find the object. fingerId and clickDownObj carry the state from one frame to
 * the next: the finger being followed and the object it pressed. A click needs the release to land
 * on that same object.
 */
#include "shell/input/PointClick2DHelper.h"

#include <stdexcept>

#include "engine/input/Input.h"
#include "engine/object/GameObject.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/ui/events/EventSystem.h"

using engine::GameObject;
using engine::input::Input;
using engine::input::TouchPhase;

PointClick2DHelper* PointClick2DHelper::Get(GameObject* go) {
  if (!go) throw std::invalid_argument("PointClick2DHelper.Get needs an object");
  auto* h = go->GetComponent<PointClick2DHelper>();
  return h ? h : go->AddComponent<PointClick2DHelper>();
}

GameObject* PointClick2DHelper::Physics2DRaycast(engine::Camera* camera, engine::Vector3 screen) {
  if (!camera) throw std::invalid_argument("Physics2DRaycast: camera is nil");
  engine::ColliderHit2D hit = engine::Physics2D::HitAtScreenPoint(*camera, screen);
  return hit ? hit.collider->gameObject() : nullptr;
}

engine::Camera* PointClick2DHelper::ThisCamera() {
  // The flag records that the search was made, not that it succeeded. An object without a camera
  // is searched once, and a camera added after that first call is not picked up.
  if (!cameraLooked_) {
    cameraLooked_ = true;
    camera_ = GetComponent<engine::Camera>();
  }
  return camera_.Get();
}

// This is more than a query: it updates fingerId and may clear clickDownObj, so an extra call in a
// frame can change what Update sees.
bool PointClick2DHelper::IsClick(bool isDown) {
  if (Input::touchCount() == 0) return false;
  const engine::input::Touch touch = Input::GetTouch(0);
  if (clickDownObj.Get() && touch.phase == TouchPhase::Moved) {
    const engine::Vector2 moved = touch.position - touch.rawPosition;
    // Squared lengths are compared, which needs no square root. A move of (6, 8) gives 36 + 64 =
    // 100 and drops the press, while (6, 7) gives 85 and keeps it.
    if (moved.x * moved.x + moved.y * moved.y >= kDropDistance * kDropDistance)
      clickDownObj = nullptr;
  }
  // This comes after the distance check, so a finger that has slid onto the interface can still
  // drop its press.
  if (engine::EventSystem* es = engine::EventSystem::current();
      es && es->IsPointerOverGameObject(touch.fingerId))
    return false;
  if (isDown) {
    if (touch.phase == TouchPhase::Began) {
      if (fingerId == touch.fingerId) return false;
      fingerId = touch.fingerId;
      return true;
    }
    // Takes up a touch whose first frame was not accepted, for example one that began over the
    // interface and then slid off it: fingerId is still -1, so it counts as a press now.
    if ((touch.phase == TouchPhase::Stationary || touch.phase == TouchPhase::Moved) &&
        fingerId == -1) {
      fingerId = touch.fingerId;
      return true;
    }
    return false;
  }
  if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
    // Forgetting the finger lets a later touch with the same id count as a new press.
    fingerId = -1;
    return true;
  }
  return false;
}

GameObject* PointClick2DHelper::HitUnderPointer(engine::Vector2& point) {
  const engine::Vector2 at = Input::mousePosition();
  // ThisCamera() is dereferenced unchecked; Update calls this only after finding a camera.
  engine::ColliderHit2D hit = engine::Physics2D::HitAtScreenPoint(*ThisCamera(), {at.x, at.y, 0});
  point = hit.point;
  return hit ? hit.collider->gameObject() : nullptr;
}

void PointClick2DHelper::Update() {
  if (!ThisCamera() || !onClickEvent) return;
  engine::Vector2 point;
  if (IsClick(true)) {
    GameObject* hit = HitUnderPointer(point);
    if (!hit) return;
    clickDownObj = hit;
    if (onClickDownEvent) {
      ClickDownEvent call = onClickDownEvent;  // the callback may replace it
      call(hit, point);
    }
    return;
  }
  // IsClick(false) is tested first because it must reset fingerId on a release even when no object
  // is pressed.
  if (!IsClick(false) || !clickDownObj.Get()) return;
  GameObject* hit = HitUnderPointer(point);
  GameObject* pressed = clickDownObj.Get();
  // Cleared before the comparison and the callback, so one press gives at most one click, and a
  // release elsewhere ends the press too.
  clickDownObj = nullptr;
  if (hit && hit == pressed) {
    ClickEvent call = onClickEvent;
    call(hit, point, false);
  }
}

GS_REGISTRATION {
  using P = PointClick2DHelper;
  engine::reflect::ClassBuilder<P>("PointClick2DHelper")
      .Doc("Taps on 2D colliders seen through the camera on its object: press, then click")
      .Method("Get", &P::Get, {"go"})
      .ReachesScripts()
      .Doc("The object's PointClick2DHelper, added when missing")
      .Method("Physics2DRaycast", &P::Physics2DRaycast, {"camera", "screenPos"})
      .Doc(
          "The object whose 2D collider holds the screen point (pixels, z the depth) seen "
          "through the camera, nil when none")
      .Field("onClickEvent", &P::onClickEvent)
      .NotSerialized()
      .Doc(
          "f(go, hitPoint, false) when a touch is lifted over the object it pressed; nothing "
          "is watched while unset")
      .Field("onClickDownEvent", &P::onClickDownEvent)
      .NotSerialized()
      .Doc("f(go, hitPoint) when a touch presses a 2D collider")
      .Property("ThisCamera", &P::ThisCamera)
      .Doc("The camera on the same object, nil when none");
}
