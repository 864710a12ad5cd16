#include "shell/sound/SoundManager.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<SoundManager>("SoundManager")
      .Base<engine::Component>()
      .StaticProperty(
          "main", [] { return SoundManager::main.Get(); },
          [](SoundManager* m) { SoundManager::main = m; });
}
