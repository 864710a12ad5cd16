#include "shell/ui/layout/UIBorder.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"

GS_REGISTRATION {
  using engine::RectTransform;
  using engine::reflect::Access;
  using engine::reflect::kSerialized;
  engine::reflect::ClassBuilder<UIBorder>("UIBorder")
      .Base<engine::Component>()
      .Hidden()
      .Property(
          "m_RectTransform", [](UIBorder& b) { return b.m_RectTransform.Get(); },
          [](UIBorder& b, RectTransform* t) { b.m_RectTransform = t; }, Access::None, kSerialized)
      .Property(
          "m_Child", [](UIBorder& b) { return b.m_Child.Get(); },
          [](UIBorder& b, RectTransform* t) { b.m_Child = t; }, Access::None, kSerialized)
      .Field("m_Height", &UIBorder::m_Height, Access::None, kSerialized)
      .Field("m_ChildHeight", &UIBorder::m_ChildHeight, Access::None, kSerialized)
      .Field("m_Spacing", &UIBorder::m_Spacing, Access::None, kSerialized)
      .Field("m_DoTime", &UIBorder::m_DoTime, Access::None, kSerialized);
}
