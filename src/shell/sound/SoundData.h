// One clip player of the sound manager: the audio source holding the clip, on its own scene
// object under the manager's "Audio" child, with the settings of its last play request.
#pragma once

#include <cstdint>

#include "engine/audio/AudioSource.h"
#include "engine/object/Component.h"

enum class SoundType : int32_t { Sound = 0, Music = 1 };

class SoundData : public engine::Component {
  GS_OBJECT(SoundData, engine::Component)

 public:
  engine::Handle<engine::AudioSource> audioSource;
  bool isForceReplay = false;
  bool isLoop = false;
  float volume = 1;      // the clip's own volume, times the type's volume
  float delay = 0;       // seconds before playback starts
  float outTime = -1;    // game time when the player may be released; -1 never
  bool IsPause = false;  // paused by SoundManager.Pause
  SoundType soundType = SoundType::Sound;

  engine::AudioSource* GetAudio() const { return audioSource.Get(); }
  bool IsPlaying() const;
  bool Mute() const;
  void SetMute(bool m);
  float Volume() const;
  void SetVolume(float v);
  // Destroys the player's scene object when it still exists.
  void Dispose();
};
