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
  if (!rt || !gameObject()->activeInHierarchy()) return;
  if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) UISystem::MarkLayoutForRebuild(p);
  UISystem::MarkLayoutForRebuild(rt);
}

GS_REGISTRATION {
  using reflect::Access;
  using reflect::kScript;
  using reflect::kSerialized;
  using E = LayoutElement;
  const uint32_t rw = kScript | kSerialized;
  reflect::ClassBuilder<E>("LayoutElement")
      .Base<UIBehaviour>()
      .Property("ignoreLayout", &E::ignoreLayout, &E::SetIgnoreLayout, Access::ReadWrite, rw)
      .Property("minWidth", &E::minWidth, &E::SetMinWidth, Access::ReadWrite, rw)
      .Property("minHeight", &E::minHeight, &E::SetMinHeight, Access::ReadWrite, rw)
      .Property("preferredWidth", &E::preferredWidth, &E::SetPreferredWidth, Access::ReadWrite, rw)
      .Property("preferredHeight", &E::preferredHeight, &E::SetPreferredHeight, Access::ReadWrite,
                rw)
      .Property("flexibleWidth", &E::flexibleWidth, &E::SetFlexibleWidth, Access::ReadWrite, rw)
      .Property("flexibleHeight", &E::flexibleHeight, &E::SetFlexibleHeight, Access::ReadWrite, rw)
      .Property("layoutPriority", &E::layoutPriority, &E::SetLayoutPriority, Access::ReadWrite, rw);
}

}  // namespace engine
