// Ease curves: how a tween's progress through its duration maps to progress along its
// value. The curves are the standard easing equations, by name or by number.
#pragma once

#include <string>
#include <string_view>

#include "engine/runtime/Result.h"

namespace engine::tween {

// The numbers are part of the script-visible surface: scripts pass eases as these numbers
// or as these names.
enum class EaseCurve : int {
  Unset = 0,  // the default ease
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
  Flash,  // swings back and forth `amplitude` times, ending on the end value when odd
  InFlash,
  OutFlash,
  InOutFlash,
};
inline constexpr int kEaseCount = 36;  // 36 and 37 are kept back for the engine itself

// The shape parameters some curves read. Back reads overshoot; Elastic reads amplitude and
// period (0: 0.3 of the duration, 0.45 for InOutElastic); Flash reads amplitude as its count
// of swings (rounded, at least 1).
struct EaseShape {
  float overshoot = 1.70158f;
  float amplitude = 1;
  float period = 0;
};

// The curve at progress t in [0, 1]: 0 at t = 0 and 1 at t = 1 for every curve (Flash with an
// even count of swings ends back at 0). Unset reads the default ease.
double Evaluate(EaseCurve curve, double t, const EaseShape& shape = {});

// "OutBack" or "27" (exact case, decimal number 0..35); anything else fails with its text.
Result<EaseCurve> ParseEase(std::string_view nameOrNumber);
// The curve for a number; fails outside 0..35.
Result<EaseCurve> EaseFromNumber(int number);
const char* EaseName(EaseCurve curve);

// The curve tweens get when none is chosen (OutQuad to begin with). Unset sets it back.
void SetDefaultEase(EaseCurve curve);
EaseCurve DefaultEase();

}  // namespace engine::tween
