// Shadow: draws a copy of the graphic's mesh under it, offset by effectDistance, in
// effectColor.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/ui/BaseMeshEffect.h"

namespace engine {

class Shadow : public BaseMeshEffect {
  GS_OBJECT(Shadow, BaseMeshEffect)

 public:
  Color effectColor() const { return effectColor_; }
  void SetEffectColor(Color c);
  Vector2 effectDistance() const { return effectDistance_; }
  void SetEffectDistance(Vector2 d);
  // The copy's alpha is multiplied by the graphic's vertex alpha.
  bool useGraphicAlpha() const { return useGraphicAlpha_; }
  void SetUseGraphicAlpha(bool v);

  void ModifyMesh(VertexHelper& vh) override;

 protected:
  // Appends a shifted, recoloured copy of verts[start, end) to verts.
  void ApplyShadow(std::vector<UIVertex>& verts, Color color, size_t start, size_t end, float x,
                   float y) const;

 private:
  Color effectColor_{0, 0, 0, 0.5f};
  Vector2 effectDistance_{1, -1};
  bool useGraphicAlpha_ = true;
};

}  // namespace engine
