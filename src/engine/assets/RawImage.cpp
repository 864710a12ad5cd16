/*
 * Registers RawImage for reflection, exposing its texture through the accessors to scripts and
 * serialization.
 */
#include "engine/assets/RawImage.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<RawImage>("RawImage")
      .Base<Component>()
      .Property("texture", &RawImage::texture, &RawImage::SetTexture, reflect::Access::ReadWrite,
                reflect::kScript | reflect::kSerialized);
}
