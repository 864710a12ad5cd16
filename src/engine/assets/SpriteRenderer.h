// SpriteRenderer: a 2D scene sprite, drawn by every camera whose culling mask has its
// object's layer, sorted by sortingOrder (then farther from the camera first).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/object/Component.h"

namespace engine::render {
// Declared here with its underlying type (so complete) and defined with its values in
// engine/render/MaskInteraction.h, which this lower folder may not include.
enum class SpriteMaskInteraction : uint8_t;
}  // namespace engine::render

namespace engine {

class SpriteRenderer : public Component {
  GS_OBJECT(SpriteRenderer, Component)

 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* v) { sprite_ = v; }

  Color color;  // multiplies the sprite's texels
  // Mirror the sprite about its pivot; only the drawing changes, not the transform.
  bool flipX = false;
  bool flipY = false;
  int sortingOrder = 0;
  // Whether the sprite masks whose range holds this renderer cut it, and which side shows.
  render::SpriteMaskInteraction maskInteraction{};  // None

  // Enabled renderers on active objects, in the order they were enabled.
  static const std::vector<SpriteRenderer*>& enabledRenderers();
  ~SpriteRenderer() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
