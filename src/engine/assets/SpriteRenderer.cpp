#include "engine/assets/SpriteRenderer.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<SpriteRenderer>("SpriteRenderer")
      .Base<Component>()
      .Property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::SetSprite,
                reflect::Access::ReadWrite, reflect::kScript | reflect::kSerialized);
}
