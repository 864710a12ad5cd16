// The real player's --audio-out file, read back: the demo's click played through the sound
// manager lands at the frame time plus its delay, to the sample, at volume x type volume.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "engine/audio/ClipDecoder.h"

namespace {

std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(PlayerAudioOut, TheClickIsInTheFileAtItsTimeAndVolume) {
  gstest::TempDir app, data;
  std::filesystem::copy(GS_SOURCE_DIR "/apps/demo/gameshell.json", app.path() / "gameshell.json");
  std::filesystem::copy(GS_SOURCE_DIR "/apps/demo/Resources", app.path() / "Resources",
                        std::filesystem::copy_options::recursive);
  auto build = gstest::RunShell(std::string(GS_CONTENT_EXE) + " --app " + app.str() +
                                " build " GS_SOURCE_DIR "/samples/demo " + app.str() +
                                "/StreamingAssets/Res");
  ASSERT_EQ(build.status, 0) << build.output;
  const std::string out = data.str() + "/out.wav";
  auto r = gstest::RunShell(std::string(GS_PLAYER_EXE) +
                            " --headless --fixed-dt 0.02 --seconds 30 --app " + app.str() +
                            " --data " + data.str() + " --audio-out " + out +
                            " --exec " GS_SOURCE_DIR "/tests/lua/exec/play_demo_sounds.lua");
  ASSERT_EQ(r.status, 0) << r.output;
  const size_t at = r.output.find("replay at ");
  ASSERT_NE(at, std::string::npos) << r.output;
  const double replay = std::stod(r.output.substr(at + 10));

  auto click = engine::audio::DecodeClip(
      ReadBytes(GS_SOURCE_DIR "/samples/demo/bundles/sound/click/click.wav"));
  ASSERT_TRUE(click) << click.error();
  const std::vector<float>& ref = (*click)->pcm;

  const std::string wav = ReadBytes(out);
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(wav.substr(0, 4), "RIFF");
  auto sample = [&](size_t frame) {  // left channel
    const size_t i = 44 + frame * 4;
    if (i + 2 > wav.size()) return 0.0f;
    return float(int16_t(uint16_t(uint8_t(wav[i])) | uint16_t(uint8_t(wav[i + 1]) << 8))) /
           32767.0f;
  };
  // Silent from the replay's frame until its delay has passed, then the click at 0.5 x 0.5.
  const size_t from = size_t(std::llround(replay * 48000));
  const size_t onset = size_t(std::llround((replay + 0.1) * 48000));
  for (size_t f = from; f < onset; ++f) ASSERT_EQ(sample(f), 0.0f) << "frame " << f;
  float peak = 0;
  for (size_t i = 0; i < size_t((*click)->frames); ++i) {
    ASSERT_NEAR(sample(onset + i), ref[2 * i] * 0.25f, 2.0f / 32767) << "click frame " << i;
    peak = std::max(peak, std::fabs(ref[2 * i]));
  }
  EXPECT_GT(peak, 0.1f);  // the comparison above compared sound, not silence
  EXPECT_EQ(sample(onset + size_t((*click)->frames) + 10), 0.0f);
}

}  // namespace

namespace {

TEST(PlayerAudioOut, WithoutADeviceTheWindowedPlayerWarnsAndStillMixes) {
  gstest::TempDir data;
  const std::string out = data.str() + "/out.wav";
  // No display and an audio driver that is not there: both fall back, with their warnings.
  auto r = gstest::RunShell("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=no-such-driver " +
                            std::string(GS_PLAYER_EXE) + " --frames 10 --fixed-dt 0.02 --data " +
                            data.str() + " --audio-out " + out);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("; sound is mixed without a device"), std::string::npos) << r.output;
  // Frame 9 starts at 0.18 s: the file holds exactly that much, 16-bit stereo.
  EXPECT_EQ(std::filesystem::file_size(out), 44u + 8640u * 4);
  // An output that cannot be written is a failed start.
  auto bad = gstest::RunShell(std::string(GS_PLAYER_EXE) + " --headless --frames 2 --data " +
                              data.str() + " --audio-out " + data.str() + "/no/such/dir/x.wav");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("cannot write"), std::string::npos) << bad.output;
}

}  // namespace
