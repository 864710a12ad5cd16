/*
 * Registers VerticalLayoutGroup with the reflection system, with a one-line description for its
 * docs.
 */
#include "engine/ui/layout/VerticalLayoutGroup.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<VerticalLayoutGroup>("VerticalLayoutGroup")
      .Doc("Lays its children out top to bottom");
}
