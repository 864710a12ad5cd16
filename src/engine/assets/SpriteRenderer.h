// SpriteRenderer: a 2D scene sprite, drawn by every camera whose culling mask has its
// object's layer, in the scene's draw order (SortedRenderer).
#pragma once

#include <cstdint>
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
  // Whether the sprite masks whose range holds this renderer cut it, and which side shows.
  render::SpriteMaskInteraction maskInteraction{};  // None

  void Draw(const Camera& cam, render::DrawList& list) const override;
  render::SpriteMaskInteraction MaskInteraction() const override;

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
