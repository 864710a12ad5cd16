#include "shell/ui/bind/IImage.h"

#include "engine/reflect/Bind.h"
#include "shell/ui/bind/MaskClipping.h"

void IImage::RecalculateClipping() {
  if (!m_textMask) {
    engine::Image::RecalculateClipping();
    return;
  }
  RecalculateMaskClipping(*this, m_ParentMask, [this] { UpdateCull(false); });
}

void IImage::OnDestroy() {
  if (engine::RectMask2D* m = m_ParentMask.Get()) m->RemoveClippable(this);
  m_ParentMask = nullptr;
  engine::Image::OnDestroy();
}

GS_REGISTRATION {
  using engine::reflect::Access;
  using engine::reflect::kScript;
  using engine::reflect::kSerialized;
  engine::reflect::ClassBuilder<IImage>("IImage")
      .Base<engine::Image>()
      .Field("textPath", &IImage::textPath, Access::ReadWrite, kScript | kSerialized)
      .Field("m_textMask", &IImage::m_textMask, Access::None, kSerialized);
}
