/*
 * Registers the horizontal group with reflection; it adds no properties of its own.
 */
#include "engine/ui/layout/HorizontalLayoutGroup.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<HorizontalLayoutGroup>("HorizontalLayoutGroup")
      .Doc("Lays its children out left to right");
}
