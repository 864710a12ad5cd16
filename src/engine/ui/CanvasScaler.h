// CanvasScaler: chooses a root canvas's scale factor from the screen size: a constant pixel
// size, or scaled from a reference resolution (matching width, height or a log-space blend of
// both, or expanding / shrinking to fit).
#pragma once

#include "engine/math/Math.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class CanvasScaler final : public UIBehaviour {
  GS_OBJECT(CanvasScaler, UIBehaviour)

 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;  // ConstantPixelSize
  Vector2 referenceResolution{800, 600};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0;  // 0 follows the width, 1 the height
  float referencePixelsPerUnit = 100;
  float physicalDpi = 96;  // ConstantPhysicalSize: the dpi the layout was made for

  // The scale this scaler asks for on a screen of that size.
  float ComputeScale(Vector2 screenSize, float screenDpi = 160) const;
  // Applies the scale for the current screen to the canvas on this object.
  void Handle();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
