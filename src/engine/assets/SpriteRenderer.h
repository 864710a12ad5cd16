// SpriteRenderer: a 2D scene sprite, drawn by every camera whose culling mask has its
// object's layer, in the scene's draw order (SortedRenderer).
#pragma once

#include <vector>

#include "engine/assets/Asset.h"
#include "engine/object/SortedRenderer.h"

namespace engine {

class SpriteRenderer : public SortedRenderer {
  GS_OBJECT(SpriteRenderer, SortedRenderer)

 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* v) { sprite_ = v; }

  Color color;  // multiplies the sprite's texels
  // Mirror the sprite about its pivot; only the drawing changes, not the transform.
  bool flipX = false;
  bool flipY = false;

  void Draw(const Camera& cam, render::DrawList& list) const override;

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
