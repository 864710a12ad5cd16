/*
 * Maps clamped progress through a chosen easing equation and translates curves to and from names
 * and numbers. Evaluate is a pure calculation except for Unset, which reads the default kept in a
 * file-wide variable that SetDefaultEase changes. The bounce, elastic, flash and power helpers
 * each supply the shared part of a family, and Evaluate mirrors or halves them for the In, Out and
 * InOut forms.
 */
#include "engine/tween/Ease.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace engine::tween {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr EaseCurve kInitialDefault = EaseCurve::OutQuad;
// Read at each evaluation of Unset, so a change also reaches later evaluations of tweens that pass
// Unset.
EaseCurve gDefault = kInitialDefault;

// Indexed by the curve's number, so the order must match EaseCurve; both parsing and naming rely
// on it.
const char* const kNames[kEaseCount] = {
    "Unset",      "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",
    "OutQuad",    "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",
    "OutQuart",   "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",
    "OutExpo",    "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic",
    "OutElastic", "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",
    "OutBounce",  "InOutBounce",  "Flash",   "InFlash",  "OutFlash",   "InOutFlash",
};

// Four parabolas of equal steepness, each shifted so that neighbours meet at 1. At t = 1/d the
// first gives n/d² = 1, and the second gives n·(0.5/d)² + 0.75 = 1.
double OutBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// Penner's elastic: the amplitude (at least 1) and the phase shift for a period.
struct Elastic {
  double a, s;
};
// The phase makes a·sin(-s·2π/p) equal -1, which is what lets OutElastic start at exactly 0. An
// amplitude below 1 would put 1/a outside asin's domain; the negated test sends NaN the same way.
Elastic ElasticOf(double a, double p) {
  if (!(a >= 1)) return {1, p / 4};
  return {a, p / (2 * kPi) * std::asin(1 / a)};
}

// A triangle wave: 0 at whole even x, 1 at whole odd x.
double Triangle(double x) {
  double f = std::fmod(x, 2.0);
  return f <= 1 ? f : 2 - f;
}

// An amplitude of 2.5 rounds to 3 swings. NaN, infinities and anything below 1 give one swing, and
// the cap keeps the cast to int in range.
int FlashCount(const EaseShape& shape) {
  double n = std::round(shape.amplitude);
  return n >= 1 && std::isfinite(n) ? static_cast<int>(std::min(n, 1e6)) : 1;
}

// The swings grow towards the end: the value meets the straight line at every odd count.
double InFlash(double t, int n) { return Triangle(n * t) * t; }

double Power(double t, int n) {
  double r = t;
  for (int i = 1; i < n; ++i) r *= t;  // n is 2..5
  return r;
}

}  // namespace

