/*
 * Registers the SpriteMaskInteraction values with the reflection layer, each under its own name,
 * with a description of what the setting controls.
 */
#include "engine/render/MaskInteraction.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using engine::render::SpriteMaskInteraction;
  engine::reflect::ClassBuilder<SpriteMaskInteraction>("SpriteMaskInteraction")
      .Doc("How a renderer's pixels relate to the sprite masks whose sorting range holds it")
      .Enum("None", SpriteMaskInteraction::None)
      .Enum("VisibleInsideMask", SpriteMaskInteraction::VisibleInsideMask)
      .Enum("VisibleOutsideMask", SpriteMaskInteraction::VisibleOutsideMask);
}
