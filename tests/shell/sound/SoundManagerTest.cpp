// The sound manager, heard: what it plays is read back from the mixer's output.
#include <filesystem>
#include <fstream>

#include "../resources/ResourceTestSupport.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/Mixer.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "engine/ui/events/PointerEventData.h"
#include "engine/ui/widgets/Button.h"
#include "shell/sound/ClickSound.h"
#include "shell/sound/SoundManager.h"

using engine::AssetKind;
using engine::audio::Mixer;

namespace {

// The clips are made at 48000 samples a second, and 48000 / 60 is 800.
constexpr int kFrame = 800;  // mixer frames per 1/60 s frame

// The length is worked out from the samples: 9600 of them at 48000 a second are stored as 0.2 s.
std::string Clip(const std::vector<float>& mono) {
  return engine::EncodeAudio(float(mono.size()) / 48000, gstest::MakeWav(48000, 1, mono));
}

// Runs a SoundManager over bundles written for the test and collects the mixer's output in
// `heard`. Positions in the tests are counted in output frames, so a moment in the game and a
// sample in the output can be compared exactly.
class SoundManagerTest : public gstest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // The mixer is shared by the whole program, so what an earlier test left is cleared before
    // this test's output is attached.
    Mixer::Reset();
    Mixer::Attach();
    Mixer::AddOutput(std::make_unique<gstest::HeardSound>(&heard));
    // The levels differ so that one sample tells which clips sound: 0.2 is a, 0.6 is b, 0.8 both.
    // The ramp rises by 1e-5 a sample, so its value tells how far into the clip the player is.
    Put("sound/a.ab", {{AssetKind::Audio, "a", Clip(gstest::Level(0.2f, 2))}});
    Put("sound/b.ab", {{AssetKind::Audio, "b", Clip(gstest::Level(0.6f, 2))}});
    Put("sound/ramp.ab", {{AssetKind::Audio, "ramp", Clip(gstest::Ramp(3, 1e-5f))}});
    Put("sound/click.ab", {{AssetKind::Audio, "click", Clip(gstest::Level(0.5f, 0.2))}});
    // A bundle that loads but whose audio bytes can't be decoded, to part a failed load from a
    // failed decode.
    Put("sound/bad.ab", {{AssetKind::Audio, "bad", engine::EncodeAudio(1, "RIFF....WAVEnope")}});
    PutManifest({{"sound/a.ab", {}},
                 {"sound/b.ab", {}},
                 {"sound/ramp.ab", {}},
                 {"sound/click.ab", {}},
                 {"sound/bad.ab", {}}});
    rm->Initialize(nullptr);
    Frames(2);
    sm = host->AddComponent<SoundManager>();
  }
  void TearDown() override {
    // The output writes into `heard`, a member of this fixture, so the mixer lets go of it first.
    Mixer::Reset();
    ResourceTest::TearDown();
  }

  // Plays and steps until the player exists (a bounded number of frames); the output frame its
  // sound was asked for at: the start of the frame it loaded in.
  long Play(const std::string& name, float volume = 1, float delay = 0, bool force = false,
            bool music = false) {
    sm->Play(name, volume, delay, force, music);
    for (int i = 0; i < 10 && !sm->GetAudioSource(name); ++i) Frames(1);
    // The count already includes the frame just stepped, so that frame began one earlier: at a
    // count of 5 the sound was asked for at 4 * 800 = 3200.
    return long(engine::Time::frameCount() - 1) * kFrame;
  }
  // The output holds two channels in turn, so output frame i has its left sample at 2 * i. A
  // position past the end reads as silence.
  float At(long i) const { return 2 * size_t(i) < heard.size() ? heard[2 * size_t(i)] : 0.0f; }
  // The first output frame at or after `from` that is louder than 1/4096, or -1 if all of it is
  // silent.
  long Onset(long from) const {
    for (size_t i = size_t(from); 2 * i < heard.size(); ++i)
      if (std::fabs(heard[2 * i]) > 1.0f / 4096) return long(i);
    return -1;
  }

  SoundManager* sm = nullptr;
  std::vector<float> heard;
};