// Progress is clamped, but the result is not: Back and Elastic can go below 0 or above 1, and
// callers must cope with that.
double Evaluate(EaseCurve curve, double t, const EaseShape& shape) {
  if (!(t > 0)) t = 0;  // NaN too
  if (t > 1) t = 1;
  if (curve == EaseCurve::Unset)
    curve = gDefault == EaseCurve::Unset ? EaseCurve::Linear : gDefault;
  const double s = shape.overshoot;
  switch (curve) {
    case EaseCurve::Unset:
    case EaseCurve::Linear: return t;
    case EaseCurve::InSine: return 1 - std::cos(t * kPi / 2);
    case EaseCurve::OutSine: return std::sin(t * kPi / 2);
    case EaseCurve::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case EaseCurve::InQuad:
    case EaseCurve::InCubic:
    case EaseCurve::InQuart:
    case EaseCurve::InQuint:
    case EaseCurve::OutQuad:
    case EaseCurve::OutCubic:
    case EaseCurve::OutQuart:
    case EaseCurve::OutQuint:
    case EaseCurve::InOutQuad:
    case EaseCurve::InOutCubic:
    case EaseCurve::InOutQuart:
    case EaseCurve::InOutQuint: {
      // Quad..Quint come in threes from InQuad = 5: the power is 2 + which three.
      const int index = static_cast<int>(curve) - static_cast<int>(EaseCurve::InQuad);
      // OutQuart is 12, so index is 7: the power is 2 + 7/3 = 4 and 7 % 3 = 1 picks the Out form,
      // 1 - (1 - t)^4. Reordering the enum breaks this.
      const int n = 2 + index / 3;
      switch (index % 3) {
        case 0: return Power(t, n);
        case 1: return 1 - Power(1 - t, n);
        // The factor 2^(n-1) makes both halves give 0.5 in the middle: for n = 2, 2 · 0.25.
        default: return t < 0.5 ? double(1 << (n - 1)) * Power(t, n) : 1 - Power(-2 * t + 2, n) / 2;
      }
    }
    // 2^-10 is small but not 0, so the end needs its own case; the other Expo forms do likewise.
    case EaseCurve::InExpo: return t == 0 ? 0 : std::pow(2, 10 * (t - 1));
    case EaseCurve::OutExpo: return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
    case EaseCurve::InOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
    case EaseCurve::InCirc: return 1 - std::sqrt(1 - t * t);
    case EaseCurve::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case EaseCurve::InOutCirc:
      return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                     : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
    case EaseCurve::InElastic:
    case EaseCurve::OutElastic: {
      if (t == 0 || t == 1) return t;
      const double p = shape.period > 0 ? shape.period : 0.3;
      const Elastic e = ElasticOf(shape.amplitude, p);
      if (curve == EaseCurve::InElastic) {
        const double u = t - 1;
        return -(e.a * std::pow(2, 10 * u) * std::sin((u - e.s) * (2 * kPi) / p));
      }
      return e.a * std::pow(2, -10 * t) * std::sin((t - e.s) * (2 * kPi) / p) + 1;
    }
    case EaseCurve::InOutElastic: {
      if (t == 0 || t == 1) return t;
      const double p = shape.period > 0 ? shape.period : 0.3 * 1.5;
      const Elastic e = ElasticOf(shape.amplitude, p);
      // u runs from -1 to 1 and its sign picks the half. At u = 0 the wave is -1/a, so both
      // formulas give 0.5.
      const double u = 2 * t - 1;
      const double wave = std::sin((u - e.s) * (2 * kPi) / p);
      if (u < 0) return -0.5 * e.a * std::pow(2, 10 * u) * wave;
      return e.a * std::pow(2, -10 * u) * wave * 0.5 + 1;
    }
    case EaseCurve::InBack: return (s + 1) * t * t * t - s * t * t;
    case EaseCurve::OutBack: {
      const double u = t - 1;
      return 1 + (s + 1) * u * u * u + s * u * u;
    }
    case EaseCurve::InOutBack: {
      // Both halves give 0.5 at t = 0.5, whatever the overshoot.
      const double s2 = s * 1.525;
      if (t < 0.5) return (2 * t) * (2 * t) * ((s2 + 1) * 2 * t - s2) / 2;
      const double u = 2 * t - 2;
      return (u * u * ((s2 + 1) * u + s2) + 2) / 2;
    }
    case EaseCurve::InBounce: return 1 - OutBounce(1 - t);
    case EaseCurve::OutBounce: return OutBounce(t);
    case EaseCurve::InOutBounce:
      return t < 0.5 ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    case EaseCurve::Flash: return Triangle(FlashCount(shape) * t);
    case EaseCurve::InFlash: return InFlash(t, FlashCount(shape));
    case EaseCurve::OutFlash: return 1 - InFlash(1 - t, FlashCount(shape));
    case EaseCurve::InOutFlash: {
      const int n = FlashCount(shape);
      return t < 0.5 ? InFlash(2 * t, n) / 2 : 1 - InFlash(2 - 2 * t, n) / 2;
    }
  }
  // Reached only by a number outside the enum, which then behaves as Linear.
  return t;
}

Result<EaseCurve> EaseFromNumber(int number) {
  if (number < 0 || number >= kEaseCount)
    return Result<EaseCurve>::Fail("unknown ease number " + std::to_string(number));
  return static_cast<EaseCurve>(number);
}

// Names are tried first, then a number that must fill the whole text: "27" gives OutBack, while
// "27x" fails because parsing stops early. A number out of range falls through to the message that
// quotes the text.
Result<EaseCurve> ParseEase(std::string_view text) {
  for (int i = 0; i < kEaseCount; ++i)
    if (text == kNames[i]) return static_cast<EaseCurve>(i);
  int number = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size())
    if (auto e = EaseFromNumber(number)) return e;
  return Result<EaseCurve>::Fail("unknown ease \"" + std::string(text) + "\"");
}

const char* EaseName(EaseCurve curve) {
  const int i = static_cast<int>(curve);
  return i >= 0 && i < kEaseCount ? kNames[i] : "?";
}

// Storing a real curve in place of Unset keeps the default from referring to itself.
void SetDefaultEase(EaseCurve curve) {
  gDefault = curve == EaseCurve::Unset ? kInitialDefault : curve;
}
EaseCurve DefaultEase() { return gDefault; }

}  // namespace engine::tween
