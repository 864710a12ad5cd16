/*
 * Tells graphics when the clipping above them changes and reports the mask's rectangle and state.
 * Enabling and disabling share NotifyGraphics, which makes the graphics at and below the mask's
 * object recalculate their masking.
 */
#include "engine/ui/Mask.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

void Mask::SetShowMaskGraphic(bool v) {
  if (v == showMaskGraphic_) return;
  showMaskGraphic_ = v;
  // Only the material is marked, as showing or hiding the mask's graphic leaves its geometry
  // alone.
  if (Graphic* g = graphic()) g->SetMaterialDirty();
}

Graphic* Mask::graphic() const { return GetComponent<Graphic>(); }

// The graphic is looked up on each call, so adding or removing one changes the answer without any
// notification here.
bool Mask::MaskEnabled() const { return IsActive() && graphic() != nullptr; }

Rect Mask::ScreenRect() const {
  RectTransform* rt = rectTransform();
  return rt ? rt->WorldRect() : Rect{};
}

void Mask::NotifyGraphics() {
  UISystem::NoteVisualChange();
  if (!gameObject()) return;
  // Handles are gathered first, so a graphic destroyed while others recalculate is skipped.
  std::vector<Handle<Graphic>> gs;
  for (Component* c : gameObject()->GetComponentsInChildren(reflect::TypeOf<Graphic>(), false))
    gs.emplace_back(static_cast<Graphic*>(c));
  for (auto& h : gs)
    if (Graphic* g = h.Get()) g->RecalculateMasking();
}

void Mask::OnEnable() { NotifyGraphics(); }
void Mask::OnDisable() { NotifyGraphics(); }

GS_REGISTRATION {
  reflect::ClassBuilder<Mask>("Mask")
      .Doc("Clips the maskable graphics below it to its rectangle and its sprite's alpha shape")
      .Property("showMaskGraphic", &Mask::showMaskGraphic, &Mask::SetShowMaskGraphic)
      .Serialized()
      .Doc("Whether the mask's own graphic is drawn")
      .Property("graphic", &Mask::graphic)
      .Doc("The graphic on the mask's object, or nil")
      .Method("MaskEnabled", &Mask::MaskEnabled)
      .Doc("Whether the mask clips: enabled, active and with a graphic on its object");
}

}  // namespace engine
