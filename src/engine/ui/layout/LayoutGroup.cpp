/*
 * Holds what the layout groups share: collecting the children that take part, storing the totals
 * per axis, and turning an offset from the left or top edge into anchors, size and position.
 * Changes come in through the setters and the callbacks, which mark the group for a rebuild and
 * note whether the whole group or just certain children changed. A derived group gathers first,
 * measures and reports its totals with SetLayoutInputForAxis, then places each child with
 * SetChildAlongAxis.
 */
#include "engine/ui/layout/LayoutGroup.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace engine {

// padding_ is never null: it starts as zero insets, and SetPadding replaces it only with a new
// object. The code below dereferences it without a check.
LayoutGroup::LayoutGroup() : padding_(std::make_shared<RectOffset>()) {}

void LayoutGroup::SetPadding(std::shared_ptr<RectOffset> p) {
  // Kept as a copy: two groups (a copy made by Instantiate) never share one offset.
  RectOffset v = p ? *p : RectOffset{};
  // Passing back the group's own offset after editing it compares equal and marks nothing, so
  // in-place edits need a SetLayoutDirty call.
  if (v == *padding_) return;
  padding_ = std::make_shared<RectOffset>(v);
  SetLayoutDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor a) { SetProperty(childAlignment_, a); }

void LayoutGroup::SetLayoutDirty() {
  // wholeChanged_ is set even while the group is inactive, when no rebuild is queued, so the
  // change is still known at the next pass.
  if (!childrenOnly_) wholeChanged_ = true;
  if (RectTransform* rt = rectTransform(); rt && IsActive()) UISystem::MarkLayoutForRebuild(rt);
}

// A null child means the change cannot be pinned to one child, so the whole group counts as
// changed. Otherwise the child is noted once, however often it reports.
void LayoutGroup::OnLayoutMarked(RectTransform* child) {
  if (!child) {
    if (!childrenOnly_) wholeChanged_ = true;
  } else if (std::find(changedChildren_.begin(), changedChildren_.end(), child) ==
             changedChildren_.end()) {
    changedChildren_.push_back(child);
  }
}

void LayoutGroup::OnEnable() { SetLayoutDirty(); }

void LayoutGroup::OnDisable() {
  // The group's own entry is gone now; the parent (a group or fitter above) still has to
  // hear that this object's sizes changed.
  if (RectTransform* rt = rectTransform())
    if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) UISystem::MarkLayoutForRebuild(p);
}

void LayoutGroup::OnRectTransformDimensionsChange() {
  // A rebuild resizes rects itself; marking then would have layout passes queue further ones.
  if (!UISystem::IsRebuildingLayout()) SetLayoutDirty();
}

void LayoutGroup::OnTransformChildrenChanged() {
  // Raised around the call so that neither SetLayoutDirty nor an OnLayoutMarked arriving during it
  // sets wholeChanged_. Adding a child can then leave the earlier ones in place.
  childrenOnly_ = true;
  SetLayoutDirty();
  childrenOnly_ = false;
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
  // This version goes over all the children, so the individual reports are no longer needed.
  changedChildren_.clear();
  GatherChildren(0, 0);
}

// from counts transform children while keep counts entries of rectChildren_, and the two differ
// once a child is skipped: with five children and one of them inactive, keeping them all means
// from 5 and keep 4.
void LayoutGroup::GatherChildren(int from, size_t keep) {
  rectChildren_.resize(std::min(keep, rectChildren_.size()));
  RectTransform* rt = rectTransform();
  if (!rt) return;
  for (int i = from; i < rt->childCount(); ++i) {
    auto* child = dynamic_cast<RectTransform*>(rt->GetChild(i));
    if (!child || !child->gameObject()->activeInHierarchy()) continue;
    if (LayoutUtility::IgnoresLayout(child->gameObject())) continue;
    rectChildren_.push_back(child);
  }
}

