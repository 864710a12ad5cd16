/*
 * Keeps the players of music and sound effects in one table per type, keyed by clip name, and
 * loads, starts, pauses and releases them. Play reuses a live player, or loads the clip and builds
 * a player in the callback; _playSoundSetting then stores the request and _playSound starts the
 * source. The tables hold handles, so a player destroyed elsewhere reads as null and has to be
 * checked for. Sound effects get an expiry time that CheckSoundOutTime acts on, while music stays
 * until it is stopped, replaced or disposed of.
 */
#include "shell/sound/SoundManager.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Time.h"
#include "shell/resources/BundleObj.h"
#include "shell/resources/ResourceManager.h"

namespace {
// Keys of the stored mutes; under a changed key a player's earlier choice would no longer be
// found. The values are floats, 1 for muted and 0 for not.
constexpr const char* kMusicMuteKey = "MusicMute";
constexpr const char* kSoundMuteKey = "SoundMute";
}  // namespace

void SoundManager::Awake() {
  main = this;
  // Goes through the setters, which return early when the stored value equals the current flag, so
  // an unchanged mute is not written back.
  SetMusicMute(engine::PlayerPrefs::GetFloat(kMusicMuteKey, 0) == 1);
  SetSoundMute(engine::PlayerPrefs::GetFloat(kSoundMuteKey, 0) == 1);
  engine::Transform* audio = transform()->Find("Audio");
  if (!audio) {
    engine::GameObject* g = engine::GameObject::Create("Audio");
    g->transform()->SetParent(transform(), false);
    audio = g->transform();
  }
  root = audio;
}

void SoundManager::OnDestroy() {
  // Cleared only while it still points here, so destroying an old manager does not drop a newer
  // one.
  if (main == this) main = nullptr;
  DisposeAll();
}

// Searches music before sound effects. An entry whose player is gone is passed over, which lets
// Play load that clip again. at() throws for a missing key, so m_clips must hold a table for both
// types beforehand.
SoundData* SoundManager::GetAudioSource(const std::string& clipName) const {
  for (SoundType t : {SoundType::Music, SoundType::Sound}) {
    const auto& table = m_clips.at(t);
    if (auto it = table.find(clipName); it != table.end() && it->second) return it->second.Get();
  }
  return nullptr;
}

void SoundManager::Play(const std::string& clipName, float volume, float delay, bool forceReplay,
                        bool isMusic) {
  // A muted sound effect is dropped before anything loads. Music goes on and plays with its source
  // muted, so it can be heard as soon as the mute is lifted.
  if (!isMusic && SoundMute()) return;
  if (SoundData* player = GetAudioSource(clipName)) {
    _playSoundSetting(player, clipName, volume, delay, forceReplay);
    _playSound(clipName, player);
    return;
  }
  // The clip can arrive after the manager is destroyed; the handle then gives null and the
  // callback stops, where a captured raw pointer would dangle.
  engine::Handle<SoundManager> self(this);
  LoadSoundAsnyc(clipName,
                 [self, clipName, volume, delay, forceReplay, isMusic](engine::AudioClip* clip) {
                   SoundManager* m = self.Get();
                   if (!m || !clip) return;
                   // Looked up again because several calls for one name can be waiting on the same
                   // load. The first callback builds the player and the later ones find it here.
                   SoundData* player = m->GetAudioSource(clipName);
                   if (!player) {
                     engine::GameObject* g = engine::GameObject::Create(clip->GetName());
                     auto* source = g->AddComponent<engine::AudioSource>();
                     source->playOnAwake = false;
                     source->music = isMusic;
                     source->SetClip(clip);
                     player = g->AddComponent<SoundData>();
                     player->audioSource = source;
                     player->soundType = isMusic ? SoundType::Music : SoundType::Sound;
                     player->isLoop = isMusic;
                     m->AddClip(clipName, player);
                     BundleObj::Add(g, clipName);
                   }
                   m->_playSoundSetting(player, clipName, volume, delay, forceReplay);
                   m->_playSound(clipName, player);
                 });
}

// The sound name is the bundle and its stem is the asset inside: "sound/click.bundle" asks for
// "click". Without a resource manager action is never called; a clip that cannot be loaded or
// decoded reaches it as null.
void SoundManager::LoadSoundAsnyc(const std::string& soundName,
                                  std::function<void(engine::AudioClip*)> action) {
  ResourceManager* rm = ResourceManager::main.Get();
  if (!rm) return;
  const std::string asset = std::filesystem::path(soundName).stem().string();
  rm->LoadAudioClip(soundName, asset, [action](engine::AudioClip* clip) {
    // A clip that does not decode is one that did not load (its warning says why, once).
    if (clip && !engine::audio::SamplesOf(*clip)) clip = nullptr;
    // _playSound adds the length to an effect's expiry time, so a missing length is taken from the
    // decoded samples. They are known to exist here, as the check above has nulled a clip without
    // them.
    if (clip && clip->length <= 0)
      clip->length = float((*engine::audio::SamplesOf(*clip))->seconds());
    action(clip);
  });
}

