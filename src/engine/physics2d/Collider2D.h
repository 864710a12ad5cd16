// 2D colliders: shapes in a GameObject's local x-y plane that follow its transform (position,
// rotation and scale of the whole parent chain) and answer point and ray queries. A collider
// takes part in queries while it is enabled on an active object; the object's layer decides
// which layer masks see it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class ColliderIndex;

// A collider's shape in world space, as the last sync placed it: a circle or a polygon
// (boxes become their four transformed corners, so rotation and skew from non-uniform
// parent scales are kept).
struct WorldShape2D {
  bool circle = false;
  Vector2 center;  // circles
  float radius = 0;
  std::vector<Vector2> points;  // polygons, in order
  Rect bounds;
  float z = 0;  // the transform's world z: nearer the camera (smaller) wins a tie
  bool Contains(Vector2 p) const;
  // The smallest t in [0, maxT] at which origin + dir * t is inside; negative when never.
  float Enter(Vector2 origin, Vector2 dir, float maxT) const;
};

class Collider2D : public Component {
  GS_OBJECT(Collider2D, Component)

 public:
  ~Collider2D() override;

  Vector2 offset() const { return offset_; }
  void SetOffset(Vector2 o);
  // The world-space bounding rectangle (empty while the collider takes no part in queries).
  Rect bounds();
  // Whether the world point lies inside this collider's shape, enabled or not.
  bool OverlapPoint(Vector2 worldPoint);
  // The shape placed in the world as the transform stands now.
  WorldShape2D ComputeWorldShape() const;

 protected:
  Collider2D() = default;
  // The shape in local coordinates, offset already applied: a circle (center, radius) or a
  // polygon.
  virtual void LocalShape(WorldShape2D& out) const = 0;
  // A shape field was written: the cached world shape is stale.
  void ShapeChanged();
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ColliderIndex;
  Vector2 offset_;
  int slot_ = -1;  // the entry in the index while taking part in queries
};

class BoxCollider2D final : public Collider2D {
  GS_OBJECT(BoxCollider2D, Collider2D)

 public:
  Vector2 size() const { return size_; }
  void SetSize(Vector2 s);

 protected:
  void LocalShape(WorldShape2D& out) const override;

 private:
  Vector2 size_{1, 1};
};

class CircleCollider2D final : public Collider2D {
  GS_OBJECT(CircleCollider2D, Collider2D)

 public:
  float radius() const { return radius_; }
  void SetRadius(float r);

 protected:
  // Scaled by the larger of the transform's x and y scales: a circle stays a circle.
  void LocalShape(WorldShape2D& out) const override;

 private:
  float radius_ = 0.5f;
};

class PolygonCollider2D final : public Collider2D {
  GS_OBJECT(PolygonCollider2D, Collider2D)

 public:
  // The outline in order (either winding; concave outlines are fine, by the even-odd rule).
  const std::vector<Vector2>& points() const { return points_; }
  void SetPoints(std::vector<Vector2> pts);

 protected:
  void LocalShape(WorldShape2D& out) const override;

 private:
  std::vector<Vector2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace engine
