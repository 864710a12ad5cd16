/*
 * Marks the layouts that depend on an object's overridden sizes for a rebuild, and registers those
 * sizes as serialized properties. The setters in the header reach SetDirty only when a value
 * really changes, while enabling and disabling call it directly. Nothing is measured here; the
 * marks are handed to UISystem.
 */
#include "engine/ui/layout/LayoutElement.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

void LayoutElement::SetDirty() {
  // What changed is this object's size as its parent sees it.
  RectTransform* rt = rectTransform();
  // An inactive object marks nothing. Values set meanwhile are not lost, since OnEnable calls
  // SetDirty again.
  if (!rt || !gameObject()->activeInHierarchy()) return;
  // The cast gives null both for a missing parent and for one with a plain Transform.
  if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) UISystem::MarkLayoutForRebuild(p);
  // Marked even when there is no such parent.
  UISystem::MarkLayoutForRebuild(rt);
}

// Each property is bound to its setter, so a write through it takes the same compare-and-mark path
// as one from code.
GS_REGISTRATION {
  using E = LayoutElement;
  reflect::ClassBuilder<E>("LayoutElement")
      .Doc("Overrides the sizes its object reports to its layout parent (below 0: not set)")
      .Property("ignoreLayout", &E::ignoreLayout, &E::SetIgnoreLayout)
      .Serialized()
      .Doc("Takes the object out of its parent's layout altogether")
      .Property("minWidth", &E::minWidth, &E::SetMinWidth)
      .Serialized()
      .Doc("The width the layout gives the object at least (below 0: not set)")
      .Property("minHeight", &E::minHeight, &E::SetMinHeight)
      .Serialized()
      .Doc("The height the layout gives the object at least (below 0: not set)")
      .Property("preferredWidth", &E::preferredWidth, &E::SetPreferredWidth)
      .Serialized()
      .Doc("The width the object gets when there is room (below 0: not set)")
      .Property("preferredHeight", &E::preferredHeight, &E::SetPreferredHeight)
      .Serialized()
      .Doc("The height the object gets when there is room (below 0: not set)")
      .Property("flexibleWidth", &E::flexibleWidth, &E::SetFlexibleWidth)
      .Serialized()
      .Doc("The object's share of the width left over (below 0: not set)")
      .Property("flexibleHeight", &E::flexibleHeight, &E::SetFlexibleHeight)
      .Serialized()
      .Doc("The object's share of the height left over (below 0: not set)")
      .Property("layoutPriority", &E::layoutPriority, &E::SetLayoutPriority)
      .Serialized()
      .Doc("Among the layout elements on the object, the highest priority setting a size wins");
}

}  // namespace engine
