// IAudio, heard: it plays each time its object is enabled, unless sound effects are muted.
#include "engine/assets/Asset.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Time.h"
#include "shell/sound/SoundManager.h"
#include "shell/ui/bind/IAudio.h"

namespace {

// Enables an object carrying an IAudio and looks for the clip in the recorded output. Make builds
// the sound manager, the clip and an inactive panel; a test then sets its conditions, activates
// the panel and runs frames. Onset gives the position where sound starts, or -1 for silence.
class IAudioTest : public gstest::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Make();
  }
  // Kept apart from SetUp so that a test can rebuild everything after resetting the world.
  void Make() {
    clip.SetName("pop");
    clip.encoded = gstest::MakeWav(48000, 1, gstest::Level(0.5f, 0.1));
    sm = engine::GameObject::Create("GameManager")->AddComponent<SoundManager>();
    panel = engine::GameObject::Create("panel");
    // Inactive before IAudio is added, so the first enabling happens when the test chooses.
    panel->SetActive(false);
    audio = panel->AddComponent<IAudio>();
    audio->AudioClip = &clip;
    audio->Volume = 0.5f;
  }
  engine::AudioClip clip;
  SoundManager* sm = nullptr;
  engine::GameObject* panel = nullptr;
  IAudio* audio = nullptr;
};

TEST_F(IAudioTest, PlaysAtItsVolumeAfterItsDelayEachTimeItsObjectIsEnabled) {
  Frames(2);
  audio->Delay = 0.5f;
  panel->SetActive(true);  // at frame 1's time
  ASSERT_NE(audio->m_AudioSource.Get(), nullptr);
  EXPECT_FALSE(audio->m_AudioSource->playOnAwake);
  Frames(40);
  // Half a second at 48000 samples a second is 24000 samples.
  EXPECT_EQ(Onset(), kFrame + 24000);
  // Clip level 0.5 times volume 0.5 gives 0.25.
  EXPECT_NEAR(At(kFrame + 24010), 0.25f, 0.001f);
  panel->SetActive(false);
  audio->Delay = 0;
  // Two interleaved channels, so half the size is the current position.
  const size_t again = heard.size() / 2;
  panel->SetActive(true);
  Frames(3);
  EXPECT_EQ(Onset(again), long(again));
}

TEST_F(IAudioTest, PlaysNothingWhenSoundsAreMutedTimeRunsFastOrThereIsNoManager) {
  struct Case {
    const char* name;
    bool mute;
    float timeScale;
    bool destroyManager;
  } cases[] = {{"sound effects muted", true, 1, false},
               {"time scale 2", false, 2, false},
               {"no sound manager", false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This destroys the previous case's objects; Make then replaces the stale pointers.
    engine::World::Get().Reset();
    engine::Time::SetTimeScale(1);
    heard.clear();
    Make();
    sm->SetSoundMute(c.mute);
    engine::Time::SetTimeScale(c.timeScale);
    if (c.destroyManager) engine::Object::DestroyImmediate(sm->gameObject());
    panel->SetActive(true);
    Frames(5);
    EXPECT_EQ(Onset(), -1);
    // The source is created even when nothing is played.
    ASSERT_NE(audio->m_AudioSource.Get(), nullptr);
    EXPECT_FALSE(audio->m_AudioSource->isPlaying());
  }
}

}  // namespace
