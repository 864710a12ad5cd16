/*
 * Shifts an element's anchored y by an amount worked out from the screen's height once its width
 * is scaled to 720 units. Awake stores the starting position; Start and UpdateAdaptation both run
 * Setting, which offsets from that stored y, so repeated runs do not add up.
 */
#include "shell/ui/layout/ResolutionAdaptation.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/RectTransform.h"

namespace {
// Floats in the log as the classic runtime printed them: up to 7 significant digits.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", double(v));
  return buf;
}
}  // namespace

void ResolutionAdaptation::Awake() {
  // Without a RectTransform the handle stays empty, and Setting stops before moving anything.
  m_selfTrans = dynamic_cast<engine::RectTransform*>(transform());
  if (engine::RectTransform* rt = m_selfTrans.Get()) m_srcPos = rt->anchoredPosition();
}

void ResolutionAdaptation::Start() { Setting(); }

void ResolutionAdaptation::OnDestroy() { m_selfTrans = nullptr; }

void ResolutionAdaptation::UpdateAdaptation() { Setting(); }

void ResolutionAdaptation::Setting() {
  screenWidth = engine::Screen::width();
  screenHeight = engine::Screen::height();
  if (screenWidth <= 0 || screenHeight <= 0) return;
  // Screen height in units where the width is 720: 1080 x 2340 gives a = 2340 * 720 / 1080 = 1560,
  // so b, half the excess over 1280, is 140.
  const float a = float(screenHeight) * float(referenceWidth) / float(screenWidth);
  if (a <= float(referenceHeight)) return;
  const float b = (a - float(referenceHeight)) * 0.5f;
  float d, k;
  if (IsSafeAreaTop) {
    d = std::min(b, 80.0f);
    k = d / 3;
  } else {
    const float yMax = engine::Screen::safeArea().yMax();
    // Turns the gap above the safe area from pixels into the same units: a yMax of 2220 on that
    // screen gives d = 1560 * 120 / 2340 = 80 and k = 40.
    d = a * (float(screenHeight) - yMax) / float(screenHeight);
    k = d * 0.5f;
    engine::Log::Info("Adaptation " + gameObject()->GetName() + ":" + Num(yMax) + "|" + Num(a) +
                      "|" + Num(d) + "|" + Num(k));
  }
  // No top inset means no shift, even for the bottom alignments.
  if (d <= 0) return;
  engine::RectTransform* rt = m_selfTrans.Get();
  if (!rt) return;
  const engine::Vector2 cur = rt->anchoredPosition();
  const float s = m_srcPos.y;
  float y = cur.y;
  // With b = 140, d = 80 and k = 40 the shifts from the start are Up -80, UpToCenter -70,
  // CenterToUp +70, CenterToDown -50, DownToCenter +50 and Down +40. None keeps the current y.
  switch (alignment) {
    case Alignment::Up: y = s - d; break;
    case Alignment::UpToCenter: y = s - b / 2; break;
    case Alignment::CenterToUp: y = s + b / 2; break;
    case Alignment::CenterToDown: y = s - (b - k) / 2; break;
    case Alignment::DownToCenter: y = s + (b - k) / 2; break;
    case Alignment::Down: y = s + k; break;
    default: break;
  }
  rt->SetAnchoredPosition({cur.x, y});
}

GS_REGISTRATION {
  using A = ResolutionAdaptation::Alignment;
  engine::reflect::ClassBuilder<A>("Alignment")
      .Outer<ResolutionAdaptation>()
      .Hidden()
      .Doc("Which way an element moves on screens taller than the reference shape")
      .Enum("None", A::None)
      .Enum("Up", A::Up)
      .Enum("UpToCenter", A::UpToCenter)
      .Enum("CenterToUp", A::CenterToUp)
      .Enum("CenterToDown", A::CenterToDown)
      .Enum("DownToCenter", A::DownToCenter)
      .Enum("Down", A::Down);
  engine::reflect::ClassBuilder<ResolutionAdaptation>("ResolutionAdaptation")
      .Hidden()
      .Doc("Moves a UI element vertically on tall screens so it clears a notch at the top")
      .Field("alignment", &ResolutionAdaptation::alignment)
      .NotScripted()
      .Doc("Which way the element moves")
      .Field("screenWidth", &ResolutionAdaptation::screenWidth)
      .NotScripted()
      .NotSerialized()
      .Field("screenHeight", &ResolutionAdaptation::screenHeight)
      .NotScripted()
      .NotSerialized()
      .Method("UpdateAdaptation", &ResolutionAdaptation::UpdateAdaptation)
      .NotScripted()
      .Doc("Runs the adaptation again, starting from the position at creation");
}