TEST_F(SoundManagerTest, AClipIsHeardFromItsLoadAtItsVolumeTimesItsTypesVolume) {
  // Clip level, play volume and type volume multiply: the first row gives 0.5 * 0.5 * 0.5 = 0.125
  // and the last 0.2 * 0.5 * 0.4 = 0.04.
  struct Case {
    const char* clip;
    bool music;
    float volume, typeVolume;
    float expected;
  } cases[] = {
      {"sound/click", false, 0.5f, 0.5f, 0.5f * 0.5f * 0.5f},
      {"sound/click", false, 0.0f, 0.8f, 0.5f * 1.0f * 0.8f},  // 0 keeps the player's 1
      {"sound/a", true, 2.0f, 1.0f, 0.2f},                     // clamped to 1
      {"sound/a", true, 0.5f, 0.4f, 0.2f * 0.5f * 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.volume));
    // Clears the players of the row before, so that the same name is loaded and started afresh and
    // Onset finds the new sound only.
    sm->DisposeAll();
    Frames(2);
    (c.music ? sm->SetMusicVolume(c.typeVolume) : sm->SetSoundVolume(c.typeVolume));
    const long from = long(heard.size() / 2);
    const long at = Play(c.clip, c.volume, 0, false, c.music);
    ASSERT_NE(sm->GetAudioSource(c.clip), nullptr);
    Frames(6);
    EXPECT_EQ(Onset(from), at);
    EXPECT_NEAR(At(at + 100), c.expected, 0.001f);
  }
  // Setting a type's volume changes a clip that plays at once.
  sm->SetMusicVolume(0.5f);
  // The clip of the last row is two seconds long and still sounds at volume 0.5, so only the
  // type's factor changes, from 0.4 to 0.5.
  const long now = long(heard.size() / 2);
  Frames(2);
  EXPECT_NEAR(At(now + 10), 0.2f * 0.5f * 0.5f, 0.001f);
}

TEST_F(SoundManagerTest, MutedEffectsLoadNothingMutedMusicPlaysSilentlyAndBothAreStored) {
  sm->SetSoundMute(true);
  sm->SetMusicMute(true);
  // Calls the manager directly because no player is going to appear that the helper could wait
  // for.
  sm->Play("sound/click", 1, 0, false, false);
  Frames(5);
  EXPECT_EQ(sm->GetAudioSource("sound/click"), nullptr);
  EXPECT_FALSE(IsLoaded("sound/click.ab"));
  Play("sound/a", 1, 0, false, true);
  SoundData* music = sm->GetAudioSource("sound/a");
  ASSERT_NE(music, nullptr);
  // Muted music does get a player and runs on, so that unmuting below is heard at once.
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_TRUE(music->Mute());
  Frames(5);
  // Covers the whole output since the start of the test.
  EXPECT_EQ(Onset(0), -1);
  // Written at once: a manager made after a restart starts muted.
  EXPECT_EQ(engine::PlayerPrefs::GetFloat("MusicMute"), 1.0f);
  engine::PlayerPrefs::Reset();  // forget what is in memory; the stored file stays
  auto* next = engine::GameObject::Create("Next")->AddComponent<SoundManager>();
  EXPECT_TRUE(next->MusicMute());
  EXPECT_TRUE(next->SoundMute());
  // Unmuting music is heard on the music that plays.
  sm->SetMusicMute(false);
  const long now = long(heard.size() / 2);
  Frames(2);
  EXPECT_NEAR(At(now + 10), 0.2f, 0.001f);
}

TEST_F(SoundManagerTest, ASecondMusicCutsTheFirstUnlessManyMayPlay) {
  const long a = Play("sound/a", 1, 0, false, true);
  Frames(5);
  const long b = Play("sound/b", 1, 0, false, true);
  Frames(5);
  EXPECT_EQ(Onset(0), a);
  // The first music sounds up to the very sample before the second begins, so there is no gap
  // while b loads.
  EXPECT_NEAR(At(b - 1), 0.2f, 0.001f);
  EXPECT_NEAR(At(b + 10), 0.6f, 0.001f);  // b alone: a is cut where b starts
  EXPECT_EQ(sm->GetAudioSource("sound/a"), nullptr);
  // Holds the name of the music that was cut, without its folder.
  EXPECT_EQ(sm->m_LastMusic, "a");

  sm->SingleMusicOnly = false;
  const long again = Play("sound/a", 1, 0, false, true);
  Frames(5);
  EXPECT_NEAR(At(again + 10), 0.8f, 0.002f);  // both
}

