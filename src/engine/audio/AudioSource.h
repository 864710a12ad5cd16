// AudioSource: plays one clip through the mixer, with its volume, mute and loop switches, now or
// after a delay, paused and resumed where it was. Its voice ends when it is stopped, disabled or
// destroyed (so a scene change or a restart silences every source of the old scene).
#pragma once

#include "engine/assets/Asset.h"
#include "engine/audio/Mixer.h"
#include "engine/object/Component.h"

namespace engine {

class AudioSource : public Component {
  GS_OBJECT(AudioSource, Component)

 public:
  AudioClip* clip() const { return clip_.Get(); }
  void SetClip(AudioClip* c);
  float volume() const { return volume_; }
  void SetVolume(float v);
  bool mute() const { return mute_; }
  void SetMute(bool m);
  bool loop() const { return loop_; }
  void SetLoop(bool l);
  bool playOnAwake = true;  // plays when enabled
  // Music keeps its voice at the voice limit; sound effects yield theirs, the oldest first.
  bool music = false;

  // Starts the clip from its beginning (again, when it plays already). A clip that does not
  // decode plays nothing (its warning is logged once).
  void Play() { PlayDelayed(0); }
  void PlayDelayed(float delay);
  void Pause();
  void UnPause();
  void Stop();
  // Playing or waiting for its delay, and not paused.
  bool isPlaying() const;
  // Seconds into the clip.
  float time() const;

  ~AudioSource() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Handle<AudioClip> clip_;
  float volume_ = 1;
  bool mute_ = false;
  bool loop_ = false;
  audio::VoiceId voice_ = 0;
};

}  // namespace engine
