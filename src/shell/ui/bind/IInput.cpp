#include "shell/ui/bind/IInput.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<IInput>("IInput").Base<engine::Component>().Hidden();
}
