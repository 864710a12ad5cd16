// Shared logic of the horizontal and vertical layout groups: children one after another
// along the main axis with spacing, each sized between its min and preferred size by the
// room there is, the rest of the room shared by flexible sizes; across the axis each child
// fills the group (up to its preferred size unless flexible) and is aligned.
#pragma once

#include "engine/ui/layout/LayoutGroup.h"

namespace engine {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  GS_OBJECT(HorizontalOrVerticalLayoutGroup, LayoutGroup)

 public:
  float spacing() const { return spacing_; }
  void SetSpacing(float v) { SetProperty(spacing_, v); }
  bool childForceExpandWidth() const { return forceExpand_[0]; }
  void SetChildForceExpandWidth(bool v) { SetProperty(forceExpand_[0], v); }
  bool childForceExpandHeight() const { return forceExpand_[1]; }
  void SetChildForceExpandHeight(bool v) { SetProperty(forceExpand_[1], v); }
  bool childControlWidth() const { return control_[0]; }
  void SetChildControlWidth(bool v) { SetProperty(control_[0], v); }
  bool childControlHeight() const { return control_[1]; }
  void SetChildControlHeight(bool v) { SetProperty(control_[1], v); }
  bool childScaleWidth() const { return scale_[0]; }
  void SetChildScaleWidth(bool v) { SetProperty(scale_[0], v); }
  bool childScaleHeight() const { return scale_[1]; }
  void SetChildScaleHeight(bool v) { SetProperty(scale_[1], v); }

 protected:
  HorizontalOrVerticalLayoutGroup() = default;
  // Sizes along `axis` for a group whose main axis is vertical when isVertical.
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(RectTransform* child, int axis, float* min, float* preferred,
                     float* flexible) const;

  float spacing_ = 0;
  bool forceExpand_[2] = {true, true};
  bool control_[2] = {true, true};
  bool scale_[2] = {false, false};
};

}  // namespace engine
