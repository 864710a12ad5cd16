/*
 * Registers the component's two rectangle references and four numbers with reflection, and defines
 * no behaviour of its own. The references go through lambdas that turn a handle into a raw pointer
 * and back, while the numbers bind directly as fields.
 */
#include "shell/ui/layout/UIBorder.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"

// Existing layouts depend on these entries to load unchanged, so removing or renaming one puts
// that at risk.
GS_REGISTRATION {
  using engine::RectTransform;
  engine::reflect::ClassBuilder<UIBorder>("UIBorder")
      .Hidden()
      .Doc("An authoring aid that fills its height with copies of its first child")
      .Property(
          "m_RectTransform", [](UIBorder& b) { return b.m_RectTransform.Get(); },
          [](UIBorder& b, RectTransform* t) { b.m_RectTransform = t; })
      .Serialized()
      .NotScripted()
      .Doc("The strip's own rectangle")
      .Property(
          "m_Child", [](UIBorder& b) { return b.m_Child.Get(); },
          [](UIBorder& b, RectTransform* t) { b.m_Child = t; })
      .Serialized()
      .NotScripted()
      .Doc("The tile template that is copied")
      .Field("m_Height", &UIBorder::m_Height)
      .NotScripted()
      .Doc("Last seen height of its rectangle")
      .Field("m_ChildHeight", &UIBorder::m_ChildHeight)
      .NotScripted()
      .Doc("Height of the tile template")
      .Field("m_Spacing", &UIBorder::m_Spacing)
      .NotScripted()
      .Doc("Spacing of the vertical layout group on the same object")
      .Field("m_DoTime", &UIBorder::m_DoTime)
      .NotScripted()
      .Doc("When to rebuild after a height change, in seconds of editor time");
}
