/*
 * Turns the JSON text of a particle effect into range-checked settings, and evaluates the keyed
 * curves those settings hold. ParticleEffect::Parse calls ParseSettings, which builds a JSON
 * document, looks up the known members one by one and passes each value found to a Reader. The
 * Reader keeps just the first failure, so reading carries on after an error and the result is
 * refused in one place, before the last clamps. Members that are absent leave the defaults of
 * ParticleSettings in place. Excess values that merely bound work become warnings, while values of
 * the wrong type or sign are errors.
 */
#include "engine/particles/ParticleEffect.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>

#include "engine/reflect/Bind.h"

namespace engine::particles {

// Linear between neighbouring keys and held flat outside them; a curve without keys gives 1. The
// search expects keys in ascending t, which Reader::Keys enforces for parsed curves. With keys (0,
// 0) and (0.5, 2), t = 0.25 gives 0 + 2 * 0.25 / 0.5 = 1, and t = 0.8 gives 2.
float FloatCurve::At(float t) const {
  if (keys.empty()) return 1;
  if (t <= keys.front().t) return keys.front().value;
  // Two keys may share a t to make a step: at that t the earlier key's value is returned, and just
  // past it the blend starts from the later one.
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].t) {
      const Key &a = keys[i - 1], &b = keys[i];
      const float span = b.t - a.t;
      return span > 0 ? a.value + (b.value - a.value) * (t - a.t) / span : b.value;
    }
  return keys.back().value;
}

// Works like FloatCurve::At, with opaque white as the result for a curve without keys.
Color ColorCurve::At(float t) const {
  if (keys.empty()) return {1, 1, 1, 1};
  if (t <= keys.front().t) return keys.front().color;
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].t) {
      const Key &a = keys[i - 1], &b = keys[i];
      const float span = b.t - a.t;
      const float f = span > 0 ? (t - a.t) / span : 1;
      // The channels, alpha included, are blended separately and not clamped, so components above
      // 1 pass through.
      return {a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
              a.color.b + (b.color.b - a.color.b) * f, a.color.a + (b.color.a - a.color.a) * f};
    }
  return keys.back().color;
}

