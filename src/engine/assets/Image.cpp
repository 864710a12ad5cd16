/*
 * Registers Image for reflection, exposing its sprite through the accessors to scripts and
 * serialization.
 */
#include "engine/assets/Image.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<Image>("Image").Base<Component>().Property(
      "sprite", &Image::sprite, &Image::SetSprite, reflect::Access::ReadWrite,
      reflect::kScript | reflect::kSerialized);
}
