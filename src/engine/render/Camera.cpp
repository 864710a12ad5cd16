/*
 * Keeps a list of the enabled cameras and converts points between world, viewport and screen.
 * OnEnable adds a camera to the list, OnDisable and the destructor take it out, and the static
 * functions all read it. Screen conversions go through the viewport ones, which scale by
 * orthographicSize and the screen's aspect, so a change of screen size takes effect at the next
 * call.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cstring>

#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/render/DrawList.h"
#include "engine/runtime/Screen.h"

namespace engine {

namespace {
// Holds plain pointers in the order of enabling and owns none of them, so a camera must leave the
// list before its memory goes.
std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> list;
  return list;
}
}  // namespace

float Camera::aspect() const {
  // A screen without height counts as square, which avoids a division by zero.
  return Screen::height() > 0 ? float(Screen::width()) / float(Screen::height()) : 1.0f;
}
int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

// The view ignores the transform's scale, as cameras do: position and rotation only.
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = transform();
  // Moves the point relative to the camera first and then undoes the rotation; the other order
  // would turn it about the world's origin.
  Vector3 local = t->rotation().Inverse() * (world - t->position());
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  // Maps -half..half to 0..1. With orthographicSize 5 and aspect 2, halfW is 10, so a local x of 5
  // gives 5 / 10 * 0.5 + 0.5 = 0.75. Points outside the view fall outside 0..1 and are not
  // clamped; z stays in world units.
  return {local.x / halfW * 0.5f + 0.5f, local.y / halfH * 0.5f + 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
  const Transform* t = transform();
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  // The exact reverse of WorldToViewportPoint: with halfW 10, a viewport x of 0.75 gives 0.25 * 2
  // * 10 = 5.
  Vector3 local{(vp.x - 0.5f) * 2 * halfW, (vp.y - 0.5f) * 2 * halfH, vp.z};
  return t->position() + t->rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 vp = WorldToViewportPoint(world);
  return {vp.x * float(pixelWidth()), vp.y * float(pixelHeight()), vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const float w = float(pixelWidth()), h = float(pixelHeight());
  // On a screen of zero size the point falls on the left or bottom edge of the view instead of
  // dividing by zero.
  return ViewportToWorldPoint({w > 0 ? screen.x / w : 0, h > 0 ? screen.y / h : 0, screen.z});
}

Camera* Camera::main() {
  Camera* best = nullptr;
  // The strict comparison keeps the earlier of two equal depths, so the result is also the first
  // camera of InDrawingOrder.
  for (Camera* c : Enabled())
    if (!best || c->depth < best->depth) best = c;
  return best;
}

// This is the live list, not a copy: enabling or disabling a camera while iterating over it
// invalidates the iteration.
const std::vector<Camera*>& Camera::allCameras() { return Enabled(); }

std::vector<Camera*> Camera::InDrawingOrder() {
  std::vector<Camera*> cameras = Enabled();
  // The sort works on a copy, so the order of enabling survives, and it must be stable for equal
  // depths to keep that order.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  return cameras;
}

// Folds each enabled camera into a hash, to be compared only for being different from an earlier
// result. Multiplying after each xor makes the order count, so the same cameras enabled in another
// order give another value. Position, rotation and orthographicSize are not included, so moving or
// zooming a camera leaves it unchanged.
uint64_t Camera::DrawingRevision() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (const Camera* c : Enabled()) {
    mix(uint64_t(reinterpret_cast<uintptr_t>(c)));
    uint32_t depthBits;
    // Takes the float's bits, since converting to an integer would make depths 0.25 and 0.5 both
    // 0.
    std::memcpy(&depthBits, &c->depth, 4);
    mix(depthBits);
    mix(uint32_t(c->cullingMask));
    const Color& bg = c->backgroundColor;
    mix(render::PackColor(bg.r, bg.g, bg.b, bg.a));
  }
  return h;
}

void Camera::OnEnable() {
  // Guards against a second entry, which would make the camera appear twice in the drawing order.
  // A camera enabled again goes to the end, and so behind others of its depth.
  if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end())
    Enabled().push_back(this);
}

void Camera::OnDisable() { std::erase(Enabled(), this); }

// Covers a camera destroyed while still listed; erasing one that has already left does nothing.
Camera::~Camera() { std::erase(Enabled(), this); }

}  // namespace engine

// Scripts reach these members by the strings given here, so renaming one breaks the scripts that
// use it. Each Doc describes the entry just before it, so the two must be moved together.
GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<Camera>("Camera")
      .Doc("An orthographic 2D view that draws the sprites on the layers of its culling mask")
      .Field("orthographicSize", &Camera::orthographicSize)
      .Doc("Half the view's height, in world units")
      .Field("depth", &Camera::depth)
      .Doc("Cameras draw in ascending depth; the first clears the frame")
      .Field("backgroundColor", &Camera::backgroundColor)
      .Doc("The colour the first camera clears the frame to")
      .Field("cullingMask", &Camera::cullingMask)
      .Doc("Bit n set: objects on layer n are drawn")
      .Property("orthographic", &Camera::orthographic)
      .Doc("Always true: cameras are orthographic")
      .Property("aspect", &Camera::aspect)
      .Doc("The screen's width over its height")
      .Property("pixelWidth", &Camera::pixelWidth)
      .Doc("Width of the view in pixels (the screen's)")
      .Property("pixelHeight", &Camera::pixelHeight)
      .Doc("Height of the view in pixels (the screen's)")
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint, {"world"})
      .Doc("A world point in screen pixels from the bottom-left; z is the distance in front")
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint, {"screen"})
      .Doc("A screen point (pixels, z the distance in front of the camera) in world space")
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint, {"world"})
      .Doc("A world point in the viewport, (0,0) bottom-left to (1,1) top-right")
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint, {"viewport"})
      .Doc("A viewport point ((0,0) bottom-left to (1,1) top-right) in world space")
      .StaticProperty("main", [] { return Camera::main(); })
      .Doc("The enabled camera of lowest depth, nil when none is enabled")
      .StaticProperty("allCameras", [] { return Camera::allCameras(); })
      .Doc("The enabled cameras, in the order they were enabled");
}
