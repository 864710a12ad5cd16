// VertexHelper: the scratch mesh a Graphic fills when it rebuilds (vertices in the graphic's
// local space, y-up, plus triangles) and mesh modifiers then rework.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

struct UIVertex {
  Vector3 position;
  Color color;  // straight alpha
  Vector2 uv0;  // texture coordinates, (0,0) = the texture's bottom-left corner
  Vector2 uv1;
  bool operator==(const UIVertex&) const = default;
};

// A built mesh as stored by a Graphic.
struct UIMesh {
  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  void Clear() {
    vertices.clear();
    indices.clear();
  }
};

class VertexHelper {
 public:
  VertexHelper() = default;
  // Starts from an existing mesh (its triangles included).
  explicit VertexHelper(const UIMesh& mesh);

  void Clear();
  int currentVertCount() const { return static_cast<int>(verts_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }

  void AddVert(Vector3 position, Color color, Vector2 uv0, Vector2 uv1 = {});
  void AddVert(const UIVertex& v);
  // Indices refer to vertices already added; out of range throws std::out_of_range.
  void AddTriangle(int i0, int i1, int i2);
  // Four vertices clockwise or counter-clockwise; two triangles (0,1,2) and (2,3,0).
  void AddUIVertexQuad(std::span<const UIVertex, 4> quad);
  // Replaces the mesh with a triangle list (every three vertices one triangle).
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& triangleList);
  // The mesh as a triangle list (one vertex per triangle corner).
  void GetUIVertexStream(std::vector<UIVertex>& out) const;

  void FillMesh(UIMesh& mesh) const;
  // Builds in mesh's own buffers from now on: they are moved here and emptied, their
  // capacity kept, so a rebuild of a mesh of the same size allocates nothing.
  void BorrowBuffers(UIMesh& mesh);
  // Moves what was built into mesh (the buffers go back without a copy); the helper is
  // left empty.
  void MoveInto(UIMesh& mesh);
  const std::vector<UIVertex>& vertices() const { return verts_; }
  const std::vector<uint32_t>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> verts_;
  std::vector<uint32_t> indices_;
};

}  // namespace engine