void LayoutGroup::SetLayoutInputForAxis(float min, float preferred, float flexible, int axis) {
  totalMin_[axis] = min;
  totalPreferred_[axis] = preferred;
  totalFlexible_[axis] = flexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(childAlignment_);
  // Reads the alignment as row * 3 + column. Value 5 gives 2 * 0.5 = 1 across and, by integer
  // division, 1 * 0.5 = 0.5 down.
  return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float required =
      requiredSpaceWithoutPadding + (axis == 0 ? padding_->horizontal() : padding_->vertical());
  RectTransform* rt = rectTransform();
  const float available = rt ? (axis == 0 ? rt->rect().width : rt->rect().height) : 0;
  const float surplus = available - required;
  // With width 200, left 10, right 20 and 100 required, the surplus is 70; at alignment 0.5 the
  // start is 10 + 35 = 45. A negative surplus moves the start back, so a centred block overflows
  // on both sides.
  return (axis == 0 ? padding_->left : padding_->top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size,
                                    float scaleFactor) const {
  if (!child) return;
  // A negative size means the child keeps the one it has.
  if (size < 0) size = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
  // Anchored to the left or top edge; the pivot decides where within the size the position
  // lands, and the scale how much room the child takes.
  Vector2 amin = child->anchorMin(), amax = child->anchorMax();
  if (axis == 0) {
    amin.x = amax.x = 0;
  } else {
    amin.y = amax.y = 1;
  }
  // With both anchors at the same edge, sizeDelta along this axis is the child's full size, so
  // size can be stored unchanged.
  child->SetAnchorMin(amin);
  child->SetAnchorMax(amax);
  Vector2 sd = child->sizeDelta();
  (axis == 0 ? sd.x : sd.y) = size;
  child->SetSizeDelta(sd);
  Vector2 ap = child->anchoredPosition();
  const Vector2 pivot = child->pivot();
  if (axis == 0) {
    // The position is that of the pivot: pos 10, size 100, pivot 0.5 and scale 0.5 give 35.
    ap.x = pos + size * pivot.x * scaleFactor;
  } else {
    // pos counts down from the top while y grows upwards, hence the signs and the 1 - pivot.y. pos
    // 30, size 40, pivot 0.5 and scale 1 give -50.
    ap.y = -pos - size * (1 - pivot.y) * scaleFactor;
  }
  child->SetAnchoredPosition(ap);
}

// The size totals are registered with a getter alone, since the layout pass is what sets them.
GS_REGISTRATION {
  reflect::ClassBuilder<RectOffset>("RectOffset")
      .Doc("Insets from a rectangle's edges, in canvas units")
      .Constructor<>()
      .Doc("No insets")
      .Constructor<int, int, int, int>({"left", "right", "top", "bottom"})
      .Doc("The given insets")
      .Field("left", &RectOffset::left)
      .Doc("Inset from the left edge")
      .Field("right", &RectOffset::right)
      .Doc("Inset from the right edge")
      .Field("top", &RectOffset::top)
      .Doc("Inset from the top edge")
      .Field("bottom", &RectOffset::bottom)
      .Doc("Inset from the bottom edge")
      .Property("horizontal", [](RectOffset& r) { return r.horizontal(); })
      .Doc("left + right")
      .Property("vertical", [](RectOffset& r) { return r.vertical(); })
      .Doc("top + bottom");
  reflect::ClassBuilder<LayoutGroup>("LayoutGroup")
      .Doc("The base of the layout groups: places its active children inside its padded rect")
      .Property("padding", &LayoutGroup::padding, &LayoutGroup::SetPadding)
      .Serialized()
      .Doc("Insets of the children's area; after changing it in place call SetLayoutDirty")
      .Property("childAlignment", &LayoutGroup::childAlignment, &LayoutGroup::SetChildAlignment)
      .Serialized()
      .Doc("Where the children's block sits when it does not fill the group")
      .Property("minWidth", [](LayoutGroup& g) { return g.minWidth(); })
      .Doc("The least width the children need, from the last layout pass")
      .Property("preferredWidth", [](LayoutGroup& g) { return g.preferredWidth(); })
      .Doc("The width the children would like, from the last layout pass")
      .Property("flexibleWidth", [](LayoutGroup& g) { return g.flexibleWidth(); })
      .Doc("The children's flexible width, from the last layout pass")
      .Property("minHeight", [](LayoutGroup& g) { return g.minHeight(); })
      .Doc("The least height the children need, from the last layout pass")
      .Property("preferredHeight", [](LayoutGroup& g) { return g.preferredHeight(); })
      .Doc("The height the children would like, from the last layout pass")
      .Property("flexibleHeight", [](LayoutGroup& g) { return g.flexibleHeight(); })
      .Doc("The children's flexible height, from the last layout pass")
      .Method("SetLayoutDirty", &LayoutGroup::SetLayoutDirty)
      .Doc("Queues this group's layout for the next layout pass")
      .Method("CalculateLayoutInputHorizontal", &LayoutGroup::CalculateLayoutInputHorizontal)
      .Doc("Gathers the children and works out the widths they need, now")
      .Method("CalculateLayoutInputVertical", &LayoutGroup::CalculateLayoutInputVertical)
      .Doc("Works out the heights the children need, now")
      .Method("SetLayoutHorizontal", &LayoutGroup::SetLayoutHorizontal)
      .Doc("Places and sizes the children along the width, now")
      .Method("SetLayoutVertical", &LayoutGroup::SetLayoutVertical)
      .Doc("Places and sizes the children along the height, now");
}

}  // namespace engine
