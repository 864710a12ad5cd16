/*
 * Gives box, circle and polygon colliders a world-space shape and answers point and ray queries on
 * it. Each collider type writes its outline in local units through LocalShape; ComputeWorldShape
 * then applies the transform and works out the bounds. Enabled colliders are entered in the shared
 * ColliderIndex, and setters mark them dirty there so that a changed shape is noticed. Contains
 * and Enter work on the finished world shape alone and rely on its bounds matching its outline.
 */
#include "engine/physics2d/Collider2D.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/physics2d/ColliderIndex.h"
#include "engine/reflect/Bind.h"

namespace engine {

namespace {

Rect BoundsOf(const std::vector<Vector2>& pts) {
  if (pts.empty()) return {};
  float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
  for (const Vector2& p : pts) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

bool WorldShape2D::Contains(Vector2 p) const {
  if (p.x < bounds.x || p.y < bounds.y || p.x > bounds.x + bounds.width ||
      p.y > bounds.y + bounds.height)
    return false;
  if (circle) {
    const float dx = p.x - center.x, dy = p.y - center.y;
    return dx * dx + dy * dy <= radius * radius;
  }
  // Even-odd crossings of a ray towards +x; points on an edge count as inside.
  bool inside = false;
  const size_t n = points.size();
  // j trails i and starts at the last point, so the closing edge is tested too. With no points the
  // loop does not run.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector2 a = points[j], b = points[i];
    const Vector2 ab = b - a, ap = p - a;
    // The cross product is the edge's length times the distance from its line, so a tolerance that
    // grows with the edge stays near 1e-6 units. The range tests exclude the line beyond the
    // edge's ends.
    if (std::fabs(Cross(ab, ap)) <= 1e-6f * (std::fabs(ab.x) + std::fabs(ab.y)) &&
        p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
        p.y <= std::max(a.y, b.y))
      return true;
    // A corner level with p counts as below it, so a ray passing through a corner from one edge to
    // the next crosses once. Horizontal edges fail the test, which keeps the division below from
    // dividing by zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const float xCross = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (p.x < xCross) inside = !inside;
    }
  }
  return inside;
}

// Returns the distance along dir to the shape, 0 when the origin is already inside, or -1 when
// nothing is met within maxT. dir must have length 1 for the circle formula.
float WorldShape2D::Enter(Vector2 origin, Vector2 dir, float maxT) const {
  if (Contains(origin)) return 0;
  float best = -1;
  if (circle) {
    // |origin + dir t - center|^2 = r^2 with |dir| = 1.
    const Vector2 m = origin - center;
    const float b = m.x * dir.x + m.y * dir.y;
    const float c = m.x * m.x + m.y * m.y - radius * radius;
    const float disc = b * b - c;
    if (disc < 0) return -1;
    // The smaller root is the near side: origin (0, 0), dir (1, 0), centre (5, 0) and radius 1
    // give b -5, c 24, disc 1 and t 4. A negative t means the circle lies behind.
    const float t = -b - std::sqrt(disc);
    return t >= 0 && t <= maxT ? t : -1;
  }
  const size_t n = points.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector2 a = points[j], e = points[i] - points[j];
    const float denom = Cross(dir, e);
    if (std::fabs(denom) < 1e-12f) continue;  // parallel: a neighbouring edge is met first
    const Vector2 ao = a - origin;
    // Solves origin + dir * t = a + e * u. From (0, 0) along (1, 0), an edge from (3, -1) to (3,
    // 1) gives denom 2, t 3 and u 0.5.
    const float t = Cross(ao, e) / denom;
    const float u = Cross(ao, dir) / denom;
    if (t >= 0 && t <= maxT && u >= 0 && u <= 1 && (best < 0 || t < best)) best = t;
  }
  return best;
}

Collider2D::~Collider2D() {
  if (slot_ >= 0) ColliderIndex::Get().Remove(this);
}

void Collider2D::SetOffset(Vector2 o) {
  offset_ = o;
  ShapeChanged();
}

// A collider outside the index has no entry to refresh, so setters may be called before it is
// enabled.
void Collider2D::ShapeChanged() {
  if (slot_ >= 0) ColliderIndex::Get().MarkDirty(this);
}

void Collider2D::OnEnable() { ColliderIndex::Get().Add(this); }

void Collider2D::OnDisable() {
  if (slot_ >= 0) ColliderIndex::Get().Remove(this);
}

