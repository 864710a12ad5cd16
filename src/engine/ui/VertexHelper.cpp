/*
 * Collects a mesh as a vertex list plus an index list that names three vertices per triangle. In a
 * rebuild the buffers are borrowed from the stored mesh, filled and moved back, while a modifier
 * can flatten the mesh to a plain triangle list and load it again.
 */
#include "engine/ui/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace engine {

VertexHelper::VertexHelper(const UIMesh& mesh) : verts_(mesh.vertices), indices_(mesh.indices) {}

void VertexHelper::Clear() {
  verts_.clear();
  indices_.clear();
}

void VertexHelper::AddVert(Vector3 position, Color color, Vector2 uv0, Vector2 uv1) {
  verts_.push_back(UIVertex{position, color, uv0, uv1});
}

void VertexHelper::AddVert(const UIVertex& v) { verts_.push_back(v); }

// The indices are all checked before the first is stored, so a throw leaves the index list as it
// was.
void VertexHelper::AddTriangle(int i0, int i1, int i2) {
  int n = currentVertCount();
  for (int i : {i0, i1, i2})
    if (i < 0 || i >= n)
      throw std::out_of_range("VertexHelper.AddTriangle: index " + std::to_string(i) + " with " +
                              std::to_string(n) + " vertices");
  indices_.push_back(uint32_t(i0));
  indices_.push_back(uint32_t(i1));
  indices_.push_back(uint32_t(i2));
}

// With 4 vertices already present, the new triangles are (4,5,6) and (6,7,4), sharing the
// diagonal.
void VertexHelper::AddUIVertexQuad(std::span<const UIVertex, 4> quad) {
  int start = currentVertCount();
  for (const UIVertex& v : quad) verts_.push_back(v);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& triangleList) {
  if (triangleList.size() % 3 != 0)
    throw std::invalid_argument(
        "VertexHelper.AddUIVertexTriangleStream: vertex count not a multiple of 3");
  verts_ = triangleList;
  indices_.resize(verts_.size());
  for (size_t i = 0; i < indices_.size(); ++i) indices_[i] = uint32_t(i);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& out) const {
  out.clear();
  out.reserve(indices_.size());
  for (uint32_t i : indices_) out.push_back(verts_[i]);
}

void VertexHelper::FillMesh(UIMesh& mesh) const {
  mesh.vertices = verts_;
  mesh.indices = indices_;
}

// After the swap both vertex and index lists are cleared on each side, which drops the old
// contents but keeps the capacity.
void VertexHelper::BorrowBuffers(UIMesh& mesh) {
  verts_.swap(mesh.vertices);
  indices_.swap(mesh.indices);
  mesh.Clear();
  Clear();
}

// Emptying the target first means the swap hands this helper empty lists.
void VertexHelper::MoveInto(UIMesh& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
  verts_.swap(mesh.vertices);
  indices_.swap(mesh.indices);
}

}  // namespace engine
