/*
 * Resizes a rectangle to fit its own content, each axis by its own mode. Changing a mode, enabling
 * the component or a change of dimensions marks the rectangle for a layout rebuild; the sizing
 * itself happens in the SetLayoutHorizontal and SetLayoutVertical overrides, which share one
 * routine. Index 0 is the width and 1 the height throughout.
 */
#include "engine/ui/layout/ContentSizeFitter.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace engine {

void ContentSizeFitter::SetHorizontalFit(FitMode m) {
  if (m == fit_[0]) return;
  fit_[0] = m;
  SetLayoutDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode m) {
  if (m == fit_[1]) return;
  fit_[1] = m;
  SetLayoutDirty();
}

void ContentSizeFitter::SetLayoutDirty() {
  // Changes made while inactive mark nothing; OnEnable calls this again, so they are picked up
  // then.
  if (RectTransform* rt = rectTransform(); rt && IsActive()) UISystem::MarkLayoutForRebuild(rt);
}

void ContentSizeFitter::OnDisable() {
  // Marks the parent, whose layout may depend on this size, without passing the IsActive() test in
  // SetLayoutDirty. A root, or a parent without a RectTransform, fails the cast and nothing is
  // marked. The fitted size is not undone.
  if (RectTransform* rt = rectTransform())
    if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) UISystem::MarkLayoutForRebuild(p);
}

void ContentSizeFitter::OnRectTransformDimensionsChange() {
  // Fitting changes the dimensions itself, so without this test a rebuild could keep requesting
  // another one.
  if (!UISystem::IsRebuildingLayout()) SetLayoutDirty();
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
  RectTransform* rt = rectTransform();
  if (!rt || fit_[axis] == FitMode::Unconstrained) return;
  // Unconstrained has already returned, so the other branch can only be PreferredSize. With a
  // minimum of 40 and a preferred size of 120, MinSize gives 40 and PreferredSize 120.
  const float size = fit_[axis] == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis)
                                                    : LayoutUtility::GetPreferredSize(rt, axis);
  rt->SetSizeWithCurrentAnchors(
      axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

GS_REGISTRATION {
  using F = ContentSizeFitter;
  reflect::ClassBuilder<F::FitMode>("FitMode")
      .Outer<F>()
      .Doc("What size a content size fitter gives its rectangle along one axis")
      .Enum("Unconstrained", F::FitMode::Unconstrained)
      .Enum("MinSize", F::FitMode::MinSize)
      .Enum("PreferredSize", F::FitMode::PreferredSize);
  reflect::ClassBuilder<F>("ContentSizeFitter")
      .Doc("Sizes its own rectangle to the min or preferred size of the layout elements on it")
      .Property("horizontalFit", &F::horizontalFit, &F::SetHorizontalFit)
      .Serialized()
      .Doc("The size it gives the width (Unconstrained leaves the width alone)")
      .Property("verticalFit", &F::verticalFit, &F::SetVerticalFit)
      .Serialized()
      .Doc("The size it gives the height (Unconstrained leaves the height alone)")
      .Method("SetLayoutHorizontal", &F::SetLayoutHorizontal)
      .Doc("Fits the width now")
      .Method("SetLayoutVertical", &F::SetLayoutVertical)
      .Doc("Fits the height now");
}

}  // namespace engine
