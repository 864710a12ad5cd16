// SpriteMask: a sprite's alpha shape that renderers with a mask interaction are cut by. It
// draws nothing itself; it acts on the renderers whose sorting value (layer, then order)
// lies between its back and its front, both ends included.
#pragma once

#include <vector>

#include "engine/assets/Asset.h"
#include "engine/object/Component.h"
#include "engine/object/SortingLayer.h"

namespace engine {

// A sorting layer's rank in the drawing order and an order within it.
struct SortingValue {
  int layer = 0;
  int order = 0;
  auto operator<=>(const SortingValue&) const = default;
};

class SpriteMask : public Component {
  GS_OBJECT(SpriteMask, Component)

 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* v) { sprite_ = v; }

  // Texels whose alpha is above this (0..1) are inside the shape.
  float alphaCutoff = 0.2f;
  int frontSortingLayerID = 0;
  int frontSortingOrder = 0;
  int backSortingLayerID = 0;
  int backSortingOrder = 0;

  SortingValue front() const {
    return {SortingLayer::GetLayerValueFromID(frontSortingLayerID), frontSortingOrder};
  }
  SortingValue back() const {
    return {SortingLayer::GetLayerValueFromID(backSortingLayerID), backSortingOrder};
  }
  bool Covers(SortingValue v) const { return back() <= v && v <= front(); }
  // The cutoff as the 8-bit alpha a texel must exceed.
  uint8_t cutoffByte() const;

  // Enabled masks on active objects, in the order they were enabled.
  static const std::vector<SpriteMask*>& enabledMasks();
  ~SpriteMask() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Handle<Sprite> sprite_;
};

}  // namespace engine
