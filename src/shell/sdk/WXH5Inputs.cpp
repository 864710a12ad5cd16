/*
 * Registers the component with the reflection layer as a hidden class.
 */
#include "shell/sdk/WXH5Inputs.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<WXH5Inputs>("WXH5Inputs")
      .Hidden()
      .Doc("Takes pointer clicks and exits and does nothing with them on the desktop");
}