// A live player already listed under the name keeps its entry, and data is then reparented but not
// stored. An entry whose player is gone is overwritten.
void SoundManager::AddClip(const std::string& clipName, SoundData* data) {
  data->IsPause = false;
  if (engine::Transform* r = root.Get()) data->transform()->SetParent(r, false);
  if (GetAudioSource(clipName)) {
    engine::Log::Error("Repeat sound data: " + clipName);
    return;
  }
  m_clips[data->soundType][clipName] = data;
}

void SoundManager::_playSoundSetting(SoundData* sd, const std::string& clipName, float volume,
                                     float delay, bool forceReplay) {
  engine::AudioSource* a = sd->GetAudio();
  if (sd->soundType == SoundType::Sound) {
    if (a) a->SetMute(SoundMute());
  } else {
    if (a) a->SetMute(MusicMute());
    if (SingleMusicOnly) {
      auto& music = m_clips[SoundType::Music];
      for (auto& [name, other] : music) {
        SoundData* o = other.Get();
        if (!o || o == sd) continue;
        // Remembers the scene object's name, not the table key, for PlayLast. If several are
        // released, the last one visited remains.
        m_LastMusic = o->gameObject()->GetName();
        o->Dispose();
      }
      // sd is usually in this table itself. Emptying it first keeps AddClip from reporting sd as a
      // repeat of its own entry.
      music.clear();
      AddClip(clipName, sd);
    }
  }
  sd->isForceReplay = forceReplay;
  if (delay > 0) sd->delay = delay;
  if (volume > 0) sd->volume = volume;
}

void SoundManager::_playSound(const std::string&, SoundData* asource) {
  if (!asource) return;
  engine::AudioSource* a = asource->GetAudio();
  if (!a) return;
  // The clip's own volume is clamped and then scaled by its type's: 0.5 with a type volume of 0.8
  // plays at 0.4.
  const float v = std::clamp(asource->volume, 0.0f, 1.0f);
  if (asource->soundType == SoundType::Music) {
    a->SetVolume(v * MusicVolume());
    asource->outTime = -1;
  } else {
    a->SetVolume(v * SoundVolume());
    const float length = a->clip() ? a->clip()->length : 0.0f;
    // Each play request renews the expiry. A 2 second effect started at game time 100 expires at
    // 102 plus SOUND_MAX_CACHE_TIME, so replaying it before then needs no new load.
    asource->outTime = float(engine::Time::time()) + length + SOUND_MAX_CACHE_TIME;
  }
  a->SetLoop(asource->isLoop);
  // A forced replay comes before the checks below, so it restarts a clip that is still playing.
  if (asource->isForceReplay) {
    a->PlayDelayed(asource->delay);
    return;
  }
  // Without a forced replay, a playing clip is left alone, a paused one goes on from where it was,
  // and any other starts with its stored delay.
  if (a->isPlaying()) return;
  if (asource->IsPause) {
    asource->IsPause = false;
    a->UnPause();
    return;
  }
  if (asource->delay > 0)
    a->PlayDelayed(asource->delay);
  else
    a->Play();
}

void SoundManager::Stop(const std::string& clipName) {
  SoundData* player = GetAudioSource(clipName);
  if (!player) return;
  // Dispose destroys the scene object but not the table entry. Erasing that too makes the next
  // Play build a new player instead of finding one on its way out.
  player->Dispose();
  auto& music = m_clips[SoundType::Music];
  if (music.erase(clipName) == 0) m_clips[SoundType::Sound].erase(clipName);
}

void SoundManager::Pause(const std::string& clipName) {
  SoundData* player = GetAudioSource(clipName);
  if (!player) return;
  // The flag tells a later Play to continue the clip with UnPause instead of starting it over.
  player->IsPause = true;
  if (engine::AudioSource* a = player->GetAudio()) a->Pause();
}

void SoundManager::Resume(const std::string& clipName) {
  SoundData* player = GetAudioSource(clipName);
  if (!player) return;
  // Cleared so that a Play after the clip has ended starts it again and does not try to unpause
  // it.
  player->IsPause = false;
  if (engine::AudioSource* a = player->GetAudio()) a->UnPause();
}

void SoundManager::PlayLast() {
  if (m_LastMusic.empty()) return;
  // A copy is edited, so m_LastMusic keeps the full name: "Theme(Clone)" is played as "Theme".
  std::string name = m_LastMusic;
  const std::string clone = "(Clone)";
  // Bounded: each round removes one occurrence.
  for (size_t at; (at = name.find(clone)) != std::string::npos;) name.erase(at, clone.size());
  Play(name, -1, -1, false, false);
}

void SoundManager::DisposeTable(SoundType type) {
  auto& table = m_clips[type];
  for (auto& [name, player] : table)
    if (SoundData* p = player.Get()) p->Dispose();
  // Cleared after the loop, since erasing entries during it would invalidate the iteration.
  table.clear();
}

