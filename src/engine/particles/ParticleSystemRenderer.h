// ParticleSystemRenderer: draws the live particles of the ParticleSystem on its object as
// quads of its sprite (or of the effect's sprite when it names none), alpha-blended or
// additive, in the scene's draw order (SortedRenderer).
#pragma once

#include "engine/assets/Asset.h"
#include "engine/object/SortedRenderer.h"
#include "engine/render/DrawList.h"
#include "engine/render/MaskInteraction.h"

namespace engine::particles {

class ParticleSystem;

class ParticleSystemRenderer final : public SortedRenderer {
  GS_OBJECT(ParticleSystemRenderer, SortedRenderer)

 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* s) { sprite_ = s; }
  render::Blend blendMode = render::Blend::Alpha;
  // How the sprite masks whose range holds this renderer cut its particles.
  render::SpriteMaskInteraction maskInteraction = render::SpriteMaskInteraction::None;

  // The sprite particles are drawn with: this renderer's, else the effect's (null: plain
  // squares).
  const Sprite* DrawnSprite() const;

  void Draw(const Camera& cam, render::DrawList& list) const override;
  bool drawsSomething() const override;
  render::SpriteMaskInteraction MaskInteraction() const override { return maskInteraction; }

 private:
  ParticleSystem* System() const;
  Handle<Sprite> sprite_;
  mutable Handle<Sprite> effectSprite_;  // the effect's sprite, looked up once per effect
  mutable uint64_t effectLookedUp_ = 0;  // the instance id of the effect it was looked up for
};

}  // namespace engine::particles
