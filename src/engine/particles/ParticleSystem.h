// ParticleSystem: emits, moves and retires particles by the settings of a ParticleEffect,
// stepped once a frame (the Tween phase) by the frame's scaled time times its own simulation
// speed. Its random numbers come from its own seeded generator, so a run with a fixed frame
// time plays the same particles every time. A ParticleSystemRenderer on the same object draws
// them. Systems step only while enabled on active objects and go with their objects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"
#include "engine/particles/ParticleEffect.h"

namespace engine::particles {

// What a system does when it has stopped and its last particle died (the platform's values).
enum class StopAction : uint8_t { None = 0, Disable = 1, Destroy = 2, Callback = 3 };

struct Particle {
  Vector3 position;  // in the simulation space
  Vector3 velocity;
  float age = 0, lifetime = 1;
  float size = 1;
  float rotation = 0;  // degrees
  Color color;         // the start colour
};

class ParticleSystem final : public Component {
  GS_OBJECT(ParticleSystem, Component)

 public:
  // The effect played: setting one copies its settings and, when the system plays on awake
  // and is enabled, starts it afresh.
  ParticleEffect* effect() const { return effect_.Get(); }
  void SetEffect(ParticleEffect* e);
  ParticleSettings settings;

  bool playOnAwake = true;
  bool useAutoRandomSeed = true;  // false: every play draws from randomSeed
  uint32_t randomSeed = 0;
  StopAction stopAction = StopAction::None;

  bool loop() const { return settings.looping; }
  void SetLoop(bool v) { settings.looping = v; }
  float simulationSpeed() const { return settings.simulationSpeed; }
  void SetSimulationSpeed(float v);

  // Starts emitting from the start of the duration (a playing system goes on as it is).
  void Play(bool withChildren = true);
  // Stops emitting; live particles finish their lives, then the stop action runs.
  void Stop(bool withChildren = true);
  // Removes every live particle.
  void Clear(bool withChildren = true);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  bool isStopped() const { return !playing_; }
  int particleCount() const { return int(particles_.size()); }
  float time() const { return time_; }  // seconds into the current cycle
  const std::vector<Particle>& particles() const { return particles_; }

  // Called when the stop action is Callback; a failing callback is logged.
  void SetStopCallback(std::function<void()> callback) { onStopped_ = std::move(callback); }

  // Advances every enabled system by the frame's time (the frame system's body).
  static void StepAll();

  ~ParticleSystem() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  // Advances by dt seconds of simulation time; true when the system has just finished.
  bool Step(float dt);
  void Emit(int count);
  void EmitBursts(float from, float to);
  float Unit();  // uniform in [0, 1)
  void Seed();
  void PlayAfresh();
  void ApplyEffect();
  template <class F>
  void ForTree(bool withChildren, F f);

  Handle<ParticleEffect> effect_;
  std::vector<Particle> particles_;
  std::function<void()> onStopped_;
  uint64_t rng_ = 0;
  float time_ = 0;
  float rateCarry_ = 0;
  bool playing_ = false;
  bool emitting_ = false;
};

}  // namespace engine::particles
