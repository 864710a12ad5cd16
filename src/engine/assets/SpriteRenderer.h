// SpriteRenderer: a 2D scene sprite. Holds what it shows; drawing comes with the renderer.
#pragma once

#include "engine/assets/Asset.h"
#include "engine/object/Component.h"

namespace engine {

class SpriteRenderer : public Component {
  GS_OBJECT(SpriteRenderer, Component)

 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* v) { sprite_ = v; }

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
