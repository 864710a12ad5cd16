// IImage: the image widget the UI layouts carry: a resource path for the scripts and the
// same optional rectangular-mask clipping as IText.
#pragma once

#include <string>

#include "engine/object/Handle.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"

class IImage : public engine::Image {
  GS_OBJECT(IImage, engine::Image)

 public:
  std::string textPath;
  bool m_textMask = false;

  engine::RectMask2D* parentMask() const { return m_ParentMask.Get(); }
  void RecalculateClipping() override;

 protected:
  void OnDestroy() override;

  engine::Handle<engine::RectMask2D> m_ParentMask;
};
