// The sound manager: music and sound effects.
#pragma once

#include "engine/object/Component.h"

class SoundManager : public engine::Component {
  GS_OBJECT(SoundManager, engine::Component)

 public:
  // The live sound manager, for code that is not a manager.
  static inline engine::Handle<SoundManager> main;

 protected:
  void Awake() override { main = this; }
  void OnDestroy() override {
    if (main == this) main = nullptr;
  }
};
