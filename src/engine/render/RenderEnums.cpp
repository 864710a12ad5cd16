// The drawing enumerations components expose to layouts and scripts.
#include "engine/reflect/Bind.h"
#include "engine/render/DrawList.h"
#include "engine/render/MaskInteraction.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<render::Blend>("BlendMode")
      .Doc("How drawn pixels combine with what is under them")
      .Enum("Alpha", render::Blend::Alpha)
      .Enum("Additive", render::Blend::Additive);
  reflect::ClassBuilder<render::SpriteMaskInteraction>("SpriteMaskInteraction")
      .Doc("How a renderer's pixels relate to the sprite masks in its sorting range")
      .Enum("None", render::SpriteMaskInteraction::None)
      .Enum("VisibleInsideMask", render::SpriteMaskInteraction::VisibleInsideMask)
      .Enum("VisibleOutsideMask", render::SpriteMaskInteraction::VisibleOutsideMask);
}
