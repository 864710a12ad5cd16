// Sound clips from outside: any bytes decode into a clip of the mixer's format, or fail with a
// reason; a streamed clip reads to its end (bounded) without a fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/audio/ClipDecoder.h"
#include "engine/runtime/Log.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_clip_decoder: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::audio;
  auto clip = DecodeClip(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!clip) {
    Check(!clip.error().empty(), "a failure without a reason");
    return 0;
  }
  const ClipSamples& c = **clip;
  if (!c.streamed()) {
    Check(c.frames > 0 && c.pcm.size() == size_t(c.frames) * kMixChannels,
          "frames and samples disagree");
    for (float f : c.pcm) Check(std::isfinite(f) && std::fabs(f) <= 1.0f, "a sample out of range");
    return 0;
  }
  auto stream = OpenStream(c);
  Check(stream != nullptr, "a streamed clip that does not open again");
  std::vector<float> buf(4096 * kMixChannels);
  for (int round = 0; round < 64; ++round) {
    const size_t got = stream->Read(buf.data(), 4096);
    Check(got <= 4096, "read more than asked");
    for (size_t i = 0; i < got * kMixChannels; ++i)
      Check(std::isfinite(buf[i]) && std::fabs(buf[i]) <= 1.0f, "a streamed sample out of range");
    if (got < 4096) break;
  }
  return 0;
}
