/*
 * Measures the children along each axis and then places them, redoing only the newly appended ones
 * when nothing else changed. A pass gathers, then measures and places the width, then the height.
 * PlanPass decides how many leading children are kept; measuring then resumes from the stored sums
 * and placing from the stored end position. If the kept children's places would come out
 * different, KeepPlaces drops the plan and the rest of the pass covers the whole list. Once the
 * height is placed, FinishAxis records where the children sit, for the next plan to compare
 * against.
 */
#include "engine/ui/layout/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace engine {

namespace {
float AxisOf(Vector3 v, int axis) { return axis == 0 ? v.x : v.y; }
float AxisOf(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

HorizontalOrVerticalLayoutGroup::Settings HorizontalOrVerticalLayoutGroup::CurrentSettings() const {
  Settings s;
  // Copied by value, so an edit made in place on the shared offset also shows up as a difference
  // in the next plan.
  s.padding = *padding();
  s.alignment = childAlignment();
  s.spacing = spacing_;
  for (int a = 0; a < 2; ++a) {
    s.forceExpand[a] = forceExpand_[a];
    s.control[a] = control_[a];
    s.scale[a] = scale_[a];
  }
  return s;
}

// Plans the pass itself when asked before the gather. The count can still drop to 0 later in the
// pass, once KeepPlaces finds that the places changed.
int HorizontalOrVerticalLayoutGroup::UnchangedChildCount() {
  PlanPass();
  return keptChildren_;
}

void HorizontalOrVerticalLayoutGroup::PlanPass() {
  // Planning uses up wholeChanged_, lastPassPlaced_ and changedChildren_. A second run in the same
  // pass would find lastPassPlaced_ false and throw the plan away.
  if (UISystem::IsRebuildingLayout() && planPass_ == UISystem::LayoutPassNumber()) return;
  // Outside a pass (a script asking now) everything is computed again.
  planPass_ = UISystem::IsRebuildingLayout() ? UISystem::LayoutPassNumber() : 0;
  keptChildren_ = 0;
  keptLaidOut_ = 0;
  const Settings now = CurrentSettings();
  RectTransform* rt = rectTransform();
  const bool reusable =
      planPass_ != 0 && lastPassPlaced_ && !wholeChanged_ && rt && now == settings_;
  wholeChanged_ = false;
  // Stays false until the height has been placed, so a pass that stops halfway leaves nothing for
  // the next one to reuse.
  lastPassPlaced_ = false;
  settings_ = now;
  if (reusable) {
    const int n = std::min<int>(rt->childCount(), int(seen_.size()));
    // Indexes placed_, which has entries only for laid out children. If three were placed and the
    // second one differs, the loop stops with 1 here, not 3, and nothing is kept, not even the
    // first.
    size_t laidOut = 0;
    int i = 0;
    for (; i < n; ++i) {
      const Transform* t = rt->GetChild(i);
      const SeenChild& seen = seen_[i];
      // The id is compared besides the pointer because a new object can get the address of a
      // destroyed one. The stored pointer is only compared, never followed.
      if (t != seen.child || t->gameObject()->GetInstanceID() != seen.id ||
          t->gameObject()->activeSelf() != seen.active)
        break;
      if (!seen.laidOut) continue;
      auto* child = static_cast<const RectTransform*>(t);
      if (std::find(changedChildren_.begin(), changedChildren_.end(), child) !=
          changedChildren_.end())
        break;
      const PlacedChild& p = placed_[laidOut];
      // Catches a child that was moved, resized or rescaled without any report reaching the group.
      if (!(PlacedChild{child->anchorMin(), child->anchorMax(), child->pivot(), child->sizeDelta(),
                        child->anchoredPosition(), child->localScale} == p))
        break;
      ++laidOut;
    }
    // Kept only when every child laid out last time is among them: the rest are new ones
    // after them.
    if (laidOut == placed_.size()) {
      keptChildren_ = i;
      keptLaidOut_ = laidOut;
    }
  }
  // Cleared whether or not anything was kept; a report that arrives after this counts towards the
  // next pass.
  changedChildren_.clear();
}

void HorizontalOrVerticalLayoutGroup::GatherChildrenForPass() {
  PlanPass();
  // Cuts the list back to the kept children and scans only the transform children after them, so
  // the head of rectChildren_ is still last pass's.
  GatherChildren(keptChildren_, keptLaidOut_);
  RectTransform* rt = rectTransform();
  seen_.resize(size_t(keptChildren_));
  if (!rt) return;
  size_t next = keptLaidOut_;
  for (int i = keptChildren_; i < rt->childCount(); ++i) {
    const Transform* t = rt->GetChild(i);
    // rectChildren_ holds a subset of the transform children in the same order, so one index
    // moving forward is enough to tell which of them were laid out.
    const bool laidOut = next < rectChildren_.size() && rectChildren_[next] == t;
    if (laidOut) ++next;
    seen_.push_back({t, t->gameObject()->GetInstanceID(), t->gameObject()->activeSelf(), laidOut});
  }
  placedFrom_ = keptLaidOut_;
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, float* min,
                                                    float* preferred, float* flexible) const {
  // A child whose size the group does not control counts with the size it has now, as both min and
  // preferred.
  if (!control_[axis]) {
    *min = AxisOf(child->sizeDelta(), axis);
    *preferred = *min;
    *flexible = 0;
  } else {
    *min = LayoutUtility::GetMinSize(child, axis);
    *preferred = LayoutUtility::GetPreferredSize(child, axis);
    *flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // Raises a flexible size to 1 but leaves a larger one alone. It applies to uncontrolled children
  // too: they get a share of the room around them without being resized.
  if (forceExpand_[axis]) *flexible = std::max(*flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  const float combinedPadding = axis == 0 ? padding()->horizontal() : padding()->vertical();
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True when the axis runs across the children: the width of a vertical group (true ^ false) or
  // the height of a horizontal one (false ^ true).
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  // The kept children's share is the last pass's running sums; the new ones add to them in
  // the same order, so the totals come out exactly as a pass over all of them.
  ForgetKeptOutsideItsPass();
  const size_t from = keptLaidOut_;
  if (from > 0) {
    totalMin = sums_[axis].min;
    totalPreferred = sums_[axis].preferred;
    totalFlexible = sums_[axis].flexible;
  }
  for (size_t k = from; k < rectChildren_.size(); ++k) {
    RectTransform* child = rectChildren_[k];
    float min, preferred, flexible;
    GetChildSizes(child, axis, &min, &preferred, &flexible);
    const float s = scale_[axis] ? AxisOf(child->localScale, axis) : 1.0f;
    min *= s, preferred *= s, flexible *= s;
    if (alongOtherAxis) {
      totalMin = std::max(min + combinedPadding, totalMin);
      totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing_;
      totalPreferred += preferred + spacing_;
      totalFlexible += flexible;
    }
  }
  // Stored with the trailing spacing still in, so that a later child can simply be added. With
  // padding 10, spacing 5 and mins 20 and 30 this holds 70 and the group reports 65; an appended
  // min of 40 makes it 115, reported as 110.
  sums_[axis] = {totalMin, totalPreferred, totalFlexible};
  if (!alongOtherAxis && !rectChildren_.empty()) {
    totalMin -= spacing_;
    totalPreferred -= spacing_;
  }
  // Keeps preferred at or above min, so the divisor used for minMaxLerp when placing is never
  // negative.
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  const float size = axis == 0 ? rt->rect().width : rt->rect().height;
  const float alignment = GetAlignmentOnAxis(axis);
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  const float combinedPadding = axis == 0 ? padding()->horizontal() : padding()->vertical();
  if (alongOtherAxis) {
    const float innerSize = size - combinedPadding;
    const size_t from = KeepPlaces(axis, {size, 0, 0, 0});
    for (size_t k = from; k < rectChildren_.size(); ++k) {
      RectTransform* child = rectChildren_[k];
      float min, preferred, flexible;
      GetChildSizes(child, axis, &min, &preferred, &flexible);
      const float s = scale_[axis] ? AxisOf(child->localScale, axis) : 1.0f;
      // With size 200 and padding 20 the inner size is 180: a child preferring 120 gets 120, a
      // flexible one 180, and one with min 190 gets 190 and overflows. The inner max keeps the
      // upper bound from falling below min, which std::clamp requires.
      const float required =
          std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
      const float start = GetStartOffset(axis, required * s);
      if (control_[axis]) {
        SetChildAlongAxis(child, axis, start, required, s);
      } else {
        // The child keeps its size and is aligned within the room it was given: 100 wide in 180 at
        // alignment 0.5 moves it by 40. The -1 below tells SetChildAlongAxis to leave the size as
        // it is.
        const float offsetInCell = (required - AxisOf(child->sizeDelta(), axis)) * alignment;
        SetChildAlongAxis(child, axis, start + offsetInCell, -1, s);
      }
    }
    FinishAxis(axis);
    return;
  }
  float pos = axis == 0 ? padding()->left : padding()->top;
  float flexibleMultiplier = 0;
  const float surplus = size - GetTotalPreferredSize(axis);
  if (surplus > 0) {
    if (GetTotalFlexibleSize(axis) == 0) {
      // Nobody takes up the surplus, so the block is aligned as a whole. The padding comes off
      // here because GetStartOffset adds it again.
      pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - combinedPadding);
    } else if (GetTotalFlexibleSize(axis) > 0) {
      // Room per unit of flexible size: a surplus of 90 over a total of 3 gives 30, so a child
      // with flexible 2 grows by 60.
      flexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
    }
  }
  float minMaxLerp = 0;
  // Guards the division when the two totals are equal. Otherwise totals of 100 and 200 in a size
  // of 150 give 0.5, and a child between 40 and 80 gets 60.
  if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
    minMaxLerp = std::clamp(
        (size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)),
        0.0f, 1.0f);
  // Along the main axis the group's own size counts only through these three: a list
  // growing in its fitter keeps its children's places.
  const size_t from = KeepPlaces(axis, {0, pos, flexibleMultiplier, minMaxLerp});
  // The stored end lies past the last kept child and its spacing, which is where the first
  // appended child goes.
  if (from > 0) pos = endPos_[axis];
  for (size_t k = from; k < rectChildren_.size(); ++k) {
    RectTransform* child = rectChildren_[k];
    float min, preferred, flexible;
    GetChildSizes(child, axis, &min, &preferred, &flexible);
    const float s = scale_[axis] ? AxisOf(child->localScale, axis) : 1.0f;
    float childSize = min + (preferred - min) * minMaxLerp;
    childSize += flexible * flexibleMultiplier;
    if (control_[axis]) {
      SetChildAlongAxis(child, axis, pos, childSize, s);
    } else {
      const float offsetInCell = (childSize - AxisOf(child->sizeDelta(), axis)) * alignment;
      SetChildAlongAxis(child, axis, pos + offsetInCell, -1, s);
    }
    // The child is given its unscaled size but takes up the scaled one: 100 at scale 0.5 with
    // spacing 10 moves pos on by 60.
    pos += childSize * s + spacing_;
  }
  endPos_[axis] = pos;
  FinishAxis(axis);
}

void HorizontalOrVerticalLayoutGroup::ForgetKeptOutsideItsPass() {
  // A plan holds only for the pass that made it.
  if (UISystem::IsRebuildingLayout() && planPass_ == UISystem::LayoutPassNumber()) return;
  // Called by a script between passes: all of it now, and all of it in the next pass.
  keptChildren_ = 0;
  keptLaidOut_ = 0;
  wholeChanged_ = true;
}

size_t HorizontalOrVerticalLayoutGroup::KeepPlaces(int axis, AxisPlacement now) {
  ForgetKeptOutsideItsPass();
  const bool same = now == placement_[axis];
  // Stored even when the places differ, so the next pass compares against what this one really
  // used.
  placement_[axis] = now;
  if (keptLaidOut_ > 0 && same) return keptLaidOut_;
  // The kept children move or resize: what lies inside them is placed again, and after the
  // width their heights (a text's, say) may follow, so the rest of the pass goes over every
  // child.
  keptChildren_ = 0;
  keptLaidOut_ = 0;
  // Makes FinishAxis record every child again, since the kept ones are about to move.
  placedFrom_ = 0;
  return 0;
}

void HorizontalOrVerticalLayoutGroup::FinishAxis(int axis) {
  // The height is placed last; before that the children's positions are only half done.
  if (axis != 1) return;
  // Where the children now sit, for the next pass to check nothing moved them.
  placed_.resize(rectChildren_.size());
  // ForgetKeptOutsideItsPass resets keptLaidOut_ but not placedFrom_, so the smaller of the two is
  // the first child whose record may be stale.
  for (size_t k = std::min(placedFrom_, keptLaidOut_); k < rectChildren_.size(); ++k) {
    const RectTransform* c = rectChildren_[k];
    placed_[k] = {c->anchorMin(), c->anchorMax(),        c->pivot(),
                  c->sizeDelta(), c->anchoredPosition(), c->localScale};
  }
  // A layout run outside a pass has planPass_ 0 and is not reused.
  lastPassPlaced_ = planPass_ != 0;
}

GS_REGISTRATION {
  using G = HorizontalOrVerticalLayoutGroup;
  reflect::ClassBuilder<G>("HorizontalOrVerticalLayoutGroup")
      .Doc("Lays children one after another along an axis, sized by the room there is")
      .Property("spacing", &G::spacing, &G::SetSpacing)
      .Serialized()
      .Doc("The gap between neighbouring children, in canvas units")
      .Property("childForceExpandWidth", &G::childForceExpandWidth, &G::SetChildForceExpandWidth)
      .Serialized()
      .Doc("Children count as flexible in width (at least 1) to fill the room left over")
      .Property("childForceExpandHeight", &G::childForceExpandHeight, &G::SetChildForceExpandHeight)
      .Serialized()
      .Doc("Children count as flexible in height (at least 1) to fill the room left over")
      .Property("childControlWidth", &G::childControlWidth, &G::SetChildControlWidth)
      .Serialized()
      .Doc("The group sets its children's widths; otherwise only places them")
      .Property("childControlHeight", &G::childControlHeight, &G::SetChildControlHeight)
      .Serialized()
      .Doc("The group sets its children's heights; otherwise only places them")
      .Property("childScaleWidth", &G::childScaleWidth, &G::SetChildScaleWidth)
      .Serialized()
      .Doc("Children's widths are taken times their x scale")
      .Property("childScaleHeight", &G::childScaleHeight, &G::SetChildScaleHeight)
      .Serialized()
      .Doc("Children's heights are taken times their y scale");
}

}  // namespace engine
