#include "engine/ui/Outline.h"

#include "engine/reflect/Bind.h"

namespace engine {

void Outline::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  std::vector<UIVertex> verts;
  vh.GetUIVertexStream(verts);
  Vector2 d = effectDistance();
  // Each pass shadows everything before it, so the four copies come first and the mesh
  // itself last.
  const float offsets[4][2] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
  size_t start = 0;
  for (const auto& o : offsets) {
    size_t end = verts.size();
    ApplyShadow(verts, effectColor(), start, end, o[0], o[1]);
    start = end;
  }
  vh.AddUIVertexTriangleStream(verts);
}

GS_REGISTRATION {
  reflect::ClassBuilder<Outline>("Outline").Doc(
      "Four shadow copies of the mesh under it, at ±effectDistance on both axes");
}

}  // namespace engine
