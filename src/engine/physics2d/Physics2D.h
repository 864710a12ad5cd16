// Queries over the 2D colliders taking part in queries: what is at a world point, what a ray
// meets first, and what is under a screen point seen through a camera.
#pragma once

#include <vector>

#include "engine/physics2d/ColliderIndex.h"

namespace engine {

class Camera;

class Physics2D {
 public:
  // The collider containing the point on a layer of layerMask (bit n: layer n), preferring
  // the one nearest the camera; null when none.
  static Collider2D* OverlapPoint(Vector2 point, int layerMask = -1);
  static std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = -1);
  // The first collider met from origin along direction within distance (a zero direction
  // asks at the origin only), with where and how far.
  static ColliderHit2D Raycast(Vector2 origin, Vector2 direction, float distance = kNoLimit,
                               int layerMask = -1);
  // The screen point (pixels from the bottom-left, z the depth in front of the camera) made
  // a world point by the camera, then asked with a zero-direction ray.
  static ColliderHit2D HitAtScreenPoint(const Camera& camera, Vector3 screen, int layerMask = -1);

  static constexpr float kNoLimit = 1e30f;
};

}  // namespace engine
