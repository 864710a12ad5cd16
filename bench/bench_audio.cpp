// Sound: the mixer with 32 sound effects against copying their samples, how soon a played clip
// is in the output, and clip decoding against Debian's own command-line decoders.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/assets/Asset.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipDecoder.h"
#include "engine/audio/Mixer.h"
#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/runtime/Log.h"

namespace {

namespace fs = std::filesystem;
using engine::audio::kMixChannels;
using engine::audio::kMixRate;
using engine::audio::Mixer;

constexpr size_t k10ms = kMixRate / 100;
// The window's device buffer as the player asks for it.
constexpr size_t kDeviceBuffer = 1024;

bool HasTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// 10 s of music-like sound (a chord with a beat) at 44.1 kHz stereo, as WAV, Ogg and MP3.
struct Env {
  fs::path root;
  std::string wav, ogg, mp3;
  Env() {
    engine::Log::SetConsole(false);
    root = fs::temp_directory_path() / ("gameshell-bench-audio-" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::string w = (root / "music.wav").string();
    if (HasTool("sox") &&
        std::system(("sox -n -r 44100 -c 2 -b 16 '" + w +
                     "' synth 10 sine 220 sine 277 sine 330 tremolo 4 60 vol 0.3 2>/dev/null")
                        .c_str()) == 0)
      wav = ReadAll(w);
    if (!wav.empty() && HasTool("oggenc") &&
        std::system(
            ("oggenc -Q -q 5 -o '" + (root / "music.ogg").string() + "' '" + w + "'").c_str()) == 0)
      ogg = ReadAll(root / "music.ogg");
    if (!wav.empty() && HasTool("lame") &&
        std::system(
            ("lame --quiet -b 192 '" + w + "' '" + (root / "music.mp3").string() + "'").c_str()) ==
            0)
      mp3 = ReadAll(root / "music.mp3");
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Env& E() {
  static Env e;
  return e;
}

// What the device output does with a mixed buffer, minus the device: keeps the last one.
class LastBuffer : public engine::audio::AudioOutput {
 public:
  explicit LastBuffer(std::vector<int16_t>* into) : into_(into) {}
  void Write(const int16_t* frames, size_t count) override {
    into_->assign(frames, frames + count * kMixChannels);
  }

 private:
  std::vector<int16_t>* into_;
};

std::vector<float> Sine(double seconds, double hz) {
  std::vector<float> v(size_t(seconds * kMixRate));
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(0.1 * std::sin(2 * M_PI * hz * i / kMixRate));
  return v;
}

std::string Wav(const std::vector<float>& mono) {
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 255));
  };
  std::string data;
  for (float f : mono) le(data, uint32_t(int32_t(std::lround(f * 32767))), 2);
  std::string w = "RIFF";
  le(w, uint32_t(36 + data.size()), 4);
  w += "WAVEfmt ";
  le(w, 16, 4);
  le(w, 1, 2);
  le(w, 1, 2);
  le(w, kMixRate, 4);
  le(w, kMixRate * 2, 4);
  le(w, 2, 2);
  le(w, 16, 2);
  w += "data";
  le(w, uint32_t(data.size()), 4);
  return w + data;
}

// The player's path: AudioSources playing decoded clips, the mixer advanced by the frame clock
// and its 16-bit frames handed to an output.
void BM_Mix32Effects(benchmark::State& state) {
  gsbench::Row(state,
               {.section = "Sound",
                .title = "32 sound effects mixed, per 10 ms of audio (mix and 16-bit output)",
                .baseline = "BM_Memcpy32EffectsSamples",
                .target = "ratio<=1",
                .unit = "us"});
  Mixer::Reset();
  std::vector<int16_t> out;
  Mixer::AddOutput(std::make_unique<LastBuffer>(&out));
  engine::AudioClip clip;
  clip.encoded = Wav(Sine(2, 440));
  std::vector<engine::AudioSource*> sources;
  for (int i = 0; i < engine::audio::kMaxVoices; ++i) {
    auto* s = engine::GameObject::Create("fx")->AddComponent<engine::AudioSource>();
    s->SetClip(&clip);
    s->SetLoop(true);
    s->SetVolume(0.5f);
    s->Play();
    sources.push_back(s);
  }
  double t = 0;
  for (auto _ : state) {
    t += 0.01;
    Mixer::AdvanceTo(t);
    benchmark::DoNotOptimize(out.data());
  }
  if (Mixer::VoiceCount() != engine::audio::kMaxVoices) state.SkipWithError("voices ended");
  state.counters["voices"] = Mixer::VoiceCount();
  Mixer::Reset();
  engine::World::Get().Reset();
}

// Copying what the mixer reads for 10 ms of 32 voices: 32 x 480 stereo float frames.
void BM_Memcpy32EffectsSamples(benchmark::State& state) {
  const size_t n = k10ms * kMixChannels * engine::audio::kMaxVoices;
  std::vector<float> src(n, 0.25f), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n * sizeof(float));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

// A cached clip played, then one device buffer mixed: the first sample's place in that buffer
// (0: the buffer's first frame), and the time Play and the buffer's mix take.
void BM_PlayToFirstSample(benchmark::State& state) {
  gsbench::Row(state, {.section = "Sound",
                       .title = "cached clip: Play to its first output sample, in frames of a "
                                "1024-frame buffer (mixer side; the window adds its ring)",
                       .target = "value<=1024",
                       .figure = "counter:first_sample_frames",
                       .unit = "frames"});
  Mixer::Reset();
  std::vector<int16_t> out;
  Mixer::AddOutput(std::make_unique<LastBuffer>(&out));
  engine::AudioClip clip;
  clip.encoded = Wav(Sine(0.5, 440));
  auto* s = engine::GameObject::Create("click")->AddComponent<engine::AudioSource>();
  s->SetClip(&clip);
  (void)engine::audio::SamplesOf(clip);  // cached, as the sound manager's clips are
  double t = 0;
  long worst = 0;
  for (auto _ : state) {
    s->Play();
    t += double(kDeviceBuffer) / kMixRate;
    Mixer::AdvanceTo(t);
    long first = -1;
    for (size_t i = 0; i < out.size() / 2 && first < 0; ++i)
      if (out[2 * i] != 0 || out[2 * i + 1] != 0) first = long(i);
    // The sine starts at 0: its first non-zero frame is its second.
    worst = std::max(worst, first < 0 ? long(kDeviceBuffer) + 1 : first - 1);
  }
  state.counters["first_sample_frames"] = double(worst);
  state.counters["buffer_frames"] = double(kDeviceBuffer);
  state.counters["buffer_ms"] = 1000.0 * kDeviceBuffer / kMixRate;
  Mixer::Reset();
  engine::World::Get().Reset();
}

void Decode(benchmark::State& state, const std::string& bytes) {
  if (bytes.empty()) {
    state.SkipWithError("sox and the encoder are needed to make the clip");
    return;
  }
  for (auto _ : state) {
    auto clip = engine::audio::DecodeClip(bytes);
    if (!clip) state.SkipWithError(clip.error().c_str());
    benchmark::DoNotOptimize(clip);
  }
  state.counters["audio_s_per_s"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeOgg(benchmark::State& state) {
  gsbench::Row(state, {.section = "Sound",
                       .title = "Ogg Vorbis, 10 s 44.1 kHz stereo: whole decode to 48 kHz",
                       .baseline = "BM_Tool_oggdec",
                       .target = "ratio<=1.5",
                       .unit = "ms"});
  Decode(state, E().ogg);
}

void BM_DecodeMp3(benchmark::State& state) {
  gsbench::Row(state, {.section = "Sound",
                       .title = "MP3 192 kbit/s, 10 s 44.1 kHz stereo: whole decode to 48 kHz",
                       .baseline = "BM_Tool_mpg123",
                       .target = "ratio<=1.5",
                       .unit = "ms"});
  Decode(state, E().mp3);
}

void Tool(benchmark::State& state, const char* tool, const std::string& input,
          const std::string& command) {
  if (!HasTool(tool) || input.empty()) {
    state.SkipWithError((std::string(tool) + " or its input is missing").c_str());
    return;
  }
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("the tool failed");
}

// The tools run as processes (their start is in the figure) and write 44.1 kHz 16-bit PCM.
void BM_Tool_oggdec(benchmark::State& state) {
  Tool(state, "oggdec", E().ogg,
       "oggdec -Q -R -o /dev/null '" + (E().root / "music.ogg").string() + "'");
}

void BM_Tool_mpg123(benchmark::State& state) {
  Tool(state, "mpg123", E().mp3,
       "mpg123 -q -s '" + (E().root / "music.mp3").string() + "' > /dev/null");
}

}  // namespace

BENCHMARK(BM_Mix32Effects)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_Memcpy32EffectsSamples)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_PlayToFirstSample)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Tool_oggdec)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Tool_mpg123)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
