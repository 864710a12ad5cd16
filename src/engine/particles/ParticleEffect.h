// A particle effect's settings: what a ParticleSystem emits, how its particles move, change
// and die. Read from a JSON document (docs/particles.md) that bundles carry as the
// "particles" asset kind; a system copies them, so scripts can change one system's looping or
// speed without touching the others that play the same effect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/math/Math.h"
#include "engine/runtime/Result.h"

namespace engine::particles {

// Bounds that keep a document's numbers from asking for unbounded work or memory; larger
// values are clamped with a warning.
constexpr int kMaxParticles = 100000;
constexpr int kMaxBursts = 64;
constexpr int kMaxBurstCycles = 100000;
constexpr float kMaxRate = 1e6f;
constexpr float kMaxDuration = 3600;
constexpr float kMinDuration = 0.01f;
constexpr int kMaxCurveKeys = 32;

// A new particle's value: a constant, or uniformly random between two.
struct Range {
  float min = 0, max = 0;
  // unit in [0, 1); weighted so that any two finite ends give a finite value
  float Pick(float unit) const { return min * (1 - unit) + max * unit; }
};

struct ColorRange {
  Color min{1, 1, 1, 1}, max{1, 1, 1, 1};
  Color Pick(float unit) const {
    return {min.r + (max.r - min.r) * unit, min.g + (max.g - min.g) * unit,
            min.b + (max.b - min.b) * unit, min.a + (max.a - min.a) * unit};
  }
};

// Values over a particle's life (0 at birth, 1 at death), linear between keys, held flat
// before the first and after the last; no keys is 1 (or opaque white).
struct FloatCurve {
  struct Key {
    float t, value;
  };
  std::vector<Key> keys;
  float At(float t) const;
};

struct ColorCurve {
  struct Key {
    float t;
    Color color;
  };
  std::vector<Key> keys;
  Color At(float t) const;
};

struct Burst {
  float time = 0;     // seconds into each cycle of the duration
  Range count{1, 1};  // particles at once
  int cycles = 1;     // how many times, interval apart
  float interval = 0.01f;
};

// Where new particles start and which way they go, in the system's XY plane (y up).
enum class ShapeKind : uint8_t {
  Point,   // at the origin, in any direction
  Circle,  // anywhere in a disc of `radius`, away from the centre
  Box,     // anywhere in a `size` rectangle, along +y
  Cone,    // along a segment 2·`radius` wide on x, up to `angle` degrees either side of +y
};

struct Shape {
  ShapeKind kind = ShapeKind::Point;
  float radius = 1;
  Vector2 size{1, 1};
  float angle = 25;
};

enum class SimulationSpace : uint8_t { Local = 0, World = 1 };

struct ParticleSettings {
  float duration = 5;
  bool looping = true;
  bool prewarm = false;  // a looping system starts as if it had run one duration
  int maxParticles = 1000;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  float simulationSpeed = 1;

  Range startLifetime{5, 5};
  Range startSpeed{5, 5};
  Range startSize{1, 1};
  Range startRotation{0, 0};  // degrees, counter-clockwise
  ColorRange startColor;

  Vector2 gravity;  // units per second², in the simulation space
  float rateOverTime = 10;
  std::vector<Burst> bursts;
  Shape shape;

  Vector2 velocityOverLifetime;  // added to every particle's own velocity
  ColorCurve colorOverLifetime;  // multiplies the start colour
  FloatCurve sizeOverLifetime;   // multiplies the start size

  // The sprite particles draw with when their renderer names none: a sprite in the bundle
  // the effect comes from ("" for none).
  std::string sprite;
};

// Reads a document. Syntax errors and values of the wrong kind fail with their place
// ("line 3, column 5" or "shape.radius"); counts past the bounds above are clamped and named
// in `warnings`.
Result<ParticleSettings> ParseSettings(std::string_view json, std::vector<std::string>* warnings);

class ParticleEffect final : public Asset {
  GS_OBJECT(ParticleEffect, Asset)

 public:
  AssetKind kind() const override { return AssetKind::Particles; }
  ParticleSettings settings;
  // What was clamped while reading it; the first system that plays it logs them with its name.
  std::vector<std::string> warnings;
  bool warned = false;

  // Parses a document into an effect.
  static Result<std::unique_ptr<ParticleEffect>> Parse(std::string_view json);
};

}  // namespace engine::particles
