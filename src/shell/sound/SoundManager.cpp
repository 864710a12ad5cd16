#include "shell/sound/SoundManager.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<SoundManager>("SoundManager")
      .Doc("Music and sound effects")
      .StaticProperty(
          "main", [] { return SoundManager::main.Get(); },
          [](SoundManager* m) { SoundManager::main = m; })
      .Doc("The live sound manager, for code that is not a manager");
}
