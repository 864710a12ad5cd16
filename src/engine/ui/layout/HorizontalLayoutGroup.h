// Lays its children out left to right (see HorizontalOrVerticalLayoutGroup).
#pragma once

#include "engine/ui/layout/HorizontalOrVerticalLayoutGroup.h"

namespace engine {

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  GS_OBJECT(HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup)

 public:
  void CalculateLayoutInputHorizontal() override {
    // Has to come first: it plans the pass and fills the child list that the other three calls
    // walk.
    GatherChildrenForPass();
    CalcAlongAxis(0, false);
  }
  // Axis 1 runs across the row, so heights combine by maximum, not by sum.
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

}  // namespace engine
