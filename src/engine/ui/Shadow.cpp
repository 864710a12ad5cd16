/*
 * Adds an offset, recoloured copy to a graphic's triangle stream while the effect is active, and
 * marks the graphic dirty when a setting really changes.
 */
#include "engine/ui/Shadow.h"

#include "engine/reflect/Bind.h"

namespace engine {

void Shadow::SetEffectColor(Color c) {
  if (c == effectColor_) return;
  effectColor_ = c;
  SetGraphicDirty();
}

void Shadow::SetEffectDistance(Vector2 d) {
  if (d == effectDistance_) return;
  effectDistance_ = d;
  SetGraphicDirty();
}

void Shadow::SetUseGraphicAlpha(bool v) {
  if (v == useGraphicAlpha_) return;
  useGraphicAlpha_ = v;
  SetGraphicDirty();
}

// The copy takes the original's slot and the original moves to the end, so shadows draw
// first, under the mesh they belong to.
void Shadow::ApplyShadow(std::vector<UIVertex>& verts, Color color, size_t start, size_t end,
                         float x, float y) const {
  // Room is made once, so the pushes below don't reallocate. With 6 vertices, slots 0 to 5 end up
  // holding the shadow and 6 to 11 the original.
  verts.reserve(verts.size() + (end - start));
  for (size_t i = start; i < end; ++i) {
    UIVertex v = verts[i];
    verts.push_back(v);
    v.position.x += x;
    v.position.y += y;
    Color c = color;
    // verts[i] still holds the original here, as it is overwritten last. A shadow alpha of 0.5
    // over a vertex alpha of 0.5 gives 0.25.
    if (useGraphicAlpha_) c.a *= verts[i].color.a;
    v.color = c;
    verts[i] = v;
  }
}

void Shadow::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  // Worked on as a flat list, so the whole mesh is one range from 0 to its size.
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  ApplyShadow(stream, effectColor_, 0, stream.size(), effectDistance_.x, effectDistance_.y);
  vh.AddUIVertexTriangleStream(stream);
}

GS_REGISTRATION {
  reflect::ClassBuilder<Shadow>("Shadow")
      .Doc("Draws a copy of the graphic's mesh under it, offset and recoloured")
      .Property("effectColor", &Shadow::effectColor, &Shadow::SetEffectColor)
      .Serialized()
      .Doc("The colour of the copy")
      .Property("effectDistance", &Shadow::effectDistance, &Shadow::SetEffectDistance)
      .Serialized()
      .Doc("How far the copy is offset, in canvas units")
      .Property("useGraphicAlpha", &Shadow::useGraphicAlpha, &Shadow::SetUseGraphicAlpha)
      .Serialized()
      .Doc("Whether the copy's alpha is multiplied by the graphic's vertex alpha");
}

}  // namespace engine
