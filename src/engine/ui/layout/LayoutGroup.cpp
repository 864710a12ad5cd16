#include "engine/ui/layout/LayoutGroup.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace engine {

LayoutGroup::LayoutGroup() : padding_(std::make_shared<RectOffset>()) {}

void LayoutGroup::SetPadding(std::shared_ptr<RectOffset> p) {
  // Kept as a copy: two groups (a copy made by Instantiate) never share one offset.
  RectOffset v = p ? *p : RectOffset{};
  if (v == *padding_) return;
  padding_ = std::make_shared<RectOffset>(v);
  SetLayoutDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor a) { SetProperty(childAlignment_, a); }

void LayoutGroup::SetLayoutDirty() {
  if (RectTransform* rt = rectTransform(); rt && IsActive()) UISystem::MarkLayoutForRebuild(rt);
}

void LayoutGroup::OnEnable() { SetLayoutDirty(); }

void LayoutGroup::OnDisable() {
  // The group's own entry is gone now; the parent (a group or fitter above) still has to
  // hear that this object's sizes changed.
  if (RectTransform* rt = rectTransform())
    if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) UISystem::MarkLayoutForRebuild(p);
}

void LayoutGroup::OnRectTransformDimensionsChange() {
  if (!UISystem::IsRebuildingLayout()) SetLayoutDirty();
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
  rectChildren_.clear();
  RectTransform* rt = rectTransform();
  if (!rt) return;
  for (int i = 0; i < rt->childCount(); ++i) {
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
  return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float required =
      requiredSpaceWithoutPadding + (axis == 0 ? padding_->horizontal() : padding_->vertical());
  RectTransform* rt = rectTransform();
  const float available = rt ? (axis == 0 ? rt->rect().width : rt->rect().height) : 0;
  const float surplus = available - required;
  return (axis == 0 ? padding_->left : padding_->top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size,
                                    float scaleFactor) const {
  if (!child) return;
  if (size < 0) size = axis == 0 ? child->sizeDelta().x : child->sizeDelta().y;
  // Anchored to the left or top edge; the pivot decides where within the size the position
  // lands, and the scale how much room the child takes.
  Vector2 amin = child->anchorMin(), amax = child->anchorMax();
  if (axis == 0) {
    amin.x = amax.x = 0;
  } else {
    amin.y = amax.y = 1;
  }
  child->SetAnchorMin(amin);
  child->SetAnchorMax(amax);
  Vector2 sd = child->sizeDelta();
  (axis == 0 ? sd.x : sd.y) = size;
  child->SetSizeDelta(sd);
  Vector2 ap = child->anchoredPosition();
  const Vector2 pivot = child->pivot();
  if (axis == 0) {
    ap.x = pos + size * pivot.x * scaleFactor;
  } else {
    ap.y = -pos - size * (1 - pivot.y) * scaleFactor;
  }
  child->SetAnchoredPosition(ap);
}

GS_REGISTRATION {
  using reflect::Access;
  using reflect::kScript;
  using reflect::kSerialized;
  reflect::ClassBuilder<RectOffset>("RectOffset")
      .Constructor<>()
      .Constructor<int, int, int, int>()
      .Field("left", &RectOffset::left)
      .Field("right", &RectOffset::right)
      .Field("top", &RectOffset::top)
      .Field("bottom", &RectOffset::bottom)
      .Property("horizontal", [](RectOffset& r) { return r.horizontal(); })
      .Property("vertical", [](RectOffset& r) { return r.vertical(); });
  reflect::ClassBuilder<LayoutGroup>("LayoutGroup")
      .Base<UIBehaviour>()
      .Property("padding", &LayoutGroup::padding, &LayoutGroup::SetPadding, Access::ReadWrite,
                kScript | kSerialized)
      .Property("childAlignment", &LayoutGroup::childAlignment, &LayoutGroup::SetChildAlignment,
                Access::ReadWrite, kScript | kSerialized)
      .Property("minWidth", [](LayoutGroup& g) { return g.minWidth(); })
      .Property("preferredWidth", [](LayoutGroup& g) { return g.preferredWidth(); })
      .Property("flexibleWidth", [](LayoutGroup& g) { return g.flexibleWidth(); })
      .Property("minHeight", [](LayoutGroup& g) { return g.minHeight(); })
      .Property("preferredHeight", [](LayoutGroup& g) { return g.preferredHeight(); })
      .Property("flexibleHeight", [](LayoutGroup& g) { return g.flexibleHeight(); })
      .Method("SetLayoutDirty", &LayoutGroup::SetLayoutDirty)
      .Method("CalculateLayoutInputHorizontal", &LayoutGroup::CalculateLayoutInputHorizontal)
      .Method("CalculateLayoutInputVertical", &LayoutGroup::CalculateLayoutInputVertical)
      .Method("SetLayoutHorizontal", &LayoutGroup::SetLayoutHorizontal)
      .Method("SetLayoutVertical", &LayoutGroup::SetLayoutVertical);
}

}  // namespace engine
