/*
 * Registers the marker with reflection and adds no behaviour.
 */
#include "shell/ui/bind/IInput.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<IInput>("IInput").Hidden().Doc(
      "A marker on input fields of a layout");
}
