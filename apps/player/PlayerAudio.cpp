/*
 * Attaches the mixer, then gives it up to two outputs, a WAV file and a device, which CloseAudio
 * closes together.
 */
#include "PlayerAudio.h"

#include <cstdio>

#include "engine/audio/Mixer.h"
#include "engine/runtime/Log.h"

namespace gameshell {

bool OpenAudio(const PlayerOptions& opt) {
  using engine::audio::Mixer;
  Mixer::Attach();
  if (!opt.audioOut.empty()) {
    auto file = engine::audio::OpenWavOutput(opt.audioOut);
    // A requested file that fails ends the start-up, before any device is opened; a missing device
    // below only warns.
    if (!file) {
      std::fprintf(stderr, "gameshell: %s\n", file.error().c_str());
      return false;
    }
    Mixer::AddOutput(std::move(*file));
  }
  if (!opt.headless) {
    auto device = engine::audio::OpenDeviceOutput();
    if (device)
      Mixer::AddOutput(std::move(*device));
    else
      engine::Log::Warning("gameshell: " + device.error() + "; sound is mixed without a device");
  }
  return true;
}

bool CloseAudio() {
  const bool ok = engine::audio::Mixer::CloseOutputs();
  if (!ok) std::fprintf(stderr, "gameshell: the --audio-out file could not be written\n");
  return ok;
}

}  // namespace gameshell
