/*
 * Keeps a polyline's points within range and turns them into a band of triangles in the draw list.
 * Draw takes the points to world space, works out a normal and a running length per segment, then
 * appends two vertices a point, six indices a segment and one command over them. Width and colour
 * follow the distance travelled in XY, not the point's number. The scene pass calls Draw for a
 * camera and afterwards sets the command's sort key and stencil test.
 */
#include "engine/render/LineRenderer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"

namespace engine {

void LineRenderer::SetPositionCount(int n) {
  // Checked before the resize, so a refused count leaves the points as they were.
  if (n < 0 || n > kMaxPositions)
    throw std::out_of_range("LineRenderer.positionCount: " + std::to_string(n) + " is outside 0.." +
                            std::to_string(kMaxPositions));
  positions.resize(size_t(n));
}

Vector3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= positionCount())
    throw std::out_of_range("LineRenderer.GetPosition: no point " + std::to_string(index));
  return positions[size_t(index)];
}

void LineRenderer::SetPosition(int index, Vector3 position) {
  if (index < 0 || index >= positionCount())
    throw std::out_of_range("LineRenderer.SetPosition: no point " + std::to_string(index));
  positions[size_t(index)] = position;
}

void LineRenderer::Draw(const Camera& cam, render::DrawList& list) const {
  // The positions field and SetPositions do not check the limit, so points past it can be stored
  // but are not drawn.
  const size_t n = std::min(positions.size(), size_t(kMaxPositions));
  if (n < 2) return;
  const Transform* tr = transform();
  std::vector<Vector3> pts(n);
  for (size_t i = 0; i < n; ++i)
    pts[i] = useWorldSpace ? positions[i] : tr->TransformPoint(positions[i]);
  // With two points the closing segment would only retrace the first, so a loop needs three.
  const bool closed = loop && n > 2;
  const size_t segments = closed ? n : n - 1;

  // Each segment's unit normal in the XY plane (zero for a segment of no length).
  std::vector<Vector2> normals(segments);
  std::vector<float> along(n + 1, 0);  // distance from the first point
  for (size_t i = 0; i < segments; ++i) {
    const Vector3 &a = pts[i], &b = pts[(i + 1) % n];
    // Length and normal ignore z: from (0, 0) to (3, 4), len is 5 and the normal is (-0.8, 0.6).
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    normals[i] = len > 0 ? Vector2{-dy / len, dx / len} : Vector2{};
    along[i + 1] = along[i] + len;
  }
  const float total = along[segments];

  // Two vertices a point, offset along the mitre of the segments meeting there (held to
  // twice the half width at sharp turns).
  const float w = float(list.width), h = float(list.height);
  const uint32_t base = uint32_t(list.vertices.size());
  // The repeat gives the closing segment its own end vertices at fraction 1, with the end width
  // and colour, while the first pair keeps the start ones.
  const size_t ring = closed ? n + 1 : n;  // a closed line repeats its first point
  for (size_t k = 0; k < ring; ++k) {
    const size_t i = k % n;
    const float f = total > 0 ? along[k] / total : 0;
    const Vector2 in = (k > 0 || closed) ? normals[(k + segments - 1) % segments] : normals[0];
    const Vector2 out = closed ? normals[k % segments] : (k < segments ? normals[k] : in);
    Vector2 m = in + out;
    const float mlen = m.Magnitude();
    // Where the line doubles straight back the two normals cancel, so the outgoing one is used
    // instead of dividing by zero.
    m = mlen > 1e-6f ? m / mlen : out;
    const float d = m.x * out.x + m.y * out.y;
    // A right-angle turn has d of about 0.707 and scale 1.414, which keeps both segments at full
    // width; turns of 120 degrees or more get 2.
    const float scale = d > 0.5f ? 1 / d : 2;
    const float half = 0.5f * (startWidth + (endWidth - startWidth) * f) * scale;
    const Color c{startColor.r + (endColor.r - startColor.r) * f,
                  startColor.g + (endColor.g - startColor.g) * f,
                  startColor.b + (endColor.b - startColor.b) * f,
                  startColor.a + (endColor.a - startColor.a) * f};
    const uint32_t packed = render::PackColor(c.r, c.g, c.b, c.a);
    for (float side : {1.0f, -1.0f}) {
      const Vector3 at{pts[i].x + m.x * half * side, pts[i].y + m.y * half * side, pts[i].z};
      const Vector3 vp = cam.WorldToViewportPoint(at);
      // Viewport y grows upwards and target y downwards: 0.25 at height 600 becomes 450.
      list.vertices.push_back({vp.x * w, (1 - vp.y) * h, 0, 0, packed});
    }
  }
  const uint32_t first = uint32_t(list.indices.size());
  for (uint32_t s = 0; s < uint32_t(segments); ++s) {
    // Indices count from base because the list may already hold other vertices. With base 10,
    // segment 1 has a = 12 and b = 14, giving triangles 12, 13, 15 and 15, 14, 12.
    const uint32_t a = base + 2 * s, b = a + 2;
    for (uint32_t k : {a, a + 1, b + 1, b + 1, b, a}) list.indices.push_back(k);
  }
  render::DrawCmd cmd;
  cmd.firstIndex = first;
  cmd.indexCount = uint32_t(list.indices.size()) - first;
  list.commands.push_back(cmd);
}

}  // namespace engine

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<LineRenderer>("LineRenderer")
      .Doc("A polyline drawn as a band in the scene, in the cameras' draw order")
      .Field("positions", &LineRenderer::positions)
      .Doc("The points, in the world or in the object's space (useWorldSpace)")
      .Field("startWidth", &LineRenderer::startWidth)
      .Doc("The band's width at the first point, in world units")
      .Field("endWidth", &LineRenderer::endWidth)
      .Doc("The band's width at the last point, in world units")
      .Field("startColor", &LineRenderer::startColor)
      .Doc("The colour at the first point")
      .Field("endColor", &LineRenderer::endColor)
      .Doc("The colour at the last point")
      .Field("useWorldSpace", &LineRenderer::useWorldSpace)
      .Doc("Points are world positions (true) or positions in the object's space (false)")
      .Field("loop", &LineRenderer::loop)
      .Doc("Joins the last point back to the first")
      .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::SetPositionCount)
      .Doc("How many points there are; new ones are at the origin")
      .Method("GetPosition", &LineRenderer::GetPosition, {"index"})
      .Doc("The point at index (from 0)")
      .Method("SetPosition", &LineRenderer::SetPosition, {"index", "position"})
      .Doc("Moves the point at index (from 0)")
      .Method("SetPositions", &LineRenderer::SetPositions, {"positions"})
      .Doc("Replaces every point");
}
