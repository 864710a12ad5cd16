/*
 * Mixes the playing voices into stereo blocks and hands them to the outputs as 16-bit samples.
 * Attach registers a frame-loop system that calls AdvanceTo with the time since origin; it mixes
 * block by block until position catches up. Start, Stop and the setters only edit the voice list,
 * so they are heard from the next block mixed. Everything shares one State that no lock guards, so
 * calls must not overlap.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"

namespace engine::audio {

namespace {

// wait runs down to 0 before pos begins to move, so a delayed voice stays at the start of its
// clip.
struct Voice {
  VoiceId id = 0;
  std::shared_ptr<const ClipSamples> clip;
  std::unique_ptr<MixStream> stream;  // streamed clips only
  int64_t pos = 0;                    // frames into the clip
  int64_t wait = 0;                   // frames before it starts
  float volume = 1;
  bool mute = false, loop = false, music = false, paused = false;
};

struct State {
  std::vector<Voice> voices;  // oldest first
  VoiceId nextId = 1;
  int64_t position = 0;  // frames mixed
  double origin = 0;     // clock time of output frame 0
  bool originSet = false;
  bool appPaused = false;
  int system = -1;
  std::vector<std::unique_ptr<AudioOutput>> outputs;
  // Separate buffers: MixVoice fills scratch while the sum is being built in mix.
  std::vector<float> mix, scratch;
  std::vector<int16_t> pcm16;
};

State& S() {
  static State s;
  return s;
}

// The pointer lasts only until the voice list changes.
Voice* Find(VoiceId id) {
  if (id == 0) return nullptr;
  for (Voice& v : S().voices)
    if (v.id == id) return &v;
  return nullptr;
}

// The output frame of the current frame's start: where a sound asked for now begins.
int64_t FrameNow() {
  State& s = S();
  if (!s.originSet) return s.position;
  // Never earlier than position, as frames already mixed cannot be changed.
  return std::max(s.position,
                  int64_t(std::llround((FrameLoop::frameStart() - s.origin) * kMixRate)));
}

// Adds up to count frames of the voice into out; false once the voice has ended.
bool MixVoice(Voice& v, float* out, size_t count) {
  size_t at = 0;
  if (v.wait > 0) {
    // A delay can end inside a block: with wait 300 and count 1024, mixing starts at frame 300.
    const size_t skip = size_t(std::min<int64_t>(v.wait, int64_t(count)));
    v.wait -= int64_t(skip);
    at = skip;
  }
  // A muted voice is still mixed, at zero gain, so its position goes on.
  const float gain = v.mute ? 0.0f : v.volume;
  // Bounded: each round mixes frames or ends (a loop whose clip yields nothing ends too).
  for (int round = 0; at < count && round < 64; ++round) {
    size_t got = 0;
    const size_t want = count - at;
    if (v.clip->streamed()) {
      if (!v.stream) v.stream = OpenStream(*v.clip);
      if (!v.stream) return false;
      std::vector<float>& tmp = S().scratch;
      tmp.resize(want * kMixChannels);
      got = v.stream->Read(tmp.data(), want);
      for (size_t i = 0; i < got * kMixChannels; ++i) out[at * kMixChannels + i] += tmp[i] * gain;
    } else {
      const int64_t left = v.clip->frames - v.pos;
      got = size_t(std::clamp<int64_t>(left, 0, int64_t(want)));
      const float* src = v.clip->pcm.data() + v.pos * kMixChannels;
      float* dst = out + at * kMixChannels;
      for (size_t i = 0; i < got * kMixChannels; ++i) dst[i] += src[i] * gain;
    }
    v.pos += int64_t(got);
    at += got;
    // A short read means the clip ended. A loop starts over within the same block, leaving no gap;
    // the stream is dropped because it only reads forward and is reopened next round.
    if (got < want) {
      if (!v.loop || (got == 0 && v.pos == 0)) return false;
      v.pos = 0;
      v.stream.reset();
    }
  }
  return true;
}

void Write(const float* mixed, size_t count) {
  State& s = S();
  if (s.outputs.empty()) return;
  s.pcm16.resize(count * kMixChannels);
  // Summed voices can pass full scale, so they are clamped before the conversion: 1.5 becomes
  // 32767 and 0.5 becomes 16384.
  for (size_t i = 0; i < count * kMixChannels; ++i)
    s.pcm16[i] = int16_t(std::lround(std::clamp(mixed[i], -1.0f, 1.0f) * 32767.0f));
  for (auto& o : s.outputs) o->Write(s.pcm16.data(), count);
}

}  // namespace

void Mixer::Attach() {
  State& s = S();
  // Attaching again replaces the old system; two would both advance the mixer.
  if (s.system >= 0) FrameLoop::RemoveSystem(s.system);
  s.originSet = false;
  s.system = FrameLoop::AddSystem(FramePhase::Input, "audio", [] {
    State& st = S();
    // The first mixed frame's start is output time 0.
    if (!st.originSet) {
      // Chosen so that the first call mixes nothing: with position 48000 and the clock at 10 s,
      // origin is 9 and the target is 48000 again.
      st.origin = FrameLoop::frameStart() - double(st.position) / kMixRate;
      st.originSet = true;
    }
    AdvanceTo(FrameLoop::frameStart() - st.origin);
  });
  Application::AddPauseListener([](bool paused) { SetApplicationPaused(paused); });
}

// nextId is left alone, so ids held from before do not match new voices.
void Mixer::Reset() {
  State& s = S();
  CloseOutputs();
  s.voices.clear();
  s.position = 0;
  s.originSet = false;
  s.appPaused = false;
  s.outputs.clear();
}

VoiceId Mixer::Start(const VoiceStart& start) {
  State& s = S();
  if (!start.clip) return 0;
  if (int(s.voices.size()) >= kMaxVoices) {
    // At the limit the oldest voice that is not music gives way; if all are music, the new sound
    // is refused.
    auto oldest =
        std::find_if(s.voices.begin(), s.voices.end(), [](const Voice& v) { return !v.music; });
    if (oldest == s.voices.end()) return 0;
    s.voices.erase(oldest);
  }
  Voice v;
  v.id = s.nextId++;
  v.clip = start.clip;
  v.volume = std::clamp(start.volume, 0.0f, 1.0f);
  v.mute = start.mute;
  v.loop = start.loop;
  v.music = start.music;
  // With position 48000, the current frame at 48800 and a delay of 0.5 s, wait is 800 + 24000 =
  // 24800.
  v.wait = (FrameNow() - s.position) + int64_t(std::llround(std::max(0.0, start.delay) * kMixRate));
  s.voices.push_back(std::move(v));
  return s.voices.back().id;
}

void Mixer::Stop(VoiceId id) {
  std::erase_if(S().voices, [id](const Voice& v) { return v.id == id; });
}

void Mixer::StopAll() { S().voices.clear(); }

void Mixer::SetPaused(VoiceId id, bool paused) {
  if (Voice* v = Find(id)) v->paused = paused;
}
void Mixer::SetVolume(VoiceId id, float volume) {
  if (Voice* v = Find(id)) v->volume = std::clamp(volume, 0.0f, 1.0f);
}
void Mixer::SetMute(VoiceId id, bool mute) {
  if (Voice* v = Find(id)) v->mute = mute;
}
void Mixer::SetLoop(VoiceId id, bool loop) {
  if (Voice* v = Find(id)) v->loop = loop;
}
bool Mixer::Exists(VoiceId id) { return Find(id) != nullptr; }
bool Mixer::IsPaused(VoiceId id) {
  const Voice* v = Find(id);
  return v && v->paused;
}
double Mixer::TimeOf(VoiceId id) {
  const Voice* v = Find(id);
  return v ? double(v->pos) / kMixRate : 0.0;
}
int Mixer::VoiceCount() { return int(S().voices.size()); }

void Mixer::SetApplicationPaused(bool paused) { S().appPaused = paused; }

void Mixer::Mix(float* out, size_t count) {
  State& s = S();
  std::fill(out, out + count * kMixChannels, 0.0f);
  // Moves on even while the application is paused: the outputs get silence and stay in step with
  // the clock, while voices hold their place.
  s.position += int64_t(count);
  if (s.appPaused) return;
  // Mixing happens inside the predicate, which runs once per voice and removes those that ended.
  // Paused voices are skipped, their delay included.
  std::erase_if(s.voices, [&](Voice& v) { return !v.paused && !MixVoice(v, out, count); });
}

void Mixer::AdvanceTo(double seconds) {
  State& s = S();
  const int64_t target = int64_t(std::llround(seconds * kMixRate));
  constexpr int64_t kBlock = 1024;
  // Bounded by the frames between the two times.
  while (s.position < target) {
    // 2000 frames due are mixed as 1024 and then 976; a target already reached mixes nothing.
    const size_t n = size_t(std::min(kBlock, target - s.position));
    s.mix.resize(n * kMixChannels);
    Mix(s.mix.data(), n);
    Write(s.mix.data(), n);
  }
}

int64_t Mixer::position() { return S().position; }

void Mixer::AddOutput(std::unique_ptr<AudioOutput> out) {
  if (out) S().outputs.push_back(std::move(out));
}

bool Mixer::CloseOutputs() {
  bool ok = true;
  // Close comes before ok in the test, so each output is closed even after one has failed.
  for (auto& o : S().outputs) ok = o->Close() && ok;
  S().outputs.clear();
  return ok;
}

}  // namespace engine::audio
