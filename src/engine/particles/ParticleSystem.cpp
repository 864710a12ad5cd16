/*
 * Runs particle systems: copies an effect's settings, then ages, moves, retires and emits
 * particles by them. Enabling a system enters it in a shared registry and attaches StepAll to the
 * frame loop; Play seeds the generator and sets the flags that Step acts on. StepAll steps the
 * registered systems first and carries out the stop actions of the finished ones afterwards,
 * because those may change the registry. Each system draws from its own generator, so the order of
 * the draws decides what a seed produces.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/assets/AssetBundle.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::particles {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Shared by all systems. Slots are erased only while stepping is zero; during a pass they are
// nulled, so the indices StepAll uses stay valid.
struct Registry {
  std::vector<ParticleSystem*> all;  // enabled systems; null while removed during a step
  int stepping = 0;
  int systemId = -1;
  uint64_t nextAutoSeed = 0x2545f4914f6cdd1dull;
};

// Never destroyed: the world's objects may outlive any static at exit.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

void EnsureAttached() {
  Registry& r = R();
  if (!FrameLoop::HasSystem(r.systemId))
    r.systemId =
        FrameLoop::AddSystem(FramePhase::Tween, "particles", [] { ParticleSystem::StepAll(); });
}

// The SplitMix64 generator: moves the state x on and returns a scrambled copy. A zero state works
// too, since the constant is added first.
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

Result<std::unique_ptr<Asset>> DecodeEffect(std::string_view payload) {
  auto e = ParticleEffect::Parse(payload);
  if (!e) return Result<std::unique_ptr<Asset>>::Fail(e.error());
  return std::unique_ptr<Asset>(std::move(*e));
}

}  // namespace

// The registry holds plain pointers, so a slot left behind would have StepAll call into a
// destroyed system.
ParticleSystem::~ParticleSystem() {
  Registry& r = R();
  auto it = std::find(r.all.begin(), r.all.end(), this);
  if (it != r.all.end()) *it = nullptr;
  if (!r.stepping) std::erase(r.all, nullptr);
}

void ParticleSystem::SetEffect(ParticleEffect* e) {
  effect_ = e;
  ApplyEffect();
  if (isActiveAndEnabled() && playOnAwake) PlayAfresh();
}

// Setting a null effect keeps the settings copied last.
void ParticleSystem::ApplyEffect() {
  ParticleEffect* e = effect_.Get();
  if (!e) return;
  settings = e->settings;
  if (!e->warned && !e->warnings.empty()) {
    e->warned = true;
    for (const std::string& w : e->warnings)
      Log::Warning("particle effect '" + e->GetName() + "' of " +
                   (e->bundleName().empty() ? std::string("no bundle") : e->bundleName()) + ": " +
                   w);
  }
  particles_.reserve(size_t(std::min(settings.maxParticles, 4096)));
}

void ParticleSystem::SetSimulationSpeed(float v) {
  // NaN and infinity are refused and the old speed stays. Zero is accepted and freezes the system,
  // since Step ignores a dt of 0.
  if (!std::isfinite(v) || v < 0)
    throw std::invalid_argument("a particle system's simulation speed must be finite and >= 0");
  settings.simulationSpeed = v;
}

void ParticleSystem::OnEnable() {
  Registry& r = R();
  if (std::find(r.all.begin(), r.all.end(), this) == r.all.end()) r.all.push_back(this);
  EnsureAttached();
  if (playOnAwake) PlayAfresh();
}

void ParticleSystem::OnDisable() {
  Registry& r = R();
  auto it = std::find(r.all.begin(), r.all.end(), this);
  if (it != r.all.end()) *it = nullptr;
  if (!r.stepping) std::erase(r.all, nullptr);
  // A system switched off keeps nothing: switched on again it plays (or waits) afresh.
  particles_.clear();
  // No Step reports a finish on this path, so switching a system off does not run its stop action.
  playing_ = emitting_ = false;
}

void ParticleSystem::Seed() {
  uint64_t s = useAutoRandomSeed ? SplitMix(R().nextAutoSeed) : uint64_t(randomSeed);
  rng_ = SplitMix(s);
}

// Keeps the top 24 bits, as many as a float holds exactly, so the largest result is
// 16777215/16777216 and rounding cannot give 1.
float ParticleSystem::Unit() { return float(SplitMix(rng_) >> 40) * (1.0f / 16777216.0f); }

// Clearing playing_ gets past Play's early return for a system already emitting. Passing false
// leaves the systems below to their own playOnAwake.
void ParticleSystem::PlayAfresh() {
  particles_.clear();
  playing_ = false;
  Play(false);
}

template <class F>
void ParticleSystem::ForTree(bool withChildren, F f) {
  if (!withChildren) {
    f(*this);
    return;
  }
  for (ParticleSystem* p : gameObject()->GetComponentsInChildren<ParticleSystem>(true)) f(*p);
}

void ParticleSystem::Play(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) {
    // A stopped system with particles still alive passes this test: its clock restarts and those
    // particles stay.
    if (p.playing_ && p.emitting_) return;
    p.Seed();
    p.playing_ = p.emitting_ = true;
    p.time_ = 0;
    p.rateCarry_ = 0;
    if (p.settings.prewarm && p.settings.looping) {
      // As if it had run one whole cycle, in at most 300 steps.
      const float d = p.settings.duration;
      // A duration of 5 gives 150 steps of 1/30 s; one of 20 would need 600 and gets 300 steps of
      // 1/15 s.
      const int steps = std::clamp(int(std::ceil(d * 30)), 1, 300);
      for (int i = 0; i < steps; ++i) p.Step(d / float(steps));
    }
  });
}

void ParticleSystem::Stop(bool withChildren) {
  // playing_ stays set until a Step finds no particle left; that Step reports the finish, which
  // leads to the stop action.
  ForTree(withChildren, [](ParticleSystem& p) { p.emitting_ = false; });
}

void ParticleSystem::Clear(bool withChildren) {
  ForTree(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

// Adding, removing or reordering Unit() calls here changes what a fixed randomSeed plays. With no
// room left, count drops to zero or below and nothing is made.
void ParticleSystem::Emit(int count) {
  const ParticleSettings& s = settings;
  count = std::min(count, s.maxParticles - int(particles_.size()));
  const bool world = s.simulationSpace == SimulationSpace::World;
  // Only world-space particles take the transform at birth; local ones stay in the object's space
  // and are transformed when drawn.
  const Transform* t = world ? transform() : nullptr;
  const Quaternion rot = t ? t->rotation() : Quaternion{};
  for (int i = 0; i < count; ++i) {
    Vector2 at, dir{0, 1};
    switch (s.shape.kind) {
      case ShapeKind::Point: {
        const float a = Unit() * 2 * 3.14159265358979f;
        dir = {std::cos(a), std::sin(a)};
        break;
      }
      case ShapeKind::Circle: {
        // The square root spreads particles evenly over the area: a draw of 0.25 lands at half the
        // radius, which encloses a quarter of the disc.
        const float a = Unit() * 2 * 3.14159265358979f, r = s.shape.radius * std::sqrt(Unit());
        dir = {std::cos(a), std::sin(a)};
        at = dir * r;
        break;
      }
      case ShapeKind::Box:
        at = {(Unit() - 0.5f) * s.shape.size.x, (Unit() - 0.5f) * s.shape.size.y};
        break;
      case ShapeKind::Cone: {
        const float a = (Unit() * 2 - 1) * s.shape.angle * kDegToRad;
        at = {(Unit() * 2 - 1) * s.shape.radius, 0};
        dir = {-std::sin(a), std::cos(a)};
        break;
      }
    }
    Particle p;
    const float speed = s.startSpeed.Pick(Unit());
    p.position = {at.x, at.y, 0};
    p.velocity = {dir.x * speed, dir.y * speed, 0};
    if (t) {
      p.position = t->TransformPoint(p.position);
      // Rotated but not scaled, so the object's scale does not change the speed.
      p.velocity = rot * p.velocity;
    }
    p.lifetime = s.startLifetime.Pick(Unit());
    p.size = s.startSize.Pick(Unit());
    p.rotation = s.startRotation.Pick(Unit());
    p.color = s.startColor.Pick(Unit());
    particles_.push_back(p);
  }
}

// Bursts whose times fall in [from, to) of the current cycle.
void ParticleSystem::EmitBursts(float from, float to) {
  for (const Burst& b : settings.bursts) {
    if (to <= b.time) continue;
    // Burst k is due at time + k * interval and fires when from <= due < to. With time 1, interval
    // 0.5 and 3 cycles, a step from 1.4 to 2.1 gives lo 1 and hi 2: the bursts at 1.5 and 2 fire.
    // A step ending exactly on 1.5 leaves that burst to the next one.
    const double lo = std::ceil((double(from) - b.time) / b.interval);
    const double hi = std::ceil((double(to) - b.time) / b.interval) - 1;
    const int first = int(std::max(0.0, lo)), last = int(std::min(double(b.cycles - 1), hi));
    for (int k = first; k <= last; ++k) {
      if (int(particles_.size()) >= settings.maxParticles) return;
      const float count = std::round(b.count.Pick(Unit()));
      // Limited while still a float, because converting a value too large for int is undefined.
      Emit(int(std::min(count, float(settings.maxParticles))));
    }
  }
}

bool ParticleSystem::Step(float dt) {
  if (!(dt > 0) || !playing_) return false;
  const ParticleSettings& s = settings;
  const Vector3 g{s.gravity.x, s.gravity.y, 0};
  const Vector3 drift{s.velocityOverLifetime.x, s.velocityOverLifetime.y, 0};
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last particle fills the gap, so order is not kept; i stays put because the particle
      // moved in has not been aged yet.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    // Gravity builds up in the stored velocity, while drift is added only for the move and does
    // not accumulate.
    p.velocity = p.velocity + g * dt;
    p.position = p.position + (p.velocity + drift) * dt;
    ++i;
  }
  if (emitting_) {
    const float from = time_;
    float to = time_ + dt;
    const float emitTime = s.looping ? dt : std::max(0.0f, std::min(to, s.duration) - from);
    // Held below the capacity, so a huge step (a high simulation speed) stays finite.
    rateCarry_ = std::min(rateCarry_ + s.rateOverTime * emitTime, float(s.maxParticles) + 1);
    // The fraction carries over, so low rates survive short steps: rate 10 with dt 0.25 gives 2.5,
    // emits 2 and keeps 0.5; the next step emits 3.
    const float whole = std::floor(rateCarry_);
    rateCarry_ -= whole;
    Emit(int(whole));
    EmitBursts(from, std::min(to, s.duration));
    if (to >= s.duration) {
      if (s.looping) {
        // From 4.75 with dt 0.5 and duration 5, the bursts before 5 have fired above; time wraps
        // to 0.25 and those in [0, 0.25) follow. Landing exactly on 5 leaves a burst at 0 to the
        // next step.
        to = std::fmod(to, s.duration);
        EmitBursts(0, to);
      } else {
        emitting_ = false;
        to = s.duration;
      }
    }
    time_ = to;
  }
  // With playing_ cleared, later calls return at the first test, so each play reports its finish
  // once.
  if (!emitting_ && particles_.empty()) {
    playing_ = false;
    return true;
  }
  return false;
}

void ParticleSystem::StepAll() {
  Registry& r = R();
  const float dt = Time::deltaTime();
  std::vector<Handle<ParticleSystem>> finished;
  ++r.stepping;
  const size_t n = r.all.size();
  for (size_t i = 0; i < n; ++i) {
    ParticleSystem* p = r.all[i];
    if (!p || !p->isActiveAndEnabled()) continue;
    if (p->Step(dt * p->settings.simulationSpeed) && p->stopAction != StopAction::None)
      finished.emplace_back(p);
  }
  --r.stepping;
  if (!r.stepping) std::erase(r.all, nullptr);
  // Stop actions run after every system has stepped: they may switch objects off, destroy
  // them or run script code, any of which changes the list stepped above.
  for (Handle<ParticleSystem>& h : finished) {
    ParticleSystem* p = h.Get();
    if (!p) continue;
    // Read again here, since an earlier action in this loop may have changed it, even to None.
    switch (p->stopAction) {
      case StopAction::None: break;
      case StopAction::Disable: p->gameObject()->SetActive(false); break;
      case StopAction::Destroy: Object::Destroy(p->gameObject()); break;
      case StopAction::Callback:
        // Calls a copy, as the callback may replace itself or destroy its system. Catching
        // everything lets the remaining stop actions run.
        if (auto cb = p->onStopped_) try {
            cb();
          } catch (...) {
            Log::CaughtError("ParticleSystem.stopCallback");
          }
        break;
    }
  }
}

}  // namespace engine::particles

// Ties DecodeEffect to the asset kind. An effect's properties get no setters here, since several
// systems may share it.
GS_REGISTRATION {
  using namespace engine;
  using namespace engine::particles;
  RegisterDecodedKind(AssetKind::Particles, reflect::TypeOf<ParticleEffect>(), DecodeEffect);
  reflect::ClassBuilder<ParticleEffect>("ParticleEffect")
      .Doc("A particle effect's settings, loaded from a bundle; systems play copies of them")
      .Property("duration", [](const ParticleEffect& e) { return e.settings.duration; })
      .Doc("Seconds one cycle of emission lasts")
      .Property("maxParticles", [](const ParticleEffect& e) { return e.settings.maxParticles; })
      .Doc("How many particles a system playing it keeps alive at most");
  reflect::ClassBuilder<StopAction>("ParticleSystemStopAction")
      .Doc("What a particle system does once stopped and its last particle died")
      .Enum("None", StopAction::None)
      .Enum("Disable", StopAction::Disable)
      .Enum("Destroy", StopAction::Destroy)
      .Enum("Callback", StopAction::Callback);
  reflect::ClassBuilder<ParticleSystem>("ParticleSystem")
      .Doc(
          "Emits and moves particles by a particle effect's settings; a ParticleSystemRenderer "
          "on the same object draws them")
      .Property("effect", &ParticleSystem::effect, &ParticleSystem::SetEffect)
      .Serialized()
      .Doc(
          "The effect played; setting one copies its settings (and restarts a system that "
          "plays on awake)")
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Doc("Starts playing whenever enabled")
      .Field("useAutoRandomSeed", &ParticleSystem::useAutoRandomSeed)
      .Doc("Draws a new seed for every play; false: every play repeats randomSeed's particles")
      .Field("randomSeed", &ParticleSystem::randomSeed)
      .Doc("The seed used when useAutoRandomSeed is false")
      .Field("stopAction", &ParticleSystem::stopAction)
      .Doc(
          "What happens once it stopped and its last particle died: nothing, the object is "
          "switched off, destroyed, or the stop callback runs")
      .Property("loop", &ParticleSystem::loop, &ParticleSystem::SetLoop)
      .Doc("Whether emission starts over at the end of the duration")
      .Property("simulationSpeed", &ParticleSystem::simulationSpeed,
                &ParticleSystem::SetSimulationSpeed)
      .Doc("Multiplies the time the system advances by each frame (finite, not below 0)")
      .Property("duration", [](const ParticleSystem& p) { return p.settings.duration; })
      .Doc("Seconds one cycle of emission lasts")
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Doc("Emitting, or stopped with particles still alive")
      .Property("isEmitting", &ParticleSystem::isEmitting)
      .Doc("Whether new particles are made")
      .Property("isStopped", &ParticleSystem::isStopped)
      .Doc("Not playing: nothing emitted and no particle alive")
      .Property("particleCount", &ParticleSystem::particleCount)
      .Doc("How many particles are alive")
      .Property("time", &ParticleSystem::time)
      .Doc("Seconds into the current cycle")
      .Method("Play", &ParticleSystem::Play, {{"withChildren", true}})
      .Doc("Starts emitting from the start of the duration (with the systems below it)")
      .Method("Stop", &ParticleSystem::Stop, {{"withChildren", true}})
      .Doc("Stops emitting; live particles finish their lives, then the stop action runs")
      .Method("Clear", &ParticleSystem::Clear, {{"withChildren", true}})
      .Doc("Removes every live particle (with the systems below it)")
      .Method("SetStopCallback", &ParticleSystem::SetStopCallback, {"callback"})
      .Doc("The function called when the stop action is Callback");
}
