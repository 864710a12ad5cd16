// SpriteMaskHelper and ParticleMaskHelper: masks inside a panel. The first places a sprite
// mask's sorting range just above the panel's canvas, so it cuts the panel's effects and not
// what other panels draw; the second gives a panel's particle renderers their mask
// interaction, or makes them follow a rectangular clip above.
#pragma once

#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/render/MaskInteraction.h"

namespace engine {
class SpriteMask;
}

class SpriteMaskHelper : public engine::Component {
  GS_OBJECT(SpriteMaskHelper, engine::Component)

 public:
  engine::Handle<engine::SpriteMask> spriteMask;  // the one on this object when unset
  int rangeOffset = 10;                           // front, above the canvas order
  int rangeMinOffset = 1;                         // back, above the canvas order

  // Places the mask's front and back relative to the enclosing canvas.
  void SetSorringRange();

 protected:
  void Start() override { SetSorringRange(); }
};

class ParticleMaskHelper : public engine::Component {
  GS_OBJECT(ParticleMaskHelper, engine::Component)

 public:
  engine::render::SpriteMaskInteraction maskInteraction =
      engine::render::SpriteMaskInteraction::None;
  bool IsRectMask2D = false;  // follow a rectangular clip above instead

  // Gives every particle renderer here and below, active or not, the interaction.
  void SetSpriteMaskInteraction();

 protected:
  // Layouts set the fields before Awake, so the creation sees them.
  void Awake() override { SetSpriteMaskInteraction(); }
};