namespace {

using Json = rapidjson::Value;

std::string PlaceOf(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Fills its outputs or records the first failure; every read names the member's place.
struct Reader {
  // Empty means nothing has failed yet; ParseSettings tests this instead of the results of single
  // reads.
  std::string error;
  // Not owned, and may be null when the caller does not want warnings.
  std::vector<std::string>* warnings;

  // Later failures are dropped, so the message names the earliest problem in reading order. The
  // result is false in every case, which lets a reader record and return in one statement.
  bool Fail(const std::string& at, const char* what) {
    if (error.empty()) error = at + ": " + what;
    return false;
  }
  void Warn(const std::string& at, const std::string& what) {
    if (warnings) warnings->push_back(at + ": " + what);
  }

  // Finiteness is tested after narrowing to float: 1e39 is a finite double but too large for a
  // float, so it is refused. The output stays untouched on failure.
  bool Number(const Json& v, const std::string& at, float& out) {
    if (!v.IsNumber()) return Fail(at, "a number");
    const float f = float(v.GetDouble());
    if (!std::isfinite(f)) return Fail(at, "a finite number");
    out = f;
    return true;
  }
  // A single number sets both ends, so 3 becomes min 3, max 3. A pair is stored in the order
  // written, with no check that min is the smaller.
  bool Range(const Json& v, const std::string& at, particles::Range& out) {
    if (v.IsArray()) {
      if (v.Size() != 2) return Fail(at, "a number or a pair [min, max]");
      return Number(v[0], at + "[0]", out.min) && Number(v[1], at + "[1]", out.max);
    }
    if (!Number(v, at, out.min)) return Fail(at, "a number or a pair [min, max]");
    out.max = out.min;
    return true;
  }
  bool Vec2(const Json& v, const std::string& at, Vector2& out) {
    if (!v.IsArray() || v.Size() != 2) return Fail(at, "a pair [x, y]");
    return Number(v[0], at + "[0]", out.x) && Number(v[1], at + "[1]", out.y);
  }
  bool Colour(const Json& v, const std::string& at, Color& out) {
    if (!v.IsArray() || (v.Size() != 3 && v.Size() != 4)) return Fail(at, "a colour [r, g, b, a]");
    // Alpha starts at 1, so a colour of three components is opaque.
    float c[4] = {1, 1, 1, 1};
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
      if (!Number(v[i], at + "[" + std::to_string(i) + "]", c[i])) return false;
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  // A first element that is itself an array marks a pair of colours: [[1, 0, 0], [0, 0, 1]] is a
  // range, while [1, 0, 0] is one colour used for both ends.
  bool ColourRange(const Json& v, const std::string& at, ColorRange& out) {
    if (v.IsArray() && v.Size() == 2 && v[0].IsArray())
      return Colour(v[0], at + "[0]", out.min) && Colour(v[1], at + "[1]", out.max);
    if (!Colour(v, at, out.min)) return false;
    out.max = out.min;
    return true;
  }
  bool Bool(const Json& v, const std::string& at, bool& out) {
    if (!v.IsBool()) return Fail(at, "true or false");
    out = v.GetBool();
    return true;
  }
  // Accepts whole values however they are written, so 2.0 passes and 2.5 fails.
  bool Int(const Json& v, const std::string& at, int64_t& out) {
    if (!v.IsNumber()) return Fail(at, "a whole number");
    const double d = v.GetDouble();
    if (!std::isfinite(d) || d != std::floor(d)) return Fail(at, "a whole number");
    // Bounding the value first keeps the cast to int64_t defined for input such as 1e300. Callers
    // then apply their own, tighter limits.
    out = d > 1e15 ? int64_t(1e15) : (d < -1e15 ? int64_t(-1e15) : int64_t(d));
    return true;
  }
  // Keys in ascending t within [0, 1].
  template <class Key, class ReadValue>
  bool Keys(const Json& v, const std::string& at, const char* valueName, std::vector<Key>& out,
            ReadValue readValue) {
    if (!v.IsArray()) return Fail(at, "a list of keys");
    if (v.Size() > unsigned(kMaxCurveKeys)) return Fail(at, "at most 32 keys");
    // Starts below the legal range so that a first key at t = 0 passes the order check.
    float last = -1;
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      const std::string k = at + "[" + std::to_string(i) + "]";
      const Json& e = v[i];
      if (!e.IsObject()) return Fail(k, "a key object");
      Key key{};
      auto t = e.FindMember("t");
      auto val = e.FindMember(valueName);
      if (t == e.MemberEnd()) return Fail(k, "\"t\" is missing");
      if (val == e.MemberEnd()) return Fail(k + "." + valueName, "missing");
      if (!Number(t->value, k + ".t", key.t)) return false;
      // Equal neighbours are allowed, which is what makes steps possible; 0, 0.5, 0.5, 1 passes
      // and 0, 0.5, 0.4 fails.
      if (key.t < 0 || key.t > 1 || key.t < last) return Fail(k + ".t", "ascending, within 0 to 1");
      last = key.t;
      if (!readValue(val->value, k + "." + valueName, key)) return false;
      // Keys read before a failure stay in the list; ParseSettings discards the whole settings
      // object in that case.
      out.push_back(key);
    }
    return true;
  }
};

// The pointer refers into the document and is valid only as long as that lives; null means the
// member is absent.
const Json* Find(const Json& obj, const char* name) {
  auto it = obj.FindMember(name);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

// Members it does not look up are ignored without a warning. Warnings are appended as they arise,
// so the caller's list may have gained entries even when the result is a failure.
Result<ParticleSettings> ParseSettings(std::string_view text, std::vector<std::string>* warnings) {
  using R = Result<ParticleSettings>;
  rapidjson::Document doc;
  // The length is passed because a string_view need not end in a null character.
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError())
    return R::Fail(PlaceOf(text, doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject()) return R::Fail("a particle effect is a JSON object");

  ParticleSettings s;
  Reader r{{}, warnings};
  // The prefix in at carries its own trailing dot, as in "shape.", or is empty for top-level
  // members.
  auto num = [&](const Json& obj, const char* name, const std::string& at, float& out) {
    if (const Json* v = Find(obj, name)) r.Number(*v, at + name, out);
  };
  auto range = [&](const char* name, Range& out) {
    if (const Json* v = Find(doc, name)) r.Range(*v, name, out);
  };

  num(doc, "duration", "", s.duration);
  if (const Json* v = Find(doc, "looping")) r.Bool(*v, "looping", s.looping);
  if (const Json* v = Find(doc, "prewarm")) r.Bool(*v, "prewarm", s.prewarm);
  if (const Json* v = Find(doc, "maxParticles")) {
    int64_t n = 0;
    if (r.Int(*v, "maxParticles", n)) {
      if (n < 0) {
        r.Fail("maxParticles", "not below 0");
      } else if (n > kMaxParticles) {
        r.Warn("maxParticles", std::to_string(n) + " clamped to " + std::to_string(kMaxParticles));
        n = kMaxParticles;
      }
      // A negative count has already been recorded as a failure; the clamp still keeps the
      // narrowing to int in range.
      s.maxParticles = int(std::clamp<int64_t>(n, 0, kMaxParticles));
    }
  }
  if (const Json* v = Find(doc, "simulationSpace")) {
    if (v->IsString() && std::string_view(v->GetString()) == "local")
      s.simulationSpace = SimulationSpace::Local;
    else if (v->IsString() && std::string_view(v->GetString()) == "world")
      s.simulationSpace = SimulationSpace::World;
    else
      r.Fail("simulationSpace", "\"local\" or \"world\"");
  }
  num(doc, "simulationSpeed", "", s.simulationSpeed);
  range("startLifetime", s.startLifetime);
  range("startSpeed", s.startSpeed);
  range("startSize", s.startSize);
  range("startRotation", s.startRotation);
  if (const Json* v = Find(doc, "startColor")) r.ColourRange(*v, "startColor", s.startColor);
  if (const Json* v = Find(doc, "gravity")) r.Vec2(*v, "gravity", s.gravity);
  if (const Json* v = Find(doc, "velocityOverLifetime"))
    r.Vec2(*v, "velocityOverLifetime", s.velocityOverLifetime);
  if (const Json* v = Find(doc, "sprite")) {
    if (v->IsString())
      s.sprite.assign(v->GetString(), v->GetStringLength());
    else
      r.Fail("sprite", "a sprite name");
  }

  if (const Json* em = Find(doc, "emission")) {
    if (!em->IsObject()) {
      r.Fail("emission", "an object");
    } else {
      num(*em, "rateOverTime", "emission.", s.rateOverTime);
      if (const Json* bs = Find(*em, "bursts")) {
        if (!bs->IsArray()) {
          r.Fail("emission.bursts", "a list of bursts");
        } else {
          if (bs->Size() > unsigned(kMaxBursts))
            r.Warn("emission.bursts", "only the first " + std::to_string(kMaxBursts) + " are kept");
          // Bursts past the limit are not looked at, so mistakes in them raise no error.
          for (rapidjson::SizeType i = 0; i < bs->Size() && i < unsigned(kMaxBursts); ++i) {
            const std::string at = "emission.bursts[" + std::to_string(i) + "]";
            const Json& b = (*bs)[i];
            if (!b.IsObject()) {
              r.Fail(at, "a burst object");
              break;
            }
            Burst burst;
            num(b, "time", at + ".", burst.time);
            if (const Json* c = Find(b, "count")) r.Range(*c, at + ".count", burst.count);
            if (const Json* c = Find(b, "cycles")) {
              int64_t n = 1;
              if (r.Int(*c, at + ".cycles", n)) {
                if (n < 1) r.Fail(at + ".cycles", "at least 1");
                if (n > kMaxBurstCycles) {
                  r.Warn(at + ".cycles",
                         std::to_string(n) + " clamped to " + std::to_string(kMaxBurstCycles));
                  n = kMaxBurstCycles;
                }
                burst.cycles = int(std::clamp<int64_t>(n, 1, kMaxBurstCycles));
              }
            }
            num(b, "interval", at + ".", burst.interval);
            if (burst.time < 0) r.Fail(at + ".time", "not below 0");
            if (burst.count.min < 0 || burst.count.max < 0) r.Fail(at + ".count", "not below 0");
            // Must follow the read of cycles, as the warning depends on it: an interval of 0 with
            // 3 cycles is raised with a warning, with 1 cycle silently. Negative intervals are
            // raised as well rather than refused.
            if (burst.interval < 0.001f) {
              if (burst.cycles > 1) r.Warn(at + ".interval", "raised to 0.001");
              burst.interval = 0.001f;
            }
            s.bursts.push_back(burst);
          }
        }
      }
    }
  }

  if (const Json* sh = Find(doc, "shape")) {
    if (!sh->IsObject()) {
      r.Fail("shape", "an object");
    } else {
      if (const Json* t = Find(*sh, "type")) {
        // A type that is not a string matches none of the kinds and fails like an unknown name.
        const std::string_view kind = t->IsString() ? t->GetString() : "";
        if (kind == "point")
          s.shape.kind = ShapeKind::Point;
        else if (kind == "circle")
          s.shape.kind = ShapeKind::Circle;
        else if (kind == "box")
          s.shape.kind = ShapeKind::Box;
        else if (kind == "cone")
          s.shape.kind = ShapeKind::Cone;
        else
          r.Fail("shape.type", "\"point\", \"circle\", \"box\" or \"cone\"");
      }
      num(*sh, "radius", "shape.", s.shape.radius);
      num(*sh, "angle", "shape.", s.shape.angle);
      if (const Json* v = Find(*sh, "size")) r.Vec2(*v, "shape.size", s.shape.size);
      // The dimensions are checked whatever the kind, so a negative radius is refused even for a
      // box.
      if (s.shape.radius < 0) r.Fail("shape.radius", "not below 0");
      if (s.shape.size.x < 0 || s.shape.size.y < 0) r.Fail("shape.size", "not below 0");
    }
  }

  if (const Json* v = Find(doc, "colorOverLifetime"))
    r.Keys(*v, "colorOverLifetime", "color", s.colorOverLifetime.keys,
           [&r](const Json& c, const std::string& at, ColorCurve::Key& k) {
             return r.Colour(c, at, k.color);
           });
  if (const Json* v = Find(doc, "sizeOverLifetime"))
    r.Keys(*v, "sizeOverLifetime", "value", s.sizeOverLifetime.keys,
           [&r](const Json& c, const std::string& at, FloatCurve::Key& k) {
             return r.Number(c, at, k.value);
           });

  // Nothing past this point runs on partly read settings, so the checks below can return their own
  // message directly.
  if (!r.error.empty()) return R::Fail(r.error);

  // Values that only bound work: clamped, named.
  if (s.duration < kMinDuration || s.duration > kMaxDuration) {
    // Kept because the warning reports the value before and after the clamp.
    const float was = s.duration;
    s.duration = std::clamp(s.duration, kMinDuration, kMaxDuration);
    r.Warn("duration", std::to_string(was) + " clamped to " + std::to_string(s.duration));
  }
  if (s.rateOverTime < 0) return R::Fail("emission.rateOverTime: not below 0");
  if (s.rateOverTime > kMaxRate) {
    r.Warn("emission.rateOverTime", "clamped to " + std::to_string(int(kMaxRate)));
    s.rateOverTime = kMaxRate;
  }
  if (s.simulationSpeed < 0) return R::Fail("simulationSpeed: not below 0");
  // Both ends are tested because a pair may be written with the larger number first.
  if (s.startLifetime.min < 0 || s.startLifetime.max < 0)
    return R::Fail("startLifetime: not below 0");
  return s;
}

// Warnings reach the caller only on success, stored in the effect; on failure they are dropped and
// just the error is returned.
Result<std::unique_ptr<ParticleEffect>> ParticleEffect::Parse(std::string_view json) {
  using R = Result<std::unique_ptr<ParticleEffect>>;
  std::vector<std::string> warnings;
  auto s = ParseSettings(json, &warnings);
  if (!s) return R::Fail(s.error());
  auto e = std::make_unique<ParticleEffect>();
  e->settings = std::move(*s);
  e->warnings = std::move(warnings);
  return e;
}

}  // namespace engine::particles
