/*
 * Registers SpriteRenderer for reflection: the sprite goes through accessors because its handle is
 * private, while the colour, flips and mask mode are bound directly as public fields.
 */
#include "engine/assets/SpriteRenderer.h"

#include "engine/reflect/Bind.h"

namespace engine {

// Drawn by the scene pass (engine/render/ScenePass.cpp), which knows cameras and draw lists.

}  // namespace engine

// Each Doc text describes what was declared just before it, the first one the class itself, so
// keep them together.
GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<SpriteRenderer>("SpriteRenderer")
      .Doc("A 2D sprite in the scene, drawn by the cameras whose culling mask has its layer")
      .Property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::SetSprite)
      .Serialized()
      .Doc("The sprite drawn (nil: nothing)")
      .Field("color", &SpriteRenderer::color)
      .Doc("Multiplies the sprite's texels")
      .Field("flipX", &SpriteRenderer::flipX)
      .Doc("Mirrors the drawing left to right about the pivot")
      .Field("flipY", &SpriteRenderer::flipY)
      .Doc("Mirrors the drawing top to bottom about the pivot")
      .Field("maskInteraction", &SpriteRenderer::maskInteraction)
      .Doc("None, or drawn only inside or only outside the sprite masks covering its order");
}
