// IAudio: a sound in a UI layout that plays each time its object is enabled (a panel's opening
// sound, a button's click), unless the sound manager mutes sound effects.
#pragma once

#include <string>

#include "engine/assets/Asset.h"
#include "engine/audio/AudioSource.h"
#include "engine/object/Component.h"

class IAudio : public engine::Component {
  GS_OBJECT(IAudio, engine::Component)

 public:
  engine::Handle<engine::AudioSource> m_AudioSource;
  engine::Handle<engine::AudioClip> AudioClip;
  float Delay = 0;
  std::string audioPath;  // set in layouts; the shell does not read it
  float Volume = 1;

  engine::AudioClip* clip() const { return AudioClip.Get(); }
  void SetClip(engine::AudioClip* c) { AudioClip = c; }

 protected:
  void Awake() override;
  void OnEnable() override;
};