Rect Collider2D::bounds() {
  const WorldShape2D* s = ColliderIndex::Get().ShapeOf(this);
  return s ? s->bounds : Rect{};
}

bool Collider2D::OverlapPoint(Vector2 worldPoint) {
  if (const WorldShape2D* s = ColliderIndex::Get().ShapeOf(this)) return s->Contains(worldPoint);
  // Without an indexed shape it is computed on the spot, whereas bounds() returns an empty
  // rectangle then.
  return ComputeWorldShape().Contains(worldPoint);
}

WorldShape2D Collider2D::ComputeWorldShape() const {
  WorldShape2D s;
  LocalShape(s);
  const Transform* t = transform();
  s.z = t->position().z;
  if (s.circle) {
    const Vector3 c = t->TransformPoint({s.center.x, s.center.y, 0});
    const Vector3 scale = t->lossyScale();
    s.center = {c.x, c.y};
    // A circle stays a circle under uneven scale: radius 1 with scale (2, -3) becomes 3.
    s.radius *= std::max(std::fabs(scale.x), std::fabs(scale.y));
    s.bounds = {s.center.x - s.radius, s.center.y - s.radius, 2 * s.radius, 2 * s.radius};
    return s;
  }
  for (Vector2& p : s.points) {
    const Vector3 w = t->TransformPoint({p.x, p.y, 0});
    p = {w.x, w.y};
  }
  s.bounds = BoundsOf(s.points);
  return s;
}

void BoxCollider2D::SetSize(Vector2 s) {
  size_ = s;
  ShapeChanged();
}

void BoxCollider2D::LocalShape(WorldShape2D& out) const {
  const Vector2 h = size_ * 0.5f, o = offset();
  // Corners go round the outline, because Contains and Enter join each point to the next. Size (2,
  // 1) at offset (1, 0) spans (0, -0.5) to (2, 0.5).
  out.points = {{o.x - h.x, o.y - h.y},
                {o.x + h.x, o.y - h.y},
                {o.x + h.x, o.y + h.y},
                {o.x - h.x, o.y + h.y}};
}

void CircleCollider2D::SetRadius(float r) {
  radius_ = r;
  ShapeChanged();
}

void CircleCollider2D::LocalShape(WorldShape2D& out) const {
  out.circle = true;
  out.center = offset();
  out.radius = std::fabs(radius_);
}

void PolygonCollider2D::SetPoints(std::vector<Vector2> pts) {
  points_ = std::move(pts);
  ShapeChanged();
}

void PolygonCollider2D::LocalShape(WorldShape2D& out) const {
  out.points = points_;
  // The offset goes onto the copy; points_ keeps the values that were set, so repeated calls do
  // not add it up.
  for (Vector2& p : out.points) p = p + offset();
}

// Serialized properties are bound to setters, so writing one reaches ShapeChanged.
GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<Collider2D>("Collider2D")
      .Doc("A 2D shape on a scene object that follows its transform and answers point queries")
      .Property("offset", &Collider2D::offset, &Collider2D::SetOffset)
      .Serialized()
      .Doc("Where the shape sits in the object's local plane, from its origin")
      .Property("bounds", &Collider2D::bounds)
      .Doc("The world-space bounding rectangle (empty while not enabled on an active object)")
      .Method("OverlapPoint", &Collider2D::OverlapPoint, {"worldPoint"})
      .Doc("Whether the world point lies inside the shape");
  reflect::ClassBuilder<BoxCollider2D>("BoxCollider2D")
      .Doc("A rectangle collider centred on its offset")
      .Property("size", &BoxCollider2D::size, &BoxCollider2D::SetSize)
      .Serialized()
      .Doc("Width and height in the object's local units");
  reflect::ClassBuilder<CircleCollider2D>("CircleCollider2D")
      .Doc("A circle collider centred on its offset, scaled by the larger of x and y scale")
      .Property("radius", &CircleCollider2D::radius, &CircleCollider2D::SetRadius)
      .Serialized()
      .Doc("The radius in the object's local units");
  reflect::ClassBuilder<PolygonCollider2D>("PolygonCollider2D")
      .Doc("A polygon collider; concave outlines count by the even-odd rule")
      .Property(
          "points", [](PolygonCollider2D& c) { return c.points(); },
          [](PolygonCollider2D& c, std::vector<Vector2> pts) { c.SetPoints(std::move(pts)); })
      .Serialized()
      .Doc("The outline's corners in order, in the object's local units");
}

}  // namespace engine