void SoundManager::DisposeAll() {
  DisposeTable(SoundType::Sound);
  DisposeTable(SoundType::Music);
}

void SoundManager::DisposeAllSound() { DisposeTable(SoundType::Sound); }

// Rescales from each player's own volume, not from its current loudness, so repeated changes do
// not add up: a player at 0.5 goes to 0.25 at type volume 0.5 and back to 0.5 at 1.
void SoundManager::SetSoundVolume(float v) {
  _soundVolume = std::clamp(v, 0.0f, 1.0f);
  for (auto& [name, player] : m_clips[SoundType::Sound])
    if (SoundData* p = player.Get()) p->SetVolume(_soundVolume * p->volume);
}

void SoundManager::SetMusicVolume(float v) {
  _musicVolume = std::clamp(v, 0.0f, 1.0f);
  for (auto& [name, player] : m_clips[SoundType::Music])
    if (SoundData* p = player.Get()) p->SetVolume(_musicVolume * p->volume);
}

// Live players are muted in place and keep running. The early return avoids writing the
// preferences when nothing changes; otherwise they are saved at once.
void SoundManager::SetMusicMute(bool m) {
  if (m == _musicMute) return;
  _musicMute = m;
  for (auto& [name, player] : m_clips[SoundType::Music])
    if (SoundData* p = player.Get()) p->SetMute(m);
  engine::PlayerPrefs::SetFloat(kMusicMuteKey, m ? 1.0f : 0.0f);
  engine::PlayerPrefs::Save();
}

// Effects that are already playing go silent but are not stopped; new ones are refused by Play
// while the flag is set.
void SoundManager::SetSoundMute(bool m) {
  if (m == _soundMute) return;
  _soundMute = m;
  for (auto& [name, player] : m_clips[SoundType::Sound])
    if (SoundData* p = player.Get()) p->SetMute(m);
  engine::PlayerPrefs::SetFloat(kSoundMuteKey, m ? 1.0f : 0.0f);
  engine::PlayerPrefs::Save();
}

// Releases at most one expired sound effect per call. Erasing invalidates the loop's iterator, so
// the function returns right after it, and two expired players take two calls. Players with
// outTime -1 are passed over.
void SoundManager::CheckSoundOutTime() {
  auto& table = m_clips[SoundType::Sound];
  if (table.empty()) return;
  const double now = engine::Time::time();
  for (auto it = table.begin(); it != table.end(); ++it) {
    SoundData* p = it->second.Get();
    if (p && p->outTime != -1 && p->outTime < now) {
      p->Dispose();
      table.erase(it);
      return;
    }
  }
}

// The volume and mute properties use the same setters as C++ code, so a value written through
// reflection is also clamped or stored. main can be both read and replaced here.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<SoundManager>("SoundManager")
      .Doc(
          "Music and sound effects by clip name (the bundle holding the clip), with volumes "
          "and stored mutes")
      .StaticProperty(
          "main", [] { return SoundManager::main.Get(); },
          [](SoundManager* m) { SoundManager::main = m; })
      .Doc("The live sound manager, for code that is not a manager")
      .Field("SingleMusicOnly", &SoundManager::SingleMusicOnly)
      .Doc("Starting a music releases every other music")
      .Property("SoundVolume", &SoundManager::SoundVolume, &SoundManager::SetSoundVolume)
      .Doc("Volume of sound effects, 0..1, applied at once to every sound-effect player")
      .Property("MusicVolume", &SoundManager::MusicVolume, &SoundManager::SetMusicVolume)
      .Doc("Volume of music, 0..1, applied at once to every music player")
      .Property("MusicMute", &SoundManager::MusicMute, &SoundManager::SetMusicMute)
      .Doc("Mutes music; stored at once as the preference \"MusicMute\"")
      .Property("SoundMute", &SoundManager::SoundMute, &SoundManager::SetSoundMute)
      .Doc("Mutes sound effects (and stops loading them); stored at once as \"SoundMute\"")
      .Method("Play", &SoundManager::Play,
              {"clipName", "volume", "delay", "forceReplay", "isMusic"})
      .ReachesScripts()
      .Doc(
          "Plays a clip by name, loading it once; a volume or delay of 0 or less keeps the "
          "player's earlier one")
      .Method("Stop", &SoundManager::Stop, {"clipName"})
      .Doc("Stops the clip and releases its player")
      .Method("Pause", &SoundManager::Pause, {"clipName"})
      .Doc("Holds the clip where it is")
      .Method("Resume", &SoundManager::Resume, {"clipName"})
      .Doc("Goes on from where Pause held the clip")
      .Method("PlayLast", &SoundManager::PlayLast)
      .Doc("Plays the music last released to make room for another again")
      .Method("DisposeAll", &SoundManager::DisposeAll)
      .Doc("Releases every player, music and sound effects")
      .Method("DisposeAllSound", &SoundManager::DisposeAllSound)
      .Doc("Releases every sound-effect player");
}
