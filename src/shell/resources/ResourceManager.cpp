#include "shell/resources/ResourceManager.h"

#include "engine/reflect/Bind.h"

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ResourceManager>("ResourceManager")
      .Base<engine::Component>()
      .StaticProperty("main", [] { return ResourceManager::main.Get(); },
                      [](ResourceManager* m) { ResourceManager::main = m; });
}
