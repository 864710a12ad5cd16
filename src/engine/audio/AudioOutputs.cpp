// The mixer's outputs: a growing WAV file and the window's audio device.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/runtime/SharedLibrary.h"

namespace engine::audio {

namespace {

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 255));
}

std::string WavHeader(uint32_t dataBytes) {
  std::string h;
  h += "RIFF";
  PutLe(h, 36 + dataBytes, 4);
  h += "WAVEfmt ";
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // integer PCM
  PutLe(h, kMixChannels, 2);
  PutLe(h, kMixRate, 4);
  PutLe(h, kMixRate * kMixChannels * 2, 4);
  PutLe(h, kMixChannels * 2, 2);
  PutLe(h, 16, 2);
  h += "data";
  PutLe(h, dataBytes, 4);
  return h;
}

// Sizes are written at Close; until then the header claims the most a WAV can hold, so a run
// that is killed still leaves a file players read to its end.
class WavOutput final : public AudioOutput {
 public:
  explicit WavOutput(FILE* f) : f_(f) {}
  ~WavOutput() override { Close(); }
  void Write(const int16_t* frames, size_t count) override {
    if (!f_) return;
    const size_t n = count * kMixChannels;
    // The file is little-endian; so is every machine the player runs on, checked here.
    static_assert(std::endian::native == std::endian::little);
    if (std::fwrite(frames, sizeof(int16_t), n, f_) != n) ok_ = false;
    bytes_ += n * sizeof(int16_t);
  }
  bool Close() override {
    if (!f_) return ok_;
    const uint32_t data = uint32_t(std::min<uint64_t>(bytes_, 0xFFFFFFFFu - 36));
    const std::string h = WavHeader(data);
    ok_ = std::fseek(f_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), f_) == h.size() &&
          ok_;
    ok_ = std::fclose(f_) == 0 && ok_;
    f_ = nullptr;
    return ok_;
  }

 private:
  FILE* f_;
  uint64_t bytes_ = 0;
  bool ok_ = true;
};

#define GS_SDL_AUDIO_FUNCTIONS(X) \
  X(SDL_, InitSubSystem)          \
  X(SDL_, QuitSubSystem)          \
  X(SDL_, WasInit)                \
  X(SDL_, Quit)                   \
  X(SDL_, GetError)               \
  X(SDL_, OpenAudioDevice)        \
  X(SDL_, PauseAudioDevice)       \
  X(SDL_, CloseAudioDevice)

GS_SHARED_LIBRARY_API(SdlAudioApi, GS_SDL_AUDIO_FUNCTIONS)

const SdlAudioApi& SdlAudio() {
  static const SdlAudioApi api = LoadApi<SdlAudioApi>("libSDL2-2.0.so.0");
  return api;
}

std::atomic<int> deviceBufferFrames{0};

// One writer (the main thread), one reader (the device thread); each index is written by one
// side only. Frames are packed stereo 16-bit pairs.
class FrameRing {
 public:
  static constexpr size_t kSize = kDeviceRingFrames;  // a power of two
  size_t Push(const int16_t* frames, size_t count) {
    const size_t w = write_.load(std::memory_order_relaxed);
    const size_t r = read_.load(std::memory_order_acquire);
    const size_t n = std::min(count, kSize - (w - r));
    for (size_t i = 0; i < n; ++i) std::memcpy(&slots_[(w + i) & (kSize - 1)], frames + 2 * i, 4);
    write_.store(w + n, std::memory_order_release);
    return n;
  }
  size_t Pop(int16_t* out, size_t count) {
    const size_t r = read_.load(std::memory_order_relaxed);
    const size_t w = write_.load(std::memory_order_acquire);
    const size_t n = std::min(count, w - r);
    for (size_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, &slots_[(r + i) & (kSize - 1)], 4);
    read_.store(r + n, std::memory_order_release);
    return n;
  }
  size_t Available() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<size_t> write_{0}, read_{0};
  uint32_t slots_[kSize] = {};
};

// The device pulls through the ring and never touches the mixer or any engine object. It waits
// for a frame's worth and a half before playing (and again after running dry), so the frames
// the game loop delivers in bursts play without gaps.
class DeviceOutput final : public AudioOutput {
 public:
  ~DeviceOutput() override { Close(); }
  static Result<std::unique_ptr<AudioOutput>> Open() {
    using R = Result<std::unique_ptr<AudioOutput>>;
    const SdlAudioApi& sdl = SdlAudio();
    if (!sdl.error.empty()) return R::Fail("no audio library (" + sdl.error + ")");
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0)
      return R::Fail(std::string("no audio: ") + sdl.GetError());
    auto out = std::make_unique<DeviceOutput>();
    SDL_AudioSpec want{}, have{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = &DeviceOutput::Pull;
    want.userdata = out.get();
    // Set before the device thread exists: it reads it without a lock.
    out->start_ = std::min<size_t>(FrameRing::kSize / 2, size_t(want.samples) * 3 / 2 + 800);
    out->device_ = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (out->device_ == 0) {
      std::string why = sdl.GetError();
      Release();
      return R::Fail("no audio device: " + why);
    }
    deviceBufferFrames = have.samples;
    sdl.PauseAudioDevice(out->device_, 0);
    return R(std::unique_ptr<AudioOutput>(std::move(out)));
  }

  void Write(const int16_t* frames, size_t count) override {
    ring_.Push(frames, count);  // a full ring drops the newest: the device fell behind
  }
  bool Close() override {
    if (device_ == 0) return true;
    SdlAudio().CloseAudioDevice(device_);  // waits for a callback in progress
    device_ = 0;
    Release();
    return true;
  }

 private:
  static void Release() {
    SdlAudio().QuitSubSystem(SDL_INIT_AUDIO);
    if (SdlAudio().WasInit(SDL_INIT_EVERYTHING) == 0) SdlAudio().Quit();
  }
  static void SDLCALL Pull(void* self, Uint8* stream, int len) {
    auto* d = static_cast<DeviceOutput*>(self);
    const size_t frames = size_t(len) / (2 * kMixChannels);
    auto* out = reinterpret_cast<int16_t*>(stream);
    size_t got = 0;
    if (!d->waiting_ || d->ring_.Available() >= d->start_) {
      d->waiting_ = false;
      got = d->ring_.Pop(out, frames);
      if (got < frames) d->waiting_ = true;
    }
    std::memset(out + got * kMixChannels, 0, (frames - got) * kMixChannels * sizeof(int16_t));
  }

  SDL_AudioDeviceID device_ = 0;
  FrameRing ring_;
  size_t start_ = 0;
  bool waiting_ = true;  // the device thread's own
};

}  // namespace

Result<std::unique_ptr<AudioOutput>> OpenWavOutput(const std::string& path) {
  using R = Result<std::unique_ptr<AudioOutput>>;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return R::Fail("cannot write " + path + ": " + std::strerror(errno));
  const std::string h = WavHeader(0xFFFFFFFFu - 36);
  if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) {
    std::fclose(f);
    return R::Fail("cannot write " + path);
  }
  return R(std::unique_ptr<AudioOutput>(std::make_unique<WavOutput>(f)));
}

Result<std::unique_ptr<AudioOutput>> OpenDeviceOutput() { return DeviceOutput::Open(); }

int DeviceBufferFrames() { return deviceBufferFrames.load(); }

}  // namespace engine::audio
