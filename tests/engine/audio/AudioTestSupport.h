// Sound made in the test (WAV bytes of known samples), a mixer whose output the test hears, and
// readers for what it heard.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/audio/Mixer.h"

namespace gstest {

// A WAV file of the interleaved samples (-1..1) as integer PCM of the given bits, or 32-bit float.
inline std::string MakeWav(int rate, int channels, const std::vector<float>& samples, int bits = 16,
                           bool isFloat = false) {
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 255));
  };
  std::string data;
  for (float f : samples) {
    if (isFloat) {
      uint32_t u;
      std::memcpy(&u, &f, 4);
      le(data, u, 4);
    } else if (bits == 8) {
      data.push_back(char(uint8_t(std::lround(f * 127.0f) + 128)));
    } else {
      const double scale = double(int64_t(1) << (bits - 1)) - 1;
      le(data, uint32_t(int32_t(std::lround(f * scale))), bits / 8);
    }
  }
  std::string w = "RIFF";
  le(w, uint32_t(36 + data.size()), 4);
  w += "WAVEfmt ";
  le(w, 16, 4);
  le(w, isFloat ? 3 : 1, 2);
  le(w, uint32_t(channels), 2);
  le(w, uint32_t(rate), 4);
  le(w, uint32_t(rate * channels * bits / 8), 4);
  le(w, uint32_t(channels * bits / 8), 2);
  le(w, uint32_t(bits), 2);
  w += "data";
  le(w, uint32_t(data.size()), 4);
  return w + data;
}

// Mono samples of one value.
inline std::vector<float> Level(float value, double seconds, int rate = 48000) {
  return std::vector<float>(size_t(seconds * rate), value);
}
// Mono samples rising from 0 by step a frame: a sample's value tells where in the clip it is.
inline std::vector<float> Ramp(double seconds, float step, int rate = 48000) {
  std::vector<float> v(size_t(seconds * rate));
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(i) * step;
  return v;
}

// Keeps every frame the mixer writes (left, right as -1..1).
class HeardSound : public engine::audio::AudioOutput {
 public:
  explicit HeardSound(std::vector<float>* into) : into_(into) {}
  void Write(const int16_t* frames, size_t count) override {
    for (size_t i = 0; i < count * 2; ++i) into_->push_back(float(frames[i]) / 32767.0f);
  }

 private:
  std::vector<float>* into_;
};

// An engine test whose mixer runs with the frame loop and writes into heard (stereo).
class AudioTest : public EngineTest {
 protected:
  static constexpr int kFrame = 800;  // mixer frames per 1/60 s frame
  void SetUp() override {
    EngineTest::SetUp();
    engine::audio::Mixer::Reset();
    engine::audio::Mixer::Attach();
    engine::audio::Mixer::AddOutput(std::make_unique<HeardSound>(&heard));
  }
  void TearDown() override {
    engine::audio::Mixer::Reset();
    EngineTest::TearDown();
  }
  // The left channel at output frame i (0 past the end).
  float At(size_t i) const { return 2 * i < heard.size() ? heard[2 * i] : 0.0f; }
  // The first output frame from `from` on whose left channel is not silent; -1 when none.
  long Onset(size_t from = 0) const {
    for (size_t i = from; 2 * i < heard.size(); ++i)
      if (std::fabs(heard[2 * i]) > 1.0f / 4096) return long(i);
    return -1;
  }
  std::vector<float> heard;
};

}  // namespace gstest
