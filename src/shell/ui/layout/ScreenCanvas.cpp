/*
 * Picks the canvas scaler's reference size or its width/height match from the current screen size,
 * on Awake and again on each UpdateScaler call. An object without a scaler is left alone.
 */
#include "shell/ui/layout/ScreenCanvas.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/CanvasScaler.h"

void ScreenCanvas::Awake() { Setting(); }

void ScreenCanvas::UpdateScaler() { Setting(); }

void ScreenCanvas::Setting() {
  auto* scaler = GetComponent<engine::CanvasScaler>();
  if (!scaler) return;
  const int w = engine::Screen::width(), h = engine::Screen::height();
  if (w < referenceWidth && h < referenceHeight) {
    scaler->referenceResolution = {float(w), float(h)};
    return;
  }
  if (scaler->screenMatchMode != engine::CanvasScaler::ScreenMatchMode::MatchWidthOrHeight) return;
  const float ratio = float(w) / float(h);
  // 0 follows the width and 1 the height: 720 / 1280 = 0.5625 gives 0, 768 / 1024 = 0.75 gives 1.
  scaler->matchWidthOrHeight = double(ratio) <= 0.6 ? 0.0f : 1.0f;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<ScreenCanvas>("ScreenCanvas")
      .Hidden()
      .Doc("Sets the canvas scaler up for the screen against the 720 x 1280 reference")
      .Method("UpdateScaler", &ScreenCanvas::UpdateScaler)
      .NotScripted()
      .Doc("Runs the set-up again after the screen changed");
}
