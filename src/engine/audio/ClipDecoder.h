// Clip decoding: WAV (PCM or float), Ogg Vorbis (libvorbisfile) and MP3 (libmpg123), converted
// to the mixer's format (kMixRate frames a second, stereo, float). Short clips are decoded whole
// once and shared by every voice that plays them; long ones stream, each voice decoding its own
// way through the encoded bytes, so a long or huge clip never allocates its whole sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/Result.h"

namespace engine {
class AudioClip;
}

namespace engine::audio {

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;
// Decoded whole up to this many mixer frames (about 20 s, 7.7 MB of floats); streamed beyond.
inline constexpr int64_t kMaxWholeFrames = int64_t(kMixRate) * 20;

// A clip in the mixer's format: its frames, or the encoded bytes voices stream from.
struct ClipSamples {
  std::vector<float> pcm;                      // interleaved stereo; empty when streamed
  std::shared_ptr<const std::string> encoded;  // set when streamed
  int64_t frames = 0;                          // length in mixer frames (estimated when streamed)
  bool streamed() const { return encoded != nullptr; }
  double seconds() const { return double(frames) / kMixRate; }
};

// A decoder's output converted to the mixer's rate and channels, read front to back.
class MixStream {
 public:
  virtual ~MixStream() = default;
  // Writes up to frames stereo frames into out; fewer only at the end of the sound.
  virtual size_t Read(float* out, size_t frames) = 0;
};

// Decodes bytes (the format told by their first bytes) into a clip: decoded whole when short,
// else set up to stream. Fails on bytes that are not one of the three formats or do not decode.
Result<std::shared_ptr<const ClipSamples>> DecodeClip(std::string_view bytes);
// Opens a stream over a streamed clip's bytes from the start (null when they no longer decode).
std::unique_ptr<MixStream> OpenStream(const ClipSamples& clip);

// The clip's samples, decoded on first use and kept on the clip; the failure (logged once per
// clip as a warning) is kept too, so a clip that does not decode costs one try.
Result<std::shared_ptr<const ClipSamples>> SamplesOf(AudioClip& clip);

}  // namespace engine::audio
