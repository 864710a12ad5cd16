// Mask: clips the maskable graphics below it to its own RectTransform's screen bounds and,
// when its graphic has a texture (an image's sprite), to that texture's alpha shape too
// (alpha above one half, drawn through the target's stencil); showMaskGraphic decides
// whether the mask's own graphic is drawn.
#pragma once

#include "engine/math/Math.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class Graphic;

class Mask final : public UIBehaviour {
  GS_OBJECT(Mask, UIBehaviour)

 public:
  bool showMaskGraphic() const { return showMaskGraphic_; }
  void SetShowMaskGraphic(bool v);
  // Enabled, active and with a graphic on the object (as the usual toolkits require).
  bool MaskEnabled() const;
  Graphic* graphic() const;
  // The clip in screen pixels, bottom-left origin.
  Rect ScreenRect() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void NotifyGraphics();
  bool showMaskGraphic_ = true;
};

}  // namespace engine
