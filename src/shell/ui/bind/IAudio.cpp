/*
 * Gives its object an AudioSource of its own and starts the clip on it at each enabling. Awake has
 * to come first, since OnEnable plays through the source stored there. The sound manager is asked
 * only for its mute and does not play the sound.
 */
#include "shell/ui/bind/IAudio.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Time.h"
#include "shell/sound/SoundManager.h"

void IAudio::Awake() {
  auto* source = gameObject()->AddComponent<engine::AudioSource>();
  // Otherwise the source could start by itself, past the checks in OnEnable.
  source->playOnAwake = false;
  m_AudioSource = source;
}

void IAudio::OnEnable() {
  engine::AudioSource* source = m_AudioSource.Get();
  engine::AudioClip* clip = AudioClip.Get();
  SoundManager* sound = SoundManager::main.Get();
  // Without a sound manager, or at a time scale of 2 or more, the object stays silent too.
  if (!source || !clip || !sound || sound->SoundMute() || engine::Time::timeScale() >= 2) return;
  source->SetClip(clip);
  if (Delay != 0)
    source->PlayDelayed(Delay);
  else
    source->Play();
  source->SetVolume(Volume);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<IAudio>("IAudio")
      .Hidden()
      .Doc("A sound that plays each time its object is enabled")
      .Property("AudioClip", &IAudio::clip, &IAudio::SetClip)
      .Serialized()
      .Doc("The clip played")
      .Field("Delay", &IAudio::Delay)
      .Doc("Seconds after the enabling when it starts; 0: at once")
      .Field("audioPath", &IAudio::audioPath)
      .Doc("A path kept for the scripts; the shell does not read it")
      .Field("Volume", &IAudio::Volume)
      .Doc("Loudness 0..1");
}
