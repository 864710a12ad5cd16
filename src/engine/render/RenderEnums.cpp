// The drawing enumerations components expose to layouts and scripts.
#include "engine/reflect/Bind.h"
#include "engine/render/DrawList.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<render::Blend>("BlendMode")
      .Doc("How drawn pixels combine with what is under them")
      .Enum("Alpha", render::Blend::Alpha)
      .Enum("Additive", render::Blend::Additive);
  // SpriteMaskInteraction is registered beside its definition (MaskInteraction.cpp).
}
