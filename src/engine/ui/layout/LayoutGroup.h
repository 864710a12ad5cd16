// The base of the layout groups: places the active children of its object (those not
// ignoring layout) inside its rectangle less padding, and reports the size they need.
#pragma once

#include <memory>
#include <vector>

#include "engine/text/TextGenerator.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

// Insets from a rectangle's edges, in canvas units.
struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  RectOffset() = default;
  RectOffset(int left, int right, int top, int bottom)
      : left(left), right(right), top(top), bottom(bottom) {}
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  bool operator==(const RectOffset&) const = default;
};

class LayoutGroup : public UIBehaviour, public ILayoutElement, public ILayoutGroup {
  GS_OBJECT(LayoutGroup, UIBehaviour)

 public:
  using TextAnchor = text::TextAnchor;

  // Scripts may change the returned offsets in place; call SetLayoutDirty afterwards.
  const std::shared_ptr<RectOffset>& padding() const { return padding_; }
  void SetPadding(std::shared_ptr<RectOffset> p);
  TextAnchor childAlignment() const { return childAlignment_; }
  void SetChildAlignment(TextAnchor a);

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override = 0;
  float minWidth() const override { return totalMin_[0]; }
  float preferredWidth() const override { return totalPreferred_[0]; }
  float flexibleWidth() const override { return totalFlexible_[0]; }
  float minHeight() const override { return totalMin_[1]; }
  float preferredHeight() const override { return totalPreferred_[1]; }
  float flexibleHeight() const override { return totalFlexible_[1]; }
  int layoutPriority() const override { return 0; }

  // Queues this group's layout for the next layout pass (all of it).
  void SetLayoutDirty();
  void OnLayoutMarked(RectTransform* child) override;
  // The children laid out in the last pass.
  const std::vector<RectTransform*>& rectChildren() const { return rectChildren_; }

 protected:
  LayoutGroup();
  void OnEnable() override;
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override;
  // Children without a graphic or layout element of their own say nothing when they come,
  // go, move or show: the group hears it here.
  void OnTransformChildrenChanged() override;

  void SetLayoutInputForAxis(float min, float preferred, float flexible, int axis);
  float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
  float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
  float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
  // 0, 0.5 or 1: where the children's block sits on the axis (left/top = 0).
  float GetAlignmentOnAxis(int axis) const;
  // Start of a block of the given size (padding excluded) aligned on the axis.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  // Places child at pos from the left (axis 0) or top (axis 1) edge, with size along the
  // axis (its own size when size < 0), scaled by scaleFactor.
  void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size = -1,
                         float scaleFactor = 1) const;
  template <class T>
  void SetProperty(T& field, T value) {
    if (field == value) return;
    field = value;
    SetLayoutDirty();
  }

  // Gathers the children to lay out from the transform child `from` on, after the first
  // `keep` of the last pass.
  void GatherChildren(int from, size_t keep);

  std::vector<RectTransform*> rectChildren_;
  // Since the last pass: something may have changed all of the layout (a setting, the
  // group's size, a child reporting through the group's own object) ...
  bool wholeChanged_ = true;
  // ... or these direct children reported a change of their own.
  std::vector<RectTransform*> changedChildren_;

 private:
  // Set while the children list itself changes: comparing it with the last pass's list
  // tells what came, went or moved.
  bool childrenOnly_ = false;
  std::shared_ptr<RectOffset> padding_;
  TextAnchor childAlignment_ = TextAnchor::UpperLeft;
  float totalMin_[2] = {0, 0};
  float totalPreferred_[2] = {0, 0};
  float totalFlexible_[2] = {0, 0};
};

}  // namespace engine
