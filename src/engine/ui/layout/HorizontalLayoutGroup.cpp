#include "engine/ui/layout/HorizontalLayoutGroup.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<HorizontalLayoutGroup>("HorizontalLayoutGroup")
      .Base<HorizontalOrVerticalLayoutGroup>();
}
