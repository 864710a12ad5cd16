/*
 * Plays clips of known content through sources and checks the sound the mixer writes, sample by
 * sample. An engine frame mixes up to its own start, so after N frames the output holds (N - 1) *
 * 800 mixer frames, and a Play or Pause made then takes effect at that position. Constant clips
 * show when and how loud something sounds; ramps show which point of the clip is being played.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "AudioTestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/audio/AudioSource.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"

namespace {

using engine::AudioClip;
using engine::AudioSource;
using engine::audio::Mixer;

class MixerTest : public gstest::AudioTest {
 protected:
  // Float samples spare the checks the rounding of an integer format. The vector owns the clips by
  // pointer, so the raw pointers given to sources stay good when it grows.
  AudioClip* Clip(const std::vector<float>& mono, int rate = 48000) {
    clips_.push_back(std::make_unique<AudioClip>());
    clips_.back()->SetName("clip" + std::to_string(clips_.size()));
    clips_.back()->encoded = gstest::MakeWav(rate, 1, mono, 32, true);
    return clips_.back().get();
  }
  AudioSource* Source(AudioClip* clip, float volume = 1) {
    auto* s = engine::GameObject::Create("source")->AddComponent<AudioSource>();
    s->SetClip(clip);
    s->SetVolume(volume);
    return s;
  }
  // Destroyed after TearDown, which resets the mixer first, so the clips outlive their playback.
  std::vector<std::unique_ptr<AudioClip>> clips_;
};

TEST_F(MixerTest, APlayedClipIsHeardFromItsFrameAtItsVolume) {
  AudioSource* s = Source(Clip(gstest::Level(0.5f, 0.2)), 0.5f);
  Frames(3);  // frames 0..2: the play below comes at frame 2's time, 2/60 s
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  Frames(20);
  EXPECT_EQ(Onset(), 2 * kFrame);
  EXPECT_NEAR(At(2 * kFrame + 10), 0.25f, 0.001f);
  EXPECT_NEAR(heard[2 * (2 * kFrame + 10) + 1], 0.25f, 0.001f);  // both channels
  // 0.2 s long: silent again from its end, and no longer playing.
  EXPECT_NEAR(At(2 * kFrame + 9599), 0.25f, 0.001f);
  EXPECT_EQ(At(2 * kFrame + 9600), 0.0f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(MixerTest, MuteSilencesWhileTheClipGoesOnAndDelayStartsLate) {
  AudioSource* muted = Source(Clip(gstest::Ramp(1, 1e-5f)));
  muted->SetMute(true);
  muted->Play();
  AudioSource* late = Source(Clip(gstest::Level(0.5f, 0.5)));
  Frames(2);  // frame 0 started both; frame 1 has run
  late->PlayDelayed(0.25f);
  EXPECT_TRUE(late->isPlaying());
  Frames(30);
  EXPECT_EQ(Onset(), kFrame + 12000);  // frame 1's start + 0.25 s
  EXPECT_NEAR(muted->time(), 31.0 / 60, 1e-3);
  muted->SetMute(false);  // unmuted: heard where the clip has got to
  Frames(2);
  const size_t at = 32 * kFrame + 5;
  // Output frame 25605: the ramp, running from 0 even while muted, has reached 0.256, and the
  // delayed clip, heard from 12800 to 36800, adds 0.5.
  EXPECT_NEAR(At(at), 0.5f + float(at) * 1e-5f, 0.002f);
}

TEST_F(MixerTest, PauseHoldsTheClipAndUnPauseGoesOnFromThere) {
  AudioSource* s = Source(Clip(gstest::Ramp(1, 1e-5f)));
  s->Play();
  Frames(10);  // mixed up to frame 9's start: 7200 frames of the ramp
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  Frames(10);
  s->UnPause();
  Frames(3);
  EXPECT_NEAR(At(9 * kFrame - 1), 7199e-5f, 1e-4);
  EXPECT_EQ(At(9 * kFrame), 0.0f);  // paused
  EXPECT_EQ(At(19 * kFrame - 1), 0.0f);
  // Silence ran from 7200 to 15200, yet the ramp goes on at its own frame 7200; 801 frames later
  // it is at 8001.
  EXPECT_NEAR(At(19 * kFrame), 7200e-5f, 1e-4);
  EXPECT_NEAR(At(20 * kFrame + 1), 8001e-5f, 1e-4);
}

TEST_F(MixerTest, TheApplicationPauseSilencesEverythingAndResumesWhereItWas) {
  AudioSource* s = Source(Clip(gstest::Ramp(1, 1e-5f)));
  s->Play();
  Frames(5);
  engine::Application::SetPaused(true);
  Frames(5);
  engine::Application::SetPaused(false);
  Frames(3);
  EXPECT_EQ(At(7 * kFrame), 0.0f);
  // Paused with 3200 frames played, silent up to 7200, then 800 more: the ramp is at 4000.
  EXPECT_NEAR(At(10 * kFrame), 4000e-5f, 1e-4);
}

TEST_F(MixerTest, LoopingClipsStartAgainAndStopEndsThem) {
  AudioSource* s = Source(Clip(gstest::Level(0.5f, 0.1)));
  s->SetLoop(true);
  s->Play();
  Frames(30);
  EXPECT_NEAR(At(20000), 0.5f, 0.001f);  // 0.41 s in: its fifth round
  s->Stop();
  Frames(2);
  EXPECT_NEAR(At(29 * kFrame - 1), 0.5f, 0.001f);
  EXPECT_EQ(At(29 * kFrame + 10), 0.0f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(MixerTest, AtTheVoiceLimitTheOldestEffectYieldsAndMusicNever) {
  AudioClip* clip = Clip(gstest::Level(0.01f, 2));
  std::vector<AudioSource*> effects;
  for (int i = 0; i < engine::audio::kMaxVoices + 1; ++i) {
    effects.push_back(Source(clip));
    // Voices are taken when Play is called, before a frame is mixed, so the limit can be checked
    // without running one.
    effects.back()->Play();
  }
  EXPECT_EQ(Mixer::VoiceCount(), engine::audio::kMaxVoices);
  EXPECT_FALSE(effects.front()->isPlaying());
  EXPECT_TRUE(effects[1]->isPlaying() && effects.back()->isPlaying());

  // Frees the voices, so that the limit is next reached with music alone and there is no effect to
  // yield to the extra source.
  for (AudioSource* e : effects) e->Stop();
  std::vector<AudioSource*> music;
  for (int i = 0; i < engine::audio::kMaxVoices; ++i) {
    music.push_back(Source(clip));
    music.back()->music = true;
    music.back()->Play();
  }
  AudioSource* extra = Source(clip);
  extra->Play();
  EXPECT_FALSE(extra->isPlaying());
  EXPECT_TRUE(music.front()->isPlaying());
  Frames(2);
  // Had the extra effect been mixed in, the sum would be 0.33, outside the tolerance.
  EXPECT_NEAR(At(3), 0.32f, 0.002f);  // 32 voices at 0.01
}

TEST_F(MixerTest, DestroyingASourceEndsItsSound) {
  AudioSource* s = Source(Clip(gstest::Level(0.5f, 1)));
  s->Play();
  Frames(3);
  engine::Object::Destroy(s->gameObject());
  Frames(3);
  // Destroyed at the end of the next frame: heard up to that frame's end, not after.
  EXPECT_NEAR(At(3 * kFrame - 1), 0.5f, 0.001f);
  EXPECT_EQ(At(3 * kFrame), 0.0f);
  EXPECT_EQ(heard.size(), size_t(5 * kFrame * 2));
  EXPECT_EQ(Mixer::VoiceCount(), 0);
}

TEST_F(MixerTest, TheWavOutputHoldsTheMixedFramesAndItsSizes) {
  gstest::TempDir dir;
  const std::string path = dir.str() + "/out.wav";
  auto out = engine::audio::OpenWavOutput(path);
  ASSERT_TRUE(out) << out.error();
  Mixer::AddOutput(std::move(*out));
  AudioSource* s = Source(Clip(gstest::Level(-0.5f, 0.1)));
  Frames(6);
  s->Play();
  Frames(54);  // 0.9 s of sound written (the last frame mixes up to its own start)
  // Closing comes before reading so that the file is complete, with the sizes in its header filled
  // in.
  ASSERT_TRUE(Mixer::CloseOutputs());
  std::ifstream f(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), {}};
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    // Walks from the highest byte down, so 80 BB 00 00 gives 0xBB80, which is 48000.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + i]);
    return v;
  };
  // 59 blocks of 800 frames at 4 bytes a frame, 188800 bytes, after a 44-byte header.
  ASSERT_EQ(bytes.size(), 44u + 59 * kFrame * 4);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le(4, 4), bytes.size() - 8);
  EXPECT_EQ(le(22, 2), 2u);
  EXPECT_EQ(le(24, 4), 48000u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(le(40, 4), bytes.size() - 44);
  // The cast brings back the sign: 0xC000 is read as 49152 and becomes -16384.
  auto sample = [&](size_t frame) { return int16_t(le(44 + frame * 4, 2)); };
  EXPECT_EQ(sample(5 * kFrame - 1), 0);
  EXPECT_EQ(sample(5 * kFrame), -16384);  // -0.5 x 32767, rounded
  if (gstest::HasTool("sox")) {
    auto info = gstest::RunShell("sox --i -D '" + path + "'");
    EXPECT_NEAR(std::stod(info.output), 59.0 / 60, 1e-6);
  }
}

}  // namespace
