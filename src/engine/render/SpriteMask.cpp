/*
 * Keeps the list of enabled masks that the sprite pass reads for each camera, and exposes the
 * mask's settings to reflection.
 */
#include "engine/render/SpriteMask.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/Bind.h"

namespace engine {

namespace {
// Holds plain pointers and owns no mask, so each mask must take itself out before it dies.
std::vector<SpriteMask*>& Enabled() {
  static std::vector<SpriteMask*> list;
  return list;
}
}  // namespace

// This is the live list: enabling or disabling a mask while walking it invalidates the iterators.
const std::vector<SpriteMask*>& SpriteMask::enabledMasks() { return Enabled(); }

// NaN would pass through the clamp, so non-finite cutoffs become 0. The default 0.2 gives 51, so
// alpha 52 is the first inside; 1 gives 255, which no texel exceeds.
uint8_t SpriteMask::cutoffByte() const {
  const float c = std::isfinite(alphaCutoff) ? std::clamp(alphaCutoff, 0.0f, 1.0f) : 0.0f;
  return uint8_t(std::lround(c * 255.0f));
}

// A mask listed twice would take two stencil bits.
void SpriteMask::OnEnable() {
  if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end())
    Enabled().push_back(this);
}

void SpriteMask::OnDisable() { std::erase(Enabled(), this); }

// Does nothing if OnDisable already removed it.
SpriteMask::~SpriteMask() { std::erase(Enabled(), this); }

}  // namespace engine

GS_REGISTRATION {
  using engine::SpriteMask;
  engine::reflect::ClassBuilder<SpriteMask>("SpriteMask")
      .Doc("A sprite's alpha shape that cuts the renderers with a mask interaction in its range")
      .Property("sprite", &SpriteMask::sprite, &SpriteMask::SetSprite)
      .Serialized()
      .Doc("The sprite whose alpha is the shape (nil: the mask covers nothing)")
      .Field("alphaCutoff", &SpriteMask::alphaCutoff)
      .Doc("Texels with alpha above this (0..1) are inside the shape")
      .Field("frontSortingLayerID", &SpriteMask::frontSortingLayerID)
      .Doc("Sorting layer of the range's front (last value the mask acts on)")
      .Field("frontSortingOrder", &SpriteMask::frontSortingOrder)
      .Doc("Sorting order of the range's front, included")
      .Field("backSortingLayerID", &SpriteMask::backSortingLayerID)
      .Doc("Sorting layer of the range's back (first value the mask acts on)")
      .Field("backSortingOrder", &SpriteMask::backSortingOrder)
      .Doc("Sorting order of the range's back, included");
}
