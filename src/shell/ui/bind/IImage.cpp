/*
 * Picks the clipping path by m_textMask: the base image's own, or the shared mask helper working
 * with m_ParentMask. Destruction takes the widget off that mask.
 */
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
  // Done before the base teardown, so the mask does not go on holding a widget that is gone.
  if (engine::RectMask2D* m = m_ParentMask.Get()) m->RemoveClippable(this);
  m_ParentMask = nullptr;
  engine::Image::OnDestroy();
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<IImage>("IImage")
      .Doc("The layouts' image widget: a resource path for the scripts and mask clipping")
      .Field("textPath", &IImage::textPath)
      .Doc("The resource path the scripts load the picture from")
      .Field("m_textMask", &IImage::m_textMask)
      .NotScripted()
      .Doc("Clip by the nearest rectangular mask instead of the default clipping");
}
