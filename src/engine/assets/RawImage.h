// RawImage: an interface image that shows a whole texture. Holds what it shows; drawing comes with
// the renderer.
#pragma once

#include "engine/assets/Asset.h"
#include "engine/object/Component.h"

namespace engine {

class RawImage : public Component {
  GS_OBJECT(RawImage, Component)

 public:
  Texture2D* texture() const { return texture_.Get(); }
  void SetTexture(Texture2D* v) { texture_ = v; }

 private:
  Handle<Texture2D> texture_;
};

}  // namespace engine
