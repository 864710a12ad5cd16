// The sound manager: music and sound effects by clip name (the bundle that holds the clip),
// one player per name under the manager's "Audio" child, one music at a time when
// SingleMusicOnly, stored mutes, and sound-effect players released a while after they ended.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/object/Component.h"
#include "shell/sound/SoundData.h"

namespace engine {
class AudioClip;
class Transform;
}  // namespace engine

class SoundManager : public engine::Component {
  GS_OBJECT(SoundManager, engine::Component)

 public:
  // The live sound manager, for code that is not a manager.
  static inline engine::Handle<SoundManager> main;

  bool SingleMusicOnly = true;
  std::string m_LastMusic;
  float SOUND_MAX_CACHE_TIME = 15;
  // Players by clip name, one table per type; a name is in at most one of them.
  std::map<SoundType, std::map<std::string, engine::Handle<SoundData>>> m_clips{
      {SoundType::Sound, {}}, {SoundType::Music, {}}};
  engine::Handle<engine::Transform> root;

  void Play(const std::string& clipName, float volume, float delay, bool forceReplay, bool isMusic);
  void Stop(const std::string& clipName);
  void Pause(const std::string& clipName);
  void Resume(const std::string& clipName);
  void PlayLast();
  void DisposeAll();
  void DisposeAllSound();

  float SoundVolume() const { return _soundVolume; }
  void SetSoundVolume(float v);
  float MusicVolume() const { return _musicVolume; }
  void SetMusicVolume(float v);
  bool MusicMute() const { return _musicMute; }
  void SetMusicMute(bool m);
  bool SoundMute() const { return _soundMute; }
  void SetSoundMute(bool m);

  SoundData* GetAudioSource(const std::string& clipName) const;
  void AddClip(const std::string& clipName, SoundData* data);
  void LoadSoundAsnyc(const std::string& soundName, std::function<void(engine::AudioClip*)> action);
  void _playSoundSetting(SoundData* sd, const std::string& clipName, float volume, float delay,
                         bool forceReplay);
  void _playSound(const std::string& clipName, SoundData* asource);
  void CheckSoundOutTime();

 protected:
  void Awake() override;
  void Update() override { CheckSoundOutTime(); }
  void OnDestroy() override;

 private:
  void DisposeTable(SoundType type);
  float _soundVolume = 1;
  float _musicVolume = 1;
  bool _musicMute = false;
  bool _soundMute = false;
};
