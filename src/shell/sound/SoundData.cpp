/*
 * Forwards the state and settings of one clip player to its audio source, and destroys the
 * player's scene object on Dispose. The source is fetched through its handle on each call: once it
 * is gone, the queries answer false or 0 and the setters do nothing.
 */
#include "shell/sound/SoundData.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

bool SoundData::IsPlaying() const {
  engine::AudioSource* a = GetAudio();
  return a && a->isPlaying();
}
bool SoundData::Mute() const {
  engine::AudioSource* a = GetAudio();
  return a && a->mute();
}
void SoundData::SetMute(bool m) {
  if (engine::AudioSource* a = GetAudio()) a->SetMute(m);
}
float SoundData::Volume() const {
  engine::AudioSource* a = GetAudio();
  return a ? a->volume() : 0.0f;
}
// Sets the source's final volume and leaves the volume field alone; the sound manager multiplies
// that field by the type's volume before calling this.
void SoundData::SetVolume(float v) {
  if (engine::AudioSource* a = GetAudio()) a->SetVolume(v);
}
// The pending check keeps a repeated call from destroying twice. The manager's tables are not
// touched, so the caller removes the entry.
void SoundData::Dispose() {
  if (engine::GameObject* g = gameObject(); g && !g->IsDestroyPending()) engine::Object::Destroy(g);
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<SoundType>("SoundType")
      .Hidden()
      .Doc("What a sound manager's player plays: a sound effect or music")
      .Enum("Sound", SoundType::Sound)
      .Enum("Music", SoundType::Music);
  engine::reflect::ClassBuilder<SoundData>("SoundData")
      .Hidden()
      .Doc("One clip player of the sound manager")
      .Field("isForceReplay", &SoundData::isForceReplay)
      .Doc("The last play request asked for a restart")
      .Field("isLoop", &SoundData::isLoop)
      .Doc("Loops playback (music does)")
      .Field("volume", &SoundData::volume)
      .Doc("The clip's own volume, multiplied by its type's volume")
      .Field("delay", &SoundData::delay)
      .Doc("Seconds before playback starts")
      .Field("outTime", &SoundData::outTime)
      .Doc("Game time after which the player may be released; -1 never")
      .Field("IsPause", &SoundData::IsPause)
      .Doc("Paused by the sound manager's Pause")
      .Field("soundType", &SoundData::soundType)
      .Doc("Music or sound effect");
}