TEST_F(SoundManagerTest, PauseAndResumeGoOnWhereTheyWereAndASingleMusicPlayRestarts) {
  const long start = Play("sound/ramp", 1, 0, false, true);
  Frames(10);
  sm->Pause("sound/ramp");
  const long paused = long(heard.size() / 2);  // it holds from the time it is paused at
  Frames(10);
  sm->Resume("sound/ramp");
  const long resumed = long(heard.size() / 2);
  Frames(5);
  const float before = At(paused - 1);
  // The level divided by 1e-5 is the number of samples played, so this checks the place in the
  // clip at which the pause caught it.
  EXPECT_NEAR(before, float(paused - 1 - start) * 1e-5f, 2e-4f);
  EXPECT_EQ(At(paused + 10), 0.0f);
  // Goes on one sample after the last one heard. Had the clip run on through the ten paused frames
  // it would be 8000 samples further, 0.08 higher, far outside the tolerance.
  EXPECT_NEAR(At(resumed), before + 1e-5f, 2e-4f);

  sm->Pause("sound/ramp");
  Frames(3);
  // With one music at a time, Play takes the start path: the clip starts again.
  const long replay = Play("sound/ramp", 1, 0, false, true);
  Frames(3);
  EXPECT_NEAR(At(replay + 100), 100e-5f, 1e-4f);
}

TEST_F(SoundManagerTest, APausedEffectResumesOnPlayAndAPlayingOneRestartsOnlyWhenForced) {
  const long start = Play("sound/ramp", 1, 0, false, false);
  Frames(10);
  sm->Play("sound/ramp", 1, 0, false, false);  // still playing: nothing
  // Ten samples into the next frame. The level there must still count from the first start, or the
  // second Play has restarted the clip.
  const long mid = long(heard.size() / 2) + 10;
  Frames(2);
  EXPECT_NEAR(At(mid), float(mid - start) * 1e-5f, 2e-4f);

  sm->Pause("sound/ramp");
  Frames(3);
  const long held = long(heard.size() / 2);
  sm->Play("sound/ramp", 1, 0, false, false);  // the resume path
  Frames(2);
  // held - kFrame * 3 - 1 is the last sample before the three paused frames. held + 10 is the
  // eleventh sample after the resume, hence 11 steps of 1e-5.
  EXPECT_NEAR(At(held + 10), At(held - kFrame * 3 - 1) + 11e-5f, 2e-4f);

  const long forced = long(heard.size() / 2);
  sm->Play("sound/ramp", 1, 0, true, false);
  Frames(2);
  // The ramp is back near its beginning: 50 samples after the forced start it stands at 50 steps.
  EXPECT_NEAR(At(forced + 50), 50e-5f, 1e-4f);
}

TEST_F(SoundManagerTest, ADelayedStartStartsLateByItsDelay) {
  const long at = Play("sound/click", 1, 0.25f, false, false);
  Frames(20);
  // 0.25 s at 48000 samples a second are 12000 samples, counted from the frame the clip loaded in.
  // The 20 frames stepped give 16000, enough to contain it.
  EXPECT_EQ(Onset(0), at + 12000);
  EXPECT_EQ(sm->GetAudioSource("sound/click")->delay, 0.25f);
  // The player keeps its delay for the next start that gives none.
  sm->Stop("sound/click");
  Frames(2);
  EXPECT_EQ(sm->GetAudioSource("sound/click"), nullptr);
}

TEST_F(SoundManagerTest, AClipThatDoesNotDecodeIsNotPlayedAndLoggedOnce) {
  engine::LogCapture cap;
  // Calls the manager directly, since a clip that can't be decoded never gets a player to wait
  // for.
  sm->Play("sound/bad", 1, 0, false, false);
  Frames(5);
  sm->Play("sound/bad", 1, 0, false, false);
  Frames(5);
  EXPECT_EQ(sm->GetAudioSource("sound/bad"), nullptr);
  EXPECT_EQ(Onset(0), -1);
  size_t lines = 0;
  // Counts any line that mentions the clip, so a second report in other words would fail the test
  // as well.
  for (const auto& l : cap.Lines()) lines += l.text.find("bad") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  EXPECT_TRUE(cap.Contains("audio clip 'bad' does not decode"));
}

