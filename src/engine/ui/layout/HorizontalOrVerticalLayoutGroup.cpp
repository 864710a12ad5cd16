#include "engine/ui/layout/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace engine {

namespace {
float AxisOf(Vector3 v, int axis) { return axis == 0 ? v.x : v.y; }
float AxisOf(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, float* min,
                                                    float* preferred, float* flexible) const {
  if (!control_[axis]) {
    *min = AxisOf(child->sizeDelta(), axis);
    *preferred = *min;
    *flexible = 0;
  } else {
    *min = LayoutUtility::GetMinSize(child, axis);
    *preferred = LayoutUtility::GetPreferredSize(child, axis);
    *flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  if (forceExpand_[axis]) *flexible = std::max(*flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  const float combinedPadding = axis == 0 ? padding()->horizontal() : padding()->vertical();
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  for (RectTransform* child : rectChildren_) {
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
  if (!alongOtherAxis && !rectChildren_.empty()) {
    totalMin -= spacing_;
    totalPreferred -= spacing_;
  }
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
    for (RectTransform* child : rectChildren_) {
      float min, preferred, flexible;
      GetChildSizes(child, axis, &min, &preferred, &flexible);
      const float s = scale_[axis] ? AxisOf(child->localScale, axis) : 1.0f;
      const float required =
          std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
      const float start = GetStartOffset(axis, required * s);
      if (control_[axis]) {
        SetChildAlongAxis(child, axis, start, required, s);
      } else {
        const float offsetInCell = (required - AxisOf(child->sizeDelta(), axis)) * alignment;
        SetChildAlongAxis(child, axis, start + offsetInCell, -1, s);
      }
    }
    return;
  }
  float pos = axis == 0 ? padding()->left : padding()->top;
  float flexibleMultiplier = 0;
  const float surplus = size - GetTotalPreferredSize(axis);
  if (surplus > 0) {
    if (GetTotalFlexibleSize(axis) == 0) {
      pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - combinedPadding);
    } else if (GetTotalFlexibleSize(axis) > 0) {
      flexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
    }
  }
  float minMaxLerp = 0;
  if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
    minMaxLerp = std::clamp(
        (size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)),
        0.0f, 1.0f);
  for (RectTransform* child : rectChildren_) {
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
    pos += childSize * s + spacing_;
  }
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
