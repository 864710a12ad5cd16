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
  // Gathers the children for a pass: only the ones after those the pass may keep.
  void GatherChildrenForPass();
  // Sizes along `axis` for a group whose main axis is vertical when isVertical.
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 public:
  int UnchangedChildCount() override;

 private:
  void GetChildSizes(RectTransform* child, int axis, float* min, float* preferred,
                     float* flexible) const;
  // Decides, once per layout pass, how many children are kept as the last pass left them.
  void PlanPass();

  // A pass keeps the first children when they are the same objects in the same order and
  // state as last time, reported no change and still sit where the group put them, and the
  // group's settings are the same: appending a child then computes and places it alone,
  // as long as the earlier children's places come out the same.
  struct SeenChild {
    const Transform* child;
    uint64_t id;
    bool active;
    bool laidOut;
  };
  struct PlacedChild {
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    Vector3 scale;
    bool operator==(const PlacedChild&) const = default;
  };
  struct Settings {
    RectOffset padding;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float spacing = 0;
    bool forceExpand[2] = {}, control[2] = {}, scale[2] = {};
    bool operator==(const Settings&) const = default;
  };
  // The running sums of the last pass, before the trailing spacing comes off.
  struct AxisSums {
    float min = 0, preferred = 0, flexible = 0;
  };
  // What every child's place along an axis depends on besides the child itself.
  struct AxisPlacement {
    float size = 0, start = 0, flexibleMultiplier = 0, minMaxLerp = 0;
    bool operator==(const AxisPlacement&) const = default;
  };
  Settings CurrentSettings() const;
  // The first child to place along axis: past the kept ones when their places along it
  // depend on nothing that changed.
  size_t KeepPlaces(int axis, AxisPlacement now);
  // Notes where the children sit once the pass placed both axes.
  void FinishAxis(int axis);
  void ForgetKeptOutsideItsPass();

  std::vector<SeenChild> seen_;
  std::vector<PlacedChild> placed_;
  Settings settings_;
  AxisSums sums_[2];
  AxisPlacement placement_[2];
  float endPos_[2] = {0, 0};
  uint64_t planPass_ = 0;
  int keptChildren_ = 0;    // transform children the pass leaves alone
  size_t keptLaidOut_ = 0;  // of them, the ones laid out (the head of rectChildren_)
  size_t placedFrom_ = 0;   // the first child this pass placed
  bool lastPassPlaced_ = false;

  float spacing_ = 0;
  bool forceExpand_[2] = {true, true};
  bool control_[2] = {true, true};
  bool scale_[2] = {false, false};
};

}  // namespace engine
