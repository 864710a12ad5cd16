#include "engine/ui/widgets/Selectable.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

namespace {

std::vector<Selectable*>& All() {
  static std::vector<Selectable*> all;
  return all;
}

Color Scale(Color c, float m) {
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {clamp(c.r * m), clamp(c.g * m), clamp(c.b * m), clamp(c.a * m)};
}

Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace

void Selectable::SetInteractable(bool v) {
  if (interactable_ == v) return;
  interactable_ = v;
  if (!awake_) return;
  if (!v) {
    EventSystem* es = EventSystem::current();
    if (es && es->currentSelectedGameObject() == gameObject()) es->SetSelectedGameObject(nullptr);
  }
  EvaluateAndTransitionToSelectionState();
}

bool Selectable::IsInteractable() const {
  return interactable_ && gameObject() && CanvasGroup::Resolve(gameObject()).interactable;
}

void Selectable::SetTargetGraphic(Graphic* g) {
  if (targetGraphic_.Get() == g) return;
  Graphic* old = targetGraphic_.Get();
  if (old) ApplyTintTo(old, Color{1, 1, 1, 1});
  targetGraphic_ = g;
  if (awake_ && IsActive()) DoStateTransition(currentSelectionState(), true);
}

void Selectable::SetTransition(Transition t) {
  if (transition_ == t) return;
  transition_ = t;
  if (awake_ && IsActive()) DoStateTransition(currentSelectionState(), true);
}

void Selectable::SetColors(const ColorBlock& c) {
  if (colors_ == c) return;
  colors_ = c;
  if (awake_ && IsActive()) DoStateTransition(currentSelectionState(), true);
}

Selectable::SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (isPointerDown_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (isPointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::Select() {
  EventSystem* es = EventSystem::current();
  if (!es || es->alreadySelecting()) return;
  es->SetSelectedGameObject(gameObject());
}

void Selectable::Awake() {
  awake_ = true;
  if (!targetGraphic_.Get()) targetGraphic_ = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  All().push_back(this);
  EventSystem* es = EventSystem::current();
  hasSelection_ = es && es->currentSelectedGameObject() == gameObject();
  DoStateTransition(currentSelectionState(), true);
}

void Selectable::OnDisable() {
  std::erase(All(), this);
  isPointerInside_ = isPointerDown_ = hasSelection_ = false;
  DoStateTransition(SelectionState::Normal, true);
}

void Selectable::OnCanvasGroupChanged() {
  if (IsActive()) EvaluateAndTransitionToSelectionState();
}

void Selectable::Update() {
  if (!fading_) return;
  float t = fadeLength_ > 0 ? float((Time::unscaledTime() - fadeStart_) / fadeLength_) : 1;
  if (t >= 1) {
    t = 1;
    fading_ = false;
  }
  ApplyTint(Lerp(fadeFrom_, fadeTo_, t));
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
  if (transition_ != Transition::ColorTint) {
    fading_ = false;
    ApplyTint(Color{1, 1, 1, 1});
    return;
  }
  Color c;
  switch (state) {
    case SelectionState::Normal: c = colors_.normalColor; break;
    case SelectionState::Highlighted: c = colors_.highlightedColor; break;
    case SelectionState::Pressed: c = colors_.pressedColor; break;
    case SelectionState::Selected: c = colors_.selectedColor; break;
    case SelectionState::Disabled: c = colors_.disabledColor; break;
  }
  c = Scale(c, colors_.colorMultiplier);
  if (instant || colors_.fadeDuration <= 0) {
    fading_ = false;
    ApplyTint(c);
    return;
  }
  fadeFrom_ = tint_;
  fadeTo_ = c;
  fadeStart_ = Time::unscaledTime();
  fadeLength_ = colors_.fadeDuration;
  fading_ = true;
}

void Selectable::EvaluateAndTransitionToSelectionState() {
  if (!IsActive()) return;
  DoStateTransition(currentSelectionState(), false);
}

void Selectable::ApplyTint(Color c) {
  tint_ = c;
  if (Graphic* g = targetGraphic_.Get()) ApplyTintTo(g, c);
}

// The tint goes on the renderer, multiplying the graphic's own colour, which scripts own.
void Selectable::ApplyTintTo(Graphic* g, Color c) { g->canvasRenderer().SetColor(c); }

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  if (IsInteractable()) {
    EventSystem* es = EventSystem::current();
    if (es && !es->alreadySelecting()) es->SetSelectedGameObject(gameObject(), e);
  }
  isPointerDown_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  isPointerDown_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  isPointerInside_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
  isPointerInside_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(BaseEventData&) {
  hasSelection_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
  hasSelection_ = false;
  EvaluateAndTransitionToSelectionState();
}

GS_REGISTRATION {
  using reflect::Access;
  using reflect::ClassBuilder;
  using reflect::kScript;
  using reflect::kSerialized;
  ClassBuilder<Selectable::Transition>("Transition")
      .Outer<Selectable>()
      .Enum("None", Selectable::Transition::None)
      .Enum("ColorTint", Selectable::Transition::ColorTint);
  auto colorProp = [](ClassBuilder<Selectable>& b, const char* name, Color ColorBlock::*m) {
    b.Property(
        name, [m](Selectable& s) { return s.colors().*m; },
        [m](Selectable& s, Color c) {
          ColorBlock cb = s.colors();
          cb.*m = c;
          s.SetColors(cb);
        },
        Access::ReadWrite, kScript | kSerialized);
  };
  ClassBuilder<Selectable> b("Selectable");
  b.Base<UIBehaviour>()
      .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable,
                Access::ReadWrite, kScript | kSerialized)
      .Property("targetGraphic", &Selectable::targetGraphic, &Selectable::SetTargetGraphic,
                Access::ReadWrite, kScript | kSerialized)
      .Property("transition", &Selectable::transition, &Selectable::SetTransition,
                Access::ReadWrite, kScript | kSerialized);
  colorProp(b, "normalColor", &ColorBlock::normalColor);
  colorProp(b, "highlightedColor", &ColorBlock::highlightedColor);
  colorProp(b, "pressedColor", &ColorBlock::pressedColor);
  colorProp(b, "selectedColor", &ColorBlock::selectedColor);
  colorProp(b, "disabledColor", &ColorBlock::disabledColor);
  b.Property(
       "colorMultiplier", [](Selectable& s) { return s.colors().colorMultiplier; },
       [](Selectable& s, float v) {
         ColorBlock cb = s.colors();
         cb.colorMultiplier = v;
         s.SetColors(cb);
       },
       Access::ReadWrite, kScript | kSerialized)
      .Property(
          "fadeDuration", [](Selectable& s) { return s.colors().fadeDuration; },
          [](Selectable& s, float v) {
            ColorBlock cb = s.colors();
            cb.fadeDuration = v;
            s.SetColors(cb);
          },
          Access::ReadWrite, kScript | kSerialized)
      .Method("IsInteractable", &Selectable::IsInteractable)
      .Method("Select", &Selectable::Select);
}

}  // namespace engine
