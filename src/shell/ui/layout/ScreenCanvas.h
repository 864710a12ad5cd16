// ScreenCanvas: sets the canvas scaler on its object up for the screen: one unit per pixel on
// screens smaller than the 720 × 1280 reference, else following the width on tall screens and
// the height on wide ones.
#pragma once

#include "engine/object/Component.h"

class ScreenCanvas : public engine::Component {
  GS_OBJECT(ScreenCanvas, engine::Component)

 public:
  static constexpr int referenceWidth = 720;
  static constexpr int referenceHeight = 1280;

  // Runs the set-up again (after the screen changed).
  void UpdateScaler();

 protected:
  void Awake() override;

 private:
  void Setting();
};
