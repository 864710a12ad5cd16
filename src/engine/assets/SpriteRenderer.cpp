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
      .Base<Component>()
      .Property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::SetSprite,
                reflect::Access::ReadWrite, reflect::kScript | reflect::kSerialized)
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder);
}
