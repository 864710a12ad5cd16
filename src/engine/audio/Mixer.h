// The mixer: every playing voice summed into stereo frames at kMixRate, advanced by the frame
// loop's clock: each frame first mixes the time since the last frame's start, so what a frame
// starts, stops or pauses takes effect at that frame's start time, and a run with a fixed time
// step mixes the same frames every time, windowed or headless. What it mixes goes to its
// outputs: a WAV file (--audio-out), the window's audio device, or nowhere.
// Main thread only; a device output hands its frames to its own thread without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/ClipDecoder.h"
#include "engine/runtime/Result.h"

namespace engine::audio {

inline constexpr int kMaxVoices = 32;

using VoiceId = uint64_t;  // 0: none

// Where mixed frames go (16-bit stereo at kMixRate).
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Write(const int16_t* frames, size_t count) = 0;
  // Flushes what is left; false when the output failed on the way.
  virtual bool Close() { return true; }
};

struct VoiceStart {
  std::shared_ptr<const ClipSamples> clip;
  float volume = 1;
  bool mute = false;
  bool loop = false;
  bool music = false;  // music never yields its voice to a new sound
  double delay = 0;    // seconds after the current frame's start
};

class Mixer {
 public:
  // Mixes from now on at the start of every frame (Input phase), and pauses with the application.
  // Again after FrameLoop::Reset or Application::Reset (which drop both hooks).
  static void Attach();
  // Stops every voice, drops the outputs and starts the output clock again at 0 (tests).
  static void Reset();

  // A voice for the clip, starting at the current frame's start plus the delay. At the voice
  // limit the oldest sound effect yields; 0 when only music holds the voices.
  static VoiceId Start(const VoiceStart& start);
  static void Stop(VoiceId id);
  static void StopAll();
  static void SetPaused(VoiceId id, bool paused);
  static void SetVolume(VoiceId id, float volume);
  static void SetMute(VoiceId id, bool mute);
  static void SetLoop(VoiceId id, bool loop);
  // Holds a voice: playing, waiting for its delay, or paused.
  static bool Exists(VoiceId id);
  static bool IsPaused(VoiceId id);
  // Seconds into the clip (0 before a delayed voice starts).
  static double TimeOf(VoiceId id);
  static int VoiceCount();

  // While the application is paused every voice holds still and the outputs get silence.
  static void SetApplicationPaused(bool paused);

  // Mixes the next count frames into out (interleaved stereo float), advancing every voice.
  static void Mix(float* out, size_t count);
  // Mixes and writes to the outputs up to the given time in seconds of the output clock.
  static void AdvanceTo(double seconds);
  // Frames mixed so far.
  static int64_t position();

  static void AddOutput(std::unique_ptr<AudioOutput> out);
  // Closes every output (a WAV file gets its final sizes); false when one failed.
  static bool CloseOutputs();
};

// A 16-bit stereo WAV file at path that grows as frames are mixed.
Result<std::unique_ptr<AudioOutput>> OpenWavOutput(const std::string& path);
// The default audio device through SDL (opened at run time); frames pass to the device's thread
// through a lock-free ring. Fails when SDL or a device is not there.
Result<std::unique_ptr<AudioOutput>> OpenDeviceOutput();
// Frames an output through the device ring buffers at most (its added latency), and the device's
// buffer in frames once one is open (0 before).
inline constexpr size_t kDeviceRingFrames = 4096;
int DeviceBufferFrames();

}  // namespace engine::audio
