#include "engine/assets/SpriteRenderer.h"

#include <algorithm>

#include "engine/reflect/Bind.h"

namespace engine {

namespace {
std::vector<SpriteRenderer*>& Enabled() {
  static std::vector<SpriteRenderer*> list;
  return list;
}
}  // namespace

const std::vector<SpriteRenderer*>& SpriteRenderer::enabledRenderers() { return Enabled(); }

void SpriteRenderer::OnEnable() {
  if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end())
    Enabled().push_back(this);
}

void SpriteRenderer::OnDisable() { std::erase(Enabled(), this); }

SpriteRenderer::~SpriteRenderer() { std::erase(Enabled(), this); }

}  // namespace engine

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
      .Field("sortingOrder", &SpriteRenderer::sortingOrder)
      .Doc("Higher orders draw later (on top); equal orders draw farther first")
      .Field("maskInteraction", &SpriteRenderer::maskInteraction)
      .Doc("None, or drawn only inside or only outside the sprite masks covering its order");
}
