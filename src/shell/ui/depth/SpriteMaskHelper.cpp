/*
 * Applies mask settings once, when each component starts up, taking the reference from the objects
 * above it. The sprite mask gets a sorting range computed from the enclosing canvas, while the
 * particle renderers get a single interaction value. Neither follows later changes: after a canvas
 * order changes or a renderer is added, the method has to be called again.
 */
#include "shell/ui/depth/SpriteMaskHelper.h"

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/reflect/Bind.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "shell/util/UtilRect.h"

using LuaFramework::UtilRect;

// On a canvas with order 100, the default offsets give a back of 101 and a front of 110. Equal
// offsets pass the check; a front below the back is reported and leaves the mask as it was.
void SpriteMaskHelper::SetSorringRange() {
  if (rangeOffset < rangeMinOffset) {
    engine::Log::Error("rangeMinOffset不能大于rangeOffset!");
    return;
  }
  if (!spriteMask) spriteMask = gameObject()->GetComponent<engine::SpriteMask>();
  engine::SpriteMask* mask = spriteMask.Get();
  if (!mask) return;
  // The search begins at the parent, so a canvas on this same object is not taken as the
  // reference.
  engine::Canvas* canvas = UtilRect::GetRootCanvas(transform()->parent());
  if (!canvas) return;
  // Both ends take the canvas's layer, since the two orders describe one range only within the
  // same layer.
  mask->frontSortingLayerID = canvas->sortingLayerID();
  mask->frontSortingOrder = canvas->sortingOrder() + rangeOffset;
  mask->backSortingLayerID = canvas->sortingLayerID();
  mask->backSortingOrder = canvas->sortingOrder() + rangeMinOffset;
}

void ParticleMaskHelper::SetSpriteMaskInteraction() {
  using engine::render::SpriteMaskInteraction;
  SpriteMaskInteraction given = maskInteraction;
  if (IsRectMask2D) {
    // In this mode the maskInteraction field is ignored, and without a rectangular mask above the
    // renderers keep what they had.
    if (!UtilRect::GetRootComponent<engine::RectMask2D>(transform())) return;
    given = SpriteMaskInteraction::VisibleInsideMask;
  }
  for (auto* r :
       gameObject()->GetComponentsInChildren<engine::particles::ParticleSystemRenderer>(true))
    r->maskInteraction = given;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<SpriteMaskHelper>("SpriteMaskHelper")
      .Hidden()
      .Doc("Places a sprite mask's sorting range just above the enclosing canvas, once")
      .Property(
          "spriteMask", [](SpriteMaskHelper& h) { return h.spriteMask.Get(); },
          [](SpriteMaskHelper& h, engine::SpriteMask* m) { h.spriteMask = m; })
      .Serialized()
      .NotScripted()
      .Doc("The mask to place; the one on the same object when unset")
      .Field("rangeOffset", &SpriteMaskHelper::rangeOffset)
      .NotScripted()
      .Doc("The range's front: this many orders above the canvas")
      .Field("rangeMinOffset", &SpriteMaskHelper::rangeMinOffset)
      .NotScripted()
      .Doc("The range's back: this many orders above the canvas");
  engine::reflect::ClassBuilder<ParticleMaskHelper>("ParticleMaskHelper")
      .Hidden()
      .Doc("Gives the particle renderers below it a mask interaction when it is created")
      .Field("maskInteraction", &ParticleMaskHelper::maskInteraction)
      .NotScripted()
      .Doc("The interaction given to every particle renderer here and below")
      .Field("IsRectMask2D", &ParticleMaskHelper::IsRectMask2D)
      .NotScripted()
      .Doc("Show the particles inside the mask when a rectangular clip is above instead");
}
