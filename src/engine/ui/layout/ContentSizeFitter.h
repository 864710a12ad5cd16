// Sizes its own rectangle to the min or preferred size of the layout elements on its object
// (a text's preferred size, a layout group's total), per axis.
#pragma once

#include "engine/ui/LayoutController.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class ContentSizeFitter : public UIBehaviour, public ILayoutSelfController {
  GS_OBJECT(ContentSizeFitter, UIBehaviour)

 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

  FitMode horizontalFit() const { return fit_[0]; }
  void SetHorizontalFit(FitMode m);
  FitMode verticalFit() const { return fit_[1]; }
  void SetVerticalFit(FitMode m);

  void SetLayoutHorizontal() override { HandleSelfFittingAlongAxis(0); }
  void SetLayoutVertical() override { HandleSelfFittingAlongAxis(1); }
  void SetLayoutDirty();

 protected:
  void OnEnable() override { SetLayoutDirty(); }
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override;

 private:
  void HandleSelfFittingAlongAxis(int axis);
  FitMode fit_[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

}  // namespace engine
