// The resource manager: asset bundles and the assets loaded from them.
#pragma once

#include "engine/object/Component.h"

class ResourceManager : public engine::Component {
  GS_OBJECT(ResourceManager, engine::Component)

 public:
  // The live resource manager, for code that is not a manager.
  static inline engine::Handle<ResourceManager> main;

 protected:
  void Awake() override { main = this; }
  void OnDestroy() override {
    if (main == this) main = nullptr;
  }
};
