/*
 * Brings boxes and points of interface objects from one coordinate space into another. Boxes are
 * compared by taking the corners of both into the local space of a shared root. Points travel in
 * two steps: ToScreen takes a world position to the screen, then ScreenPointToLocal casts a ray
 * from there onto a rectangle's plane. Both steps use InScreenSpace to decide whether a given
 * camera applies to a rectangle.
 */
#include "shell/util/UtilRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "shell/util/Util.h"

namespace LuaFramework {

engine::Rect UtilRect::CalculateRelativeRect(engine::Transform* root, engine::Transform* child) {
  // The cast gives null both for a null child and for a transform of another kind, so one test
  // covers the two.
  auto* rt = dynamic_cast<engine::RectTransform*>(child);
  if (!rt || !root) return {};
  constexpr float kBig = std::numeric_limits<float>::max();
  // The bounds start inside out, so the first corner replaces all four of them.
  float minX = kBig, minY = kBig, maxX = -kBig, maxY = -kBig;
  // All four corners are needed because child may be turned relative to root: a 10 by 10 square at
  // 45 degrees gives a box about 14.1 wide and high.
  for (const engine::Vector3& corner : rt->GetWorldCorners()) {
    engine::Vector3 p = root->InverseTransformPoint(corner);
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

bool UtilRect::UIIntersect(engine::Transform* root, engine::Transform* t1, engine::Transform* t2) {
  engine::Rect a = CalculateRelativeRect(root, t1);
  engine::Rect b = CalculateRelativeRect(root, t2);
  // The boxes are apart on an axis when the larger minimum lies beyond the smaller maximum. Spans
  // 0 to 10 and 10 to 20 compare 10 > 10 and still overlap; with 12 to 20, 12 > 10 ends it.
  if (std::max(a.yMin(), b.yMin()) > std::min(a.yMax(), b.yMax())) return false;
  if (std::max(a.xMin(), b.xMin()) > std::min(a.xMax(), b.xMax())) return false;
  return true;
}

namespace {

// Whether t's world space is screen pixels: it lies under a canvas drawn in screen space.
bool InScreenSpace(const engine::Transform* t) {
  // The mode is read from the root canvas, not the nearest one, so a nested canvas follows the
  // outermost.
  const engine::Canvas* c = engine::Canvas::FindFor(t);
  return c && c->rootCanvas()->renderMode() != engine::RenderMode::WorldSpace;
}

// A null space means the point belongs to no rectangle, so a given camera is then used without
// asking about a canvas. Otherwise x and y pass through as pixels and z is dropped.
engine::Vector2 ToScreen(const engine::Transform* space, engine::Vector3 world,
                         const engine::Camera* camera) {
  if (camera && !(space && InScreenSpace(space))) {
    const engine::Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  return {world.x, world.y};
}

}  // namespace

std::optional<engine::Vector3> UtilRect::ScreenPointToLocal(engine::RectTransform* rect,
                                                            engine::Vector2 screen,
                                                            engine::Camera* camera) {
  if (!rect) return std::nullopt;
  // The view's ray from the screen point, in world space, then in rect's local space, where
  // the rectangle's plane is z = 0.
  engine::Vector3 origin{screen.x, screen.y, 0}, ahead{screen.x, screen.y, 1};
  // Two depths at the same screen point give the ray its direction. Without a camera, or in screen
  // space, it runs straight along z from the pixel.
  if (camera && !InScreenSpace(rect)) {
    origin = camera->ScreenToWorldPoint({screen.x, screen.y, 0});
    ahead = camera->ScreenToWorldPoint({screen.x, screen.y, 1});
  }
  const engine::Vector3 o = rect->InverseTransformPoint(origin);
  const engine::Vector3 a = rect->InverseTransformPoint(ahead);
  const float dz = a.z - o.z;
  // Both ends have nearly the same local z, so the ray runs along the plane and the division below
  // would blow up.
  if (std::abs(dz) < 1e-6f) return std::nullopt;
  // t is where local z reaches 0. With o = (0, 0, -10) and a = (1, 0, -8), dz is 2 and t is 5,
  // giving (5, 0, 0). t is not limited to 0 to 1, since the two points only fix the line.
  const float t = -o.z / dz;
  return engine::Vector3{o.x + (a.x - o.x) * t, o.y + (a.y - o.y) * t, 0};
}

// A failed conversion and a true hit at the origin give the same result; call ScreenPointToLocal
// to tell them apart.
engine::Vector3 UtilRect::CalWorldPositionToLocalRect(engine::RectTransform* rect,
                                                      engine::Vector3 world,
                                                      engine::Camera* worldCamera,
                                                      engine::Camera* uiCamera) {
  const engine::Vector2 screen = ToScreen(nullptr, world, worldCamera);
  return ScreenPointToLocal(rect, screen, uiCamera).value_or(engine::Vector3{});
}

engine::Vector3 UtilRect::RectPositionToLocalRect(engine::RectTransform* rect,
                                                  engine::RectTransform* target,
                                                  engine::Camera* rectCamera,
                                                  engine::Camera* targetCamera) {
  // rect is read on the next line and must be checked here, while a null target is caught inside
  // ScreenPointToLocal.
  if (!rect) return {};
  const engine::Vector2 screen = ToScreen(rect, rect->position(), rectCamera);
  return ScreenPointToLocal(target, screen, targetCamera).value_or(engine::Vector3{});
}

// The search starts at t itself and passes over canvases about to be destroyed, so a nested canvas
// is returned before the one around it.
engine::Canvas* UtilRect::GetRootCanvas(engine::Transform* t) {
  return GetRootComponent<engine::Canvas>(t);
}

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("CalculateRelativeRect", &UtilRect::CalculateRelativeRect, {"root", "child"})
      .Doc("child's box in root's local space; the empty rectangle when child is no UI rect")
      .Method("UIIntersect", &UtilRect::UIIntersect, {"root", "t1", "t2"})
      .Doc("Whether the boxes of t1 and t2, both taken in root's space, overlap (touching counts)")
      .Method("CalWorldPositionToLocalRect", &UtilRect::CalWorldPositionToLocalRect,
              {"rect", "worldPosition", "worldCamera", "uiCamera"})
      .Doc("A world position seen by worldCamera, as a point in rect's local plane (z 0)")
      .Method("RectPositionToLocalRect", &UtilRect::RectPositionToLocalRect,
              {"rect", "target", "rectCamera", "targetCamera"})
      .Doc("rect's position on the screen, as a point in target's local plane (z 0)")
      .Method("GetRootCanvas", &UtilRect::GetRootCanvas, {"t"})
      .Doc("The nearest canvas at or above the transform, or nil");
}

}  // namespace LuaFramework
