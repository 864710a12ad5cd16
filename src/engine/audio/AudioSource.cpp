/*
 * Drives one mixer voice from a component's settings. Clip, volume, mute and loop live in the
 * component; PlayDelayed copies them into a VoiceStart, and the setters also pass changes to the
 * voice by its id. The mixer may drop the voice on its own, when the clip ends or the voice limit
 * takes it, so voice_ can name a voice that is gone; calls with such an id change nothing.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/reflect/Bind.h"

namespace engine {

// Setting the same clip again leaves it playing. A different one ends the voice but does not start
// the new clip.
void AudioSource::SetClip(AudioClip* c) {
  if (c != clip_.Get()) Stop();
  clip_ = c;
}
void AudioSource::SetVolume(float v) {
  // The clamped value is kept so that the next voice starts with it too.
  volume_ = std::clamp(v, 0.0f, 1.0f);
  audio::Mixer::SetVolume(voice_, volume_);
}
void AudioSource::SetMute(bool m) {
  mute_ = m;
  audio::Mixer::SetMute(voice_, m);
}
void AudioSource::SetLoop(bool l) {
  loop_ = l;
  audio::Mixer::SetLoop(voice_, l);
}

void AudioSource::PlayDelayed(float delay) {
  // Stopping first keeps a source to one voice, and leaves it silent when the clip is null or does
  // not decode.
  Stop();
  AudioClip* c = clip_.Get();
  if (!c) return;
  auto samples = audio::SamplesOf(*c);
  if (!samples) return;
  audio::VoiceStart s;
  s.clip = *samples;
  s.volume = volume_;
  s.mute = mute_;
  s.loop = loop_;
  s.music = music;
  s.delay = std::max(0.0f, delay);
  // Start gives 0 when it has no room; 0 matches no voice.
  voice_ = audio::Mixer::Start(s);
}

void AudioSource::Pause() { audio::Mixer::SetPaused(voice_, true); }
void AudioSource::UnPause() { audio::Mixer::SetPaused(voice_, false); }

void AudioSource::Stop() {
  audio::Mixer::Stop(voice_);
  voice_ = 0;
}

bool AudioSource::isPlaying() const {
  return audio::Mixer::Exists(voice_) && !audio::Mixer::IsPaused(voice_);
}
// Reads 0 once the voice is gone.
float AudioSource::time() const { return float(audio::Mixer::TimeOf(voice_)); }

// The voice sits in the mixer's list, so without this it would sound on after its source.
AudioSource::~AudioSource() { Stop(); }

void AudioSource::OnEnable() {
  if (playOnAwake && clip_) Play();
}
void AudioSource::OnDisable() { Stop(); }

GS_REGISTRATION {
  reflect::ClassBuilder<AudioSource>("AudioSource")
      .Doc("Plays one audio clip, with its own volume, mute and loop")
      .Property("clip", &AudioSource::clip, &AudioSource::SetClip)
      .Serialized()
      .Doc("The clip played (nil: nothing); changing it stops the old one")
      .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
      .Serialized()
      .Doc("Loudness 0..1, applied at once to a clip that plays")
      .Property("mute", &AudioSource::mute, &AudioSource::SetMute)
      .Serialized()
      .Doc("Silences it; the clip goes on advancing")
      .Property("loop", &AudioSource::loop, &AudioSource::SetLoop)
      .Serialized()
      .Doc("Starts the clip again when it ends")
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Doc("Plays the clip whenever the source is enabled")
      .Property("isPlaying", &AudioSource::isPlaying)
      .Doc("Playing or waiting for its delay, and not paused")
      .Property("time", &AudioSource::time)
      .Doc("Seconds into the clip")
      .Method("Play", &AudioSource::Play)
      .Doc("Starts the clip from its beginning, now")
      .Method("PlayDelayed", &AudioSource::PlayDelayed, {"delay"})
      .Doc("Starts the clip from its beginning after delay seconds")
      .Method("Pause", &AudioSource::Pause)
      .Doc("Holds the clip where it is")
      .Method("UnPause", &AudioSource::UnPause)
      .Doc("Goes on from where Pause held it")
      .Method("Stop", &AudioSource::Stop)
      .Doc("Stops the clip; the next Play starts it from the beginning");
}

}  // namespace engine
