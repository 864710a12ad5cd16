// Particle effect files from outside: any bytes must read or fail with a message; a file that
// reads must hold only bounded counts, and a system playing it (up to a few thousand
// particles, to keep runs quick) must keep its count within maxParticles and every age and
// size finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/object/GameObject.h"
#include "engine/object/World.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_particle_files: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::particles;
  engine::Log::SetConsole(false);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto effect = ParticleEffect::Parse(bytes);
  if (!effect) {
    Check(!effect.error().empty(), "a failure without a message");
    return 0;
  }
  const ParticleSettings& s = (*effect)->settings;
  Check(s.maxParticles >= 0 && s.maxParticles <= kMaxParticles, "maxParticles past its bound");
  Check(s.duration >= kMinDuration && s.duration <= kMaxDuration, "a duration past its bounds");
  Check(s.rateOverTime >= 0 && s.rateOverTime <= kMaxRate, "a rate past its bounds");
  Check(s.bursts.size() <= size_t(kMaxBursts), "too many bursts");
  for (const Burst& b : s.bursts)
    Check(b.cycles >= 1 && b.cycles <= kMaxBurstCycles && b.interval > 0, "a burst unbounded");
  if (s.maxParticles > 2000 || s.simulationSpeed > 100) return 0;

  engine::World::Get().Reset();
  engine::FrameLoop::Reset();
  engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(0.1));
  engine::GameObject* go = engine::GameObject::Create("fx");
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->SetEffect(effect->get());
  for (int frame = 0; frame < 12; ++frame) {
    engine::FrameLoop::Step();
    Check(ps->particleCount() <= s.maxParticles, "more particles than maxParticles");
    for (const Particle& p : ps->particles())
      Check(std::isfinite(p.age) && std::isfinite(p.size), "a particle value that is not finite");
  }
  engine::World::Get().Reset();
  return 0;
}
