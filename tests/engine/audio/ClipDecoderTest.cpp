/*
 * Decodes sounds and checks the result in the mixer's format, interleaved stereo floats at the
 * mixer's rate. WAV input is synthesised from known samples, so level, pitch and length can be
 * worked out in advance; Ogg and MP3 input comes from command-line encoders. Short clips arrive
 * decoded whole in pcm, while a long one leaves pcm empty and is read through a stream. Bytes that
 * are not audio must come back as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "AudioTestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/runtime/Log.h"

namespace {

using engine::audio::ClipSamples;
using engine::audio::DecodeClip;
using engine::audio::kMixRate;

// The mixer-format frame at the middle of the clip (away from interpolation at the edges).
std::pair<float, float> Middle(const ClipSamples& c) {
  // Left and right alternate in pcm, so frame i is at 2 * i and 2 * i + 1. The clip must be
  // decoded whole and not empty: a streamed clip has no pcm to index.
  const size_t i = size_t(c.frames / 2);
  return {c.pcm[2 * i], c.pcm[2 * i + 1]};
}

struct WavCase {
  const char* name;
  int rate, channels, bits;
  bool isFloat;
  std::vector<float> frame;  // one source frame, repeated for 0.5 s
  float left, right;         // what the mixer hears
};

TEST(ClipDecoderTest, WavOfAnyRateChannelsAndSampleFormatBecomesMixerStereo) {
  const std::vector<WavCase> cases = {
      {"16-bit mono 48 kHz", 48000, 1, 16, false, {0.5f}, 0.5f, 0.5f},
      {"8-bit mono 8 kHz", 8000, 1, 8, false, {-0.5f}, -0.5f, -0.5f},
      {"24-bit stereo 44.1 kHz", 44100, 2, 24, false, {0.25f, -0.75f}, 0.25f, -0.75f},
      {"32-bit stereo 22.05 kHz", 22050, 2, 32, false, {-0.125f, 0.5f}, -0.125f, 0.5f},
      {"float stereo 96 kHz", 96000, 2, 32, true, {0.3f, 0.6f}, 0.3f, 0.6f},
      // Four channels fold to two: even ones left, odd ones right, averaged.
      {"16-bit four channels", 48000, 4, 16, false, {0.2f, 0.4f, 0.6f, 0.0f}, 0.4f, 0.2f},
  };
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples;
    // Half a second at the source rate, 4000 frames for 8 kHz, should come out as 24000 at the
    // mixer's.
    for (int i = 0; i < c.rate / 2; ++i)
      samples.insert(samples.end(), c.frame.begin(), c.frame.end());
    auto clip = DecodeClip(gstest::MakeWav(c.rate, c.channels, samples, c.bits, c.isFloat));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_FALSE((*clip)->streamed());
    EXPECT_NEAR(double((*clip)->frames), kMixRate / 2.0, 4.0);
    ASSERT_EQ((*clip)->pcm.size(), size_t((*clip)->frames) * 2);
    auto [l, r] = Middle(**clip);
    EXPECT_NEAR(l, c.left, 0.01);
    EXPECT_NEAR(r, c.right, 0.01);
  }
}

TEST(ClipDecoderTest, ResamplingKeepsPitchAndLength) {
  // 0.5 s of a 441 Hz sine at 22.05 kHz: at the mixer's rate still 441 Hz and 0.5 s.
  std::vector<float> sine(11025);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.5f * float(std::sin(2 * M_PI * 441 * i / 22050.0));
  auto clip = DecodeClip(gstest::MakeWav(22050, 1, sine));
  ASSERT_TRUE(clip) << clip.error();
  const auto& pcm = (*clip)->pcm;
  int crossings = 0;
  float peak = 0;
  for (size_t i = 1; i < size_t((*clip)->frames); ++i) {
    // Compares the left sample with the one a frame earlier, which is why the loop starts at 1.
    // Passing the 11025 source frames through unchanged would give the same count of crossings, so
    // the length check below is needed as well.
    if ((pcm[2 * i - 2] < 0) != (pcm[2 * i] < 0)) ++crossings;
    peak = std::max(peak, std::fabs(pcm[2 * i]));
  }
  EXPECT_NEAR(crossings, 441, 2);  // two a period, half a second
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_NEAR(double((*clip)->frames), 24000.0, 4.0);
}

TEST(ClipDecoderTest, LongClipsStreamInsteadOfDecodingWhole) {
  // 25 s of 8-bit 8 kHz mono: 200 KB encoded, 9.6 MB once decoded whole.
  std::vector<float> samples(8000 * 25, 0.25f);
  auto clip = DecodeClip(gstest::MakeWav(8000, 1, samples, 8));
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_TRUE((*clip)->streamed());
  EXPECT_TRUE((*clip)->pcm.empty());
  EXPECT_EQ((*clip)->frames, int64_t(kMixRate) * 25);
  // The WAV string was a temporary and is gone by now, so the stream reads from bytes the clip
  // keeps for itself.
  auto stream = engine::audio::OpenStream(**clip);
  ASSERT_TRUE(stream);
  std::vector<float> out(2 * 4096);
  ASSERT_EQ(stream->Read(out.data(), 4096), 4096u);
  EXPECT_NEAR(out[2 * 2000], 0.25f, 0.01f);
}

TEST(ClipDecoderTest, BytesThatAreNotAudioFailAndTruncatedDataDecodesWhatIsThere) {
  const std::string wav = gstest::MakeWav(48000, 1, gstest::Level(0.5f, 0.1));
  struct Bad {
    const char* name;
    std::string bytes;
  };
  // In these WAV files the RIFF header and the format chunk take 36 bytes, and the data chunk
  // starts there. Byte 20 is the low byte of the format (1 is PCM, 2 is ADPCM) and byte 22 the low
  // byte of the channel count.
  std::string noData = wav.substr(0, 36);
  std::string zeroChannels = wav;
  zeroChannels[22] = 0;
  std::string adpcm = wav;
  adpcm[20] = 2;
  const std::vector<Bad> bad = {
      {"empty", ""},
      {"text", "this is not a sound at all"},
      {"WAV without data chunk", noData},
      {"WAV with no channels", zeroChannels},
      {"WAV in a compressed format", adpcm},
      {"Ogg page header and junk", std::string("OggS") + std::string(200, '\x11')},
      {"ID3 tag and junk", std::string("ID3\x03") + std::string(300, '\x7f')},
      {"MP3 sync and junk", std::string("\xff\xfb") + std::string(300, '\0')},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(DecodeClip(b.bytes));
  }
  // Half the data chunk: the half that is there plays.
  auto half = DecodeClip(wav.substr(0, 44 + (wav.size() - 44) / 2));
  ASSERT_TRUE(half) << half.error();
  // The header still announces 9600 bytes of 16-bit mono; 4800 are left, which is 2400 frames.
  EXPECT_NEAR(double((*half)->frames), 2400.0, 2.0);
}

TEST(ClipDecoderTest, AClipThatDoesNotDecodeWarnsOnceAndKeepsItsFailure) {
  engine::LogCapture cap;
  engine::AudioClip clip;
  clip.SetName("broken");
  clip.encoded = "RIFF0000WAVEjunk";
  EXPECT_FALSE(engine::audio::SamplesOf(clip));
  // The second call must fail too but add no line to the log, so a repeated request for a broken
  // clip does not flood it.
  EXPECT_FALSE(engine::audio::SamplesOf(clip));
  ASSERT_EQ(cap.Lines().size(), 1u);
  EXPECT_TRUE(cap.Contains("audio clip 'broken' does not decode"));
}

// Ogg Vorbis and MP3 through Debian's encoders: 1 s of a 440 Hz sine at 0.5, 44.1 kHz stereo.
class EncodedClipTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT needs a function returning void. If a tool fails and leaves no
  // file, the result is empty and the caller's size check stops the test.
  std::string Encode(const std::string& tool, const std::string& ext) {
    const std::string wav = dir_.str() + "/sine.wav", out = dir_.str() + "/sine." + ext;
    EXPECT_EQ(gstest::RunShell("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1 sine 440 vol 0.5")
                  .status,
              0);
    const std::string cmd = tool == "oggenc" ? "oggenc -Q -q 5 -o '" + out + "' '" + wav + "'"
                                             : "lame --quiet -b 192 '" + wav + "' '" + out + "'";
    EXPECT_EQ(gstest::RunShell(cmd).status, 0);
    std::ifstream f(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  gstest::TempDir dir_;
};

TEST_F(EncodedClipTest, OggAndMp3DecodeToTheirSineAtTheMixerRate) {
  GS_NEED_TOOL("sox");
  GS_NEED_TOOL("oggenc");
  GS_NEED_TOOL("lame");
  for (const auto& [tool, ext] : {std::pair{"oggenc", "ogg"}, std::pair{"lame", "mp3"}}) {
    SCOPED_TRACE(ext);
    const std::string bytes = Encode(tool, ext);
    ASSERT_GT(bytes.size(), 1000u);
    auto clip = DecodeClip(bytes);
    ASSERT_TRUE(clip) << clip.error();
    const auto& pcm = (*clip)->pcm;
    // MP3 adds the encoder's delay and padding: up to a few frames of 1152 samples.
    EXPECT_NEAR(double((*clip)->frames), 48000.0, 3500.0);
    double sum = 0;
    int crossings = 0;
    for (size_t i = 1; i < size_t((*clip)->frames); ++i) {
      sum += double(pcm[2 * i]) * pcm[2 * i];
      if ((pcm[2 * i - 2] < 0) != (pcm[2 * i] < 0)) ++crossings;
    }
    // A sine of amplitude 0.5 has a root mean square of about 0.354. Silent padding from the
    // encoder lowers it a little, which the tolerance allows for.
    EXPECT_NEAR(std::sqrt(sum / double((*clip)->frames)), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_NEAR(crossings, 880, 12);
    // A cut-off file still fails or decodes, never crashes.
    (void)DecodeClip(bytes.substr(0, bytes.size() / 3));
    // Sixty bytes are too few for the Vorbis headers or for one MP3 frame, which takes about 626
    // bytes at 192 kbit/s and 44.1 kHz.
    EXPECT_FALSE(DecodeClip(bytes.substr(0, 60)));
  }
}

}  // namespace
