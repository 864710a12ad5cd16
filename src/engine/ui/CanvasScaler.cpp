/*
 * Works out a scale factor from the screen's size or dpi and hands it to the root canvas on the
 * same object. ComputeScale is a pure calculation over the settings; Handle feeds it the current
 * screen and applies the result. Enabling applies the scale, and disabling puts the canvas back to
 * 1.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"

namespace engine {

float CanvasScaler::ComputeScale(Vector2 screen, float screenDpi) const {
  switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize: return scaleFactor;
    case ScaleMode::ConstantPhysicalSize:
      // A layout made for 96 dpi on a 192 dpi screen scales by 2. When either dpi is not positive
      // the scale is 1.
      return physicalDpi > 0 && screenDpi > 0 ? screenDpi / physicalDpi : 1.0f;
    case ScaleMode::ScaleWithScreenSize: break;
  }
  // A reference side of zero would scale to infinity; such a side is left out.
  float rw = referenceResolution.x > 0 ? referenceResolution.x : screen.x;
  // A missing side borrows the screen's own size, which makes its ratio 1.
  float rh = referenceResolution.y > 0 ? referenceResolution.y : screen.y;
  // Written as negated comparisons so that NaN is caught too. Past this point both ratios are
  // positive, as the logarithms below require.
  if (!(rw > 0) || !(rh > 0) || !(screen.x > 0) || !(screen.y > 0)) return 1.0f;
  float sx = screen.x / rw, sy = screen.y / rh;
  switch (screenMatchMode) {
    // For an 800x600 reference on a 1600x900 screen the ratios are 2 and 1.5. Expand takes 1.5, so
    // the whole reference area fits; Shrink takes 2, so the canvas is no larger than the reference
    // on either side.
    case ScreenMatchMode::Expand: return std::min(sx, sy);
    case ScreenMatchMode::Shrink: return std::max(sx, sy);
    case ScreenMatchMode::MatchWidthOrHeight: break;
  }
  // Blending in log space keeps the scale symmetric: halving one side and doubling the
  // other with a weight of 0.5 gives 1.
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  float lw = std::log2(sx), lh = std::log2(sy);
  // With ratios 2 and 1.5 and a weight of 0.5 this gives the square root of 3, about 1.73; weights
  // 0 and 1 give 2 and 1.5 back.
  return std::exp2(lw + (lh - lw) * m);
}

void CanvasScaler::Handle() {
  Canvas* c = GetComponent<Canvas>();
  if (!c || !c->isActiveAndEnabled() || !c->isRootCanvas()) return;
  float s = ComputeScale({float(Screen::width()), float(Screen::height())}, Screen::dpi());
  // ConstantPixelSize returns the field unchecked, so a zero, negative or non-finite scale is
  // stopped here and the canvas keeps its previous one.
  if (s > 0 && std::isfinite(s)) c->SetScaleFactor(s);
  c->referencePixelsPerUnit = referencePixelsPerUnit;
}

void CanvasScaler::OnEnable() { Handle(); }

void CanvasScaler::OnDisable() {
  // Resets to 1, not to whatever factor the canvas had before the scaler was enabled;
  // referencePixelsPerUnit stays as Handle left it. Unlike Handle, this also reaches a canvas that
  // is disabled.
  if (Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas()) c->SetScaleFactor(1);
}

// The settings are plain fields without setters, so a new value reaches the canvas only when
// Handle next runs.
GS_REGISTRATION {
  using S = CanvasScaler;
  reflect::ClassBuilder<S::ScaleMode>("ScaleMode")
      .Outer<S>()
      .Doc("How a canvas scaler picks the scale: constant, from a reference resolution, or dpi")
      .Enum("ConstantPixelSize", S::ScaleMode::ConstantPixelSize)
      .Enum("ScaleWithScreenSize", S::ScaleMode::ScaleWithScreenSize)
      .Enum("ConstantPhysicalSize", S::ScaleMode::ConstantPhysicalSize);
  reflect::ClassBuilder<S::ScreenMatchMode>("ScreenMatchMode")
      .Outer<S>()
      .Doc("How a screen of another shape than the reference resolution is matched")
      .Enum("MatchWidthOrHeight", S::ScreenMatchMode::MatchWidthOrHeight)
      .Enum("Expand", S::ScreenMatchMode::Expand)
      .Enum("Shrink", S::ScreenMatchMode::Shrink);
  reflect::ClassBuilder<S>("CanvasScaler")
      .Doc("Chooses a root canvas's scale factor from the screen size")
      .Field("uiScaleMode", &S::uiScaleMode)
      .Doc("How the scale is picked")
      .Field("scaleFactor", &S::scaleFactor)
      .Doc("The scale of ConstantPixelSize")
      .Field("referenceResolution", &S::referenceResolution)
      .Doc("The screen size the layout was made for (ScaleWithScreenSize)")
      .Field("screenMatchMode", &S::screenMatchMode)
      .Doc("How a screen of another shape is matched (ScaleWithScreenSize)")
      .Field("matchWidthOrHeight", &S::matchWidthOrHeight)
      .Doc("0 follows the width, 1 the height, between them a blend in log space")
      .Field("referencePixelsPerUnit", &S::referencePixelsPerUnit)
      .Doc("Handed to the canvas: the sprite pixels per unit that show one pixel per unit")
      .Field("physicalDpi", &S::physicalDpi)
      .Doc("The dpi the layout was made for (ConstantPhysicalSize)")
      .Method("Handle", &S::Handle)
      .Doc("Applies the scale for the current screen to the root canvas on this object");
}

}  // namespace engine
