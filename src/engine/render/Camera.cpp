#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Screen.h"

namespace engine {

namespace {
std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> list;
  return list;
}
}  // namespace

float Camera::aspect() const {
  return Screen::height() > 0 ? float(Screen::width()) / float(Screen::height()) : 1.0f;
}
int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

// The view ignores the transform's scale, as cameras do: position and rotation only.
Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = transform();
  Vector3 local = t->rotation().Inverse() * (world - t->position());
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  return {local.x / halfW * 0.5f + 0.5f, local.y / halfH * 0.5f + 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
  const Transform* t = transform();
  const float halfH = orthographicSize, halfW = orthographicSize * aspect();
  Vector3 local{(vp.x - 0.5f) * 2 * halfW, (vp.y - 0.5f) * 2 * halfH, vp.z};
  return t->position() + t->rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 vp = WorldToViewportPoint(world);
  return {vp.x * float(pixelWidth()), vp.y * float(pixelHeight()), vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const float w = float(pixelWidth()), h = float(pixelHeight());
  return ViewportToWorldPoint({w > 0 ? screen.x / w : 0, h > 0 ? screen.y / h : 0, screen.z});
}

Camera* Camera::main() {
  Camera* best = nullptr;
  for (Camera* c : Enabled())
    if (!best || c->depth < best->depth) best = c;
  return best;
}

const std::vector<Camera*>& Camera::allCameras() { return Enabled(); }

void Camera::OnEnable() {
  if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end())
    Enabled().push_back(this);
}

void Camera::OnDisable() { std::erase(Enabled(), this); }

Camera::~Camera() { std::erase(Enabled(), this); }

}  // namespace engine

GS_REGISTRATION {
  using namespace engine;
  using reflect::Access;
  reflect::ClassBuilder<Camera>("Camera")
      .Base<Component>()
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("depth", &Camera::depth)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("cullingMask", &Camera::cullingMask)
      .Property("orthographic", &Camera::orthographic)
      .Property("aspect", &Camera::aspect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .StaticProperty("main", [] { return Camera::main(); })
      .StaticProperty("allCameras", [] { return Camera::allCameras(); });
}
