/*
 * Forwards 2D queries to the single ColliderIndex and registers them for scripts. Native callers
 * of the ray and screen queries get a hit with point and distance, while the script versions
 * return just the collider.
 */
#include "engine/physics2d/Physics2D.h"

#include <stdexcept>

#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"

namespace engine {

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
  return ColliderIndex::Get().OverlapPoint(point, layerMask);
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int layerMask) {
  return ColliderIndex::Get().OverlapPointAll(point, layerMask);
}

ColliderHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
  return ColliderIndex::Get().Raycast(origin, direction, distance, layerMask);
}

ColliderHit2D Physics2D::HitAtScreenPoint(const Camera& camera, Vector3 screen, int layerMask) {
  const Vector3 world = camera.ScreenToWorldPoint(screen);
  // The world z is dropped because shapes lie in x-y. The empty direction sends Raycast down its
  // zero-length branch, so the distance of 0 plays no part and layerMask alone filters the answer.
  return Raycast({world.x, world.y}, {}, 0, layerMask);
}

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<Physics2D>("Physics2D")
      .Doc("Point and ray queries over the enabled 2D colliders")
      .Method("OverlapPoint", &Physics2D::OverlapPoint, {"point", {"layerMask", -1}})
      .Doc(
          "The collider containing the world point on a layer of layerMask (nearest the "
          "camera first), nil when none")
      .Method("OverlapPointAll", &Physics2D::OverlapPointAll, {"point", {"layerMask", -1}})
      .Doc("Every collider containing the world point on a layer of layerMask, nearest first")
      .Method("Raycast",
              +[](Vector2 origin, Vector2 direction, float distance, int layerMask) {
                // Scripts lose the point and distance here; a miss has a null collider. The
                // default distance is finite, so Raycast uses it as it stands.
                return Physics2D::Raycast(origin, direction, distance, layerMask).collider;
              },
              {"origin", "direction", {"distance", Physics2D::kNoLimit}, {"layerMask", -1}})
      .Doc(
          "The first collider met from origin along direction within distance (a zero "
          "direction: the one at origin), nil when none")
      .Method("ColliderAtScreenPoint",
              +[](Camera* camera, Vector3 screen, int layerMask) -> Collider2D* {
                // A script may pass nil, whereas HitAtScreenPoint takes a reference, so the check
                // has to come before the dereference.
                if (!camera) throw std::invalid_argument("ColliderAtScreenPoint: camera is nil");
                return Physics2D::HitAtScreenPoint(*camera, screen, layerMask).collider;
              },
              {"camera", "screen", {"layerMask", -1}})
      .Doc(
          "The collider under a screen point (pixels, z the depth in front of the camera) "
          "seen through the camera, nil when none");
}

}  // namespace engine