TEST_F(SoundManagerTest, ExpiredEffectsAreReleasedOnePerFrameAndMusicNever) {
  // Shortened so that a release follows soon after a clip's end and not after the normal waiting
  // time.
  sm->SOUND_MAX_CACHE_TIME = 0.05f;
  Play("sound/click");
  Play("sound/a");
  Play("sound/b", 1, 0, false, true);
  ASSERT_EQ(sm->m_clips[SoundType::Sound].size(), 2u);
  // a (2 s) outlives click (0.2 s): click goes first, a a frame after its own time.
  int frames = 0;
  // The bound makes the test fail instead of hanging if an effect is never released.
  for (; frames < 200 && !sm->m_clips[SoundType::Sound].empty(); ++frames) {
    const size_t before = sm->m_clips[SoundType::Sound].size();
    Frames(1);
    // The sizes are unsigned, so a list that grew would wrap to a huge number and fail here too.
    EXPECT_LE(before - sm->m_clips[SoundType::Sound].size(), 1u);
  }
  EXPECT_TRUE(sm->m_clips[SoundType::Sound].empty());
  // 120 frames are the two seconds of clip a; being released sooner would mean it was cut off
  // while it played.
  EXPECT_GT(frames, 120);  // a's 2 s and its cache time
  EXPECT_NE(sm->GetAudioSource("sound/b"), nullptr);
}

TEST_F(SoundManagerTest, TwoPlaysOfANewNameLoadItOnceAndMakeOnePlayer) {
  engine::LogCapture cap;
  sm->Play("sound/click", 1, 0, false, false);
  // Comes before any frame is stepped, so the first request has not made a player yet and this one
  // must join it.
  sm->Play("sound/click", 1, 0, false, false);
  Frames(5);
  ASSERT_NE(sm->GetAudioSource("sound/click"), nullptr);
  // A player is a child of the manager's root, so one child means one player.
  EXPECT_EQ(sm->root->childCount(), 1);
  EXPECT_FALSE(cap.Contains("Repeat sound data"));
  EXPECT_EQ(Mixer::VoiceCount(), 1);
}

TEST_F(SoundManagerTest, ARestartStopsEverySource) {
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // An empty scene, so nothing in the rebooted game can start a sound and blur the result.
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  std::ofstream(app.path() / "Resources" / "Restart.scene.json")
      << R"({"objects":[{"name":"Restart","components":[{"type":"Restart"}]}]})";
  engine::Application::SetDataPath(app.str());
  Play("sound/a", 1, 0, false, true);
  Play("sound/click");
  // A source the manager knows nothing of. It loops, so it can't fall silent by itself; only the
  // restart can stop it.
  auto* loose = engine::GameObject::Create("loose")->AddComponent<engine::AudioSource>();
  loose->SetClip(sm->GetAudioSource("sound/a")->GetAudio()->clip());
  loose->SetLoop(true);
  loose->Play();
  Frames(2);
  ASSERT_EQ(Mixer::VoiceCount(), 3);
  ASSERT_TRUE(engine::SceneManager::LoadScene("Restart"));
  Frames(1);  // the restart destroys the managers' host and loads "main"
  // Taken after the frame that does the restart, so sound from before it is left out of the check.
  const long after = long(heard.size() / 2);
  Frames(3);
  EXPECT_EQ(Mixer::VoiceCount(), 0);
  EXPECT_EQ(Onset(after), -1);
}

}  // namespace

namespace {

TEST_F(SoundManagerTest, AClickSoundPlaysOnEveryClickOfAnInteractableButton) {
  auto* go = engine::GameObject::Create("button");
  auto* button = go->AddComponent<engine::Button>();
  auto* sound = go->AddComponent<ClickSound>();
  sound->clipName = "sound/click";
  sound->volume = 0.5f;
  engine::PointerEventData e;
  // Sends the click through the event system to the object's handlers, as a real pointer would,
  // instead of calling ClickSound directly.
  auto click = [&] {
    return engine::ExecuteEvents::Execute<engine::IPointerClickHandler>(
        go, [&](engine::IPointerClickHandler& h) { h.OnPointerClick(e); });
  };
  ASSERT_TRUE(click());
  // 16000 samples, more than the clip's 9600, so the first sound is over before the second click.
  Frames(20);
  const long first = Onset(0);
  ASSERT_GE(first, 0);
  // The clip's level 0.5 times the component's volume 0.5.
  EXPECT_NEAR(At(first + 10), 0.25f, 0.001f);
  // Clicked again while it plays: it starts again from the click.
  const long again = long(heard.size() / 2);
  click();
  Frames(2);
  EXPECT_NEAR(At(again - 1), 0.0f, 0.001f);  // 0.2 s long: over before the second click
  EXPECT_NEAR(At(again + 10), 0.25f, 0.001f);
  // Not interactable: nothing.
  sm->Stop("sound/click");
  Frames(2);
  // The player was stopped above, so one found at the end could only have come from the click on
  // the disabled button.
  button->SetInteractable(false);
  click();
  Frames(5);
  EXPECT_EQ(sm->GetAudioSource("sound/click"), nullptr);
}

}  // namespace
