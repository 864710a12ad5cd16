// Lays its children out top to bottom (see HorizontalOrVerticalLayoutGroup).
#pragma once

#include "engine/ui/layout/HorizontalOrVerticalLayoutGroup.h"

namespace engine {

// Passes isVertical as true to the shared base code, making axis 1 the main axis and axis 0 the
// cross axis.
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  GS_OBJECT(VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup)

 public:
  void CalculateLayoutInputHorizontal() override {
    // The vertical calculation doesn't gather again, so the horizontal one must come first in a
    // pass.
    GatherChildrenForPass();
    CalcAlongAxis(0, true);
  }
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

}  // namespace engine
