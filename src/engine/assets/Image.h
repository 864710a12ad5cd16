// Image: an interface image that shows a sprite. Holds what it shows; drawing comes with the
// renderer.
#pragma once

#include "engine/assets/Asset.h"
#include "engine/object/Component.h"

namespace engine {

class Image : public Component {
  GS_OBJECT(Image, Component)

 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* v) { sprite_ = v; }

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
