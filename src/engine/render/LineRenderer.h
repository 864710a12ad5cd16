// LineRenderer: a polyline of points drawn as a band of a width that runs from startWidth at
// the first point to endWidth at the last, coloured likewise, in the world's XY plane (the
// plane the cameras look at), in the scene's draw order (SortedRenderer). Points are world
// positions, or positions in the object's space when useWorldSpace is off; the width is in
// world units either way.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/object/SortedRenderer.h"

namespace engine {

class LineRenderer final : public SortedRenderer {
  GS_OBJECT(LineRenderer, SortedRenderer)

 public:
  std::vector<Vector3> positions;
  float startWidth = 0.1f, endWidth = 0.1f;
  Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 1};
  bool useWorldSpace = true;
  bool loop = false;  // joins the last point back to the first

  int positionCount() const { return int(positions.size()); }
  // New points are at the origin; misuse (a negative count) throws.
  void SetPositionCount(int n);
  // Out-of-range indices throw.
  Vector3 GetPosition(int index) const;
  void SetPosition(int index, Vector3 position);
  void SetPositions(std::vector<Vector3> points) { positions = std::move(points); }

  void Draw(const Camera& cam, render::DrawList& list) const override;
  bool drawsSomething() const override { return positions.size() >= 2; }

  // At most this many points are kept (SetPositionCount above it throws).
  static constexpr int kMaxPositions = 65536;
};

}  // namespace engine
