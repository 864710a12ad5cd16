/*
 * Turns pointer, selection and interactability signals into a single tint on a target graphic. The
 * event handlers and the selection check in OnEnable keep three flags, from which
 * currentSelectionState derives the state when it is asked. DoStateTransition maps that state to a
 * colour and either applies it at once or starts a fade, which Update advances each frame. Setters
 * called before Awake only store their values, and OnEnable then shows the resulting state without
 * a fade.
 */
#include "engine/ui/widgets/Selectable.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

namespace {

// Holds raw pointers, so an entry is valid only because OnEnable adds it and OnDisable removes it.
// The list is created on first use and so does not depend on static initialization order.
std::vector<Selectable*>& All() {
  static std::vector<Selectable*> all;
  return all;
}

// Alpha is scaled and clamped like the other channels: the default disabled alpha of 128/255 with
// a multiplier of 2 comes out as 1, fully opaque.
Color Scale(Color c, float m) {
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {clamp(c.r * m), clamp(c.g * m), clamp(c.b * m), clamp(c.a * m)};
}

// Does not limit t itself; Update caps it at 1 before calling.
Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace

// Switching off gives up the selection first, so the event system does not keep pointing at a
// widget that refuses input. Only then is the new state worked out and faded to.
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

// The gameObject() test must come before Resolve, which is handed that object.
bool Selectable::IsInteractable() const {
  return interactable_ && gameObject() && CanvasGroup::Resolve(gameObject()).interactable;
}

// The tint sits on the old graphic's renderer and would stay there, so it is reset to white before
// the handle changes. The new graphic then gets the current state's colour at once. A null graphic
// is accepted; ApplyTint then only records the tint.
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

// The order of the tests is the priority. A selected widget under the pointer shows Pressed while
// held and Selected after release; Highlighted appears only when it is not selected. Disabled
// hides the flags without clearing them.
Selectable::SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (isPointerDown_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (isPointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

// A call made while the event system is already changing the selection is dropped, not queued.
void Selectable::Select() {
  EventSystem* es = EventSystem::current();
  if (!es || es->alreadySelecting()) return;
  es->SetSelectedGameObject(gameObject());
}

// A graphic assigned before Awake is kept; the lookup on the same object only fills an empty
// handle.
void Selectable::Awake() {
  awake_ = true;
  if (!targetGraphic_.Get()) targetGraphic_ = GetComponent<Graphic>();
}

// The selection may have changed while the widget was disabled, so it is read from the event
// system instead of trusting the old flag.
void Selectable::OnEnable() {
  All().push_back(this);
  EventSystem* es = EventSystem::current();
  hasSelection_ = es && es->currentSelectedGameObject() == gameObject();
  DoStateTransition(currentSelectionState(), true);
}

// Clears the flags so that a press or hover in progress is not shown again on the next enable.
// Normal is applied directly and instantly, which also ends a running fade, because the evaluating
// helper does nothing on an inactive widget.
void Selectable::OnDisable() {
  std::erase(All(), this);
  isPointerInside_ = isPointerDown_ = hasSelection_ = false;
  DoStateTransition(SelectionState::Normal, true);
}

void Selectable::OnCanvasGroupChanged() {
  if (IsActive()) EvaluateAndTransitionToSelectionState();
}

// Progress comes from elapsed unscaled time, not from added steps, so a slow frame does not
// lengthen the fade. With a start of 2.0 and a length of 0.1, time 2.05 gives t = 0.5. Capping t
// at 1 makes the last step land on the target colour.
void Selectable::Update() {
  if (!fading_) return;
  float t = fadeLength_ > 0 ? float((Time::unscaledTime() - fadeStart_) / fadeLength_) : 1;
  if (t >= 1) {
    t = 1;
    fading_ = false;
  }
  ApplyTint(Lerp(fadeFrom_, fadeTo_, t));
}

// With no tinting the graphic is set to white, which removes a tint left from before. Otherwise
// the state's colour is scaled by the multiplier, and a fade duration of zero or less acts like
// instant.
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
  // Starting from the tint now shown keeps an interrupted fade from jumping. If red is halfway
  // from 1 to 0.8 when the pointer is released, the next fade starts at 0.9.
  fadeFrom_ = tint_;
  fadeTo_ = c;
  fadeStart_ = Time::unscaledTime();
  fadeLength_ = colors_.fadeDuration;
  fading_ = true;
}

// Inactive widgets keep their updated flags but start no fade.
void Selectable::EvaluateAndTransitionToSelectionState() {
  if (!IsActive()) return;
  DoStateTransition(currentSelectionState(), false);
}

// The tint is recorded even without a graphic, since the next fade starts from it.
void Selectable::ApplyTint(Color c) {
  tint_ = c;
  if (Graphic* g = targetGraphic_.Get()) ApplyTintTo(g, c);
}

// The tint goes on the renderer, multiplying the graphic's own colour, which scripts own.
void Selectable::ApplyTintTo(Graphic* g, Color c) { g->canvasRenderer().SetColor(c); }

// The press is recorded even when the widget is not interactable: it still shows Disabled, but
// turns Pressed if interaction is allowed again before release. Selection is requested first, so
// the fade started last is the one toward Pressed.
void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  if (IsInteractable()) {
    EventSystem* es = EventSystem::current();
    if (es && !es->alreadySelecting()) es->SetSelectedGameObject(gameObject(), e);
  }
  isPointerDown_ = true;
  EvaluateAndTransitionToSelectionState();
}

// Interactability is not checked here, so a widget disabled during a press still drops its pressed
// flag.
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

// Properties write through the setters, so values loaded before Awake are only stored, while later
// writes update the tint at once.
GS_REGISTRATION {
  using reflect::ClassBuilder;
  ClassBuilder<Selectable::Transition>("Transition")
      .Outer<Selectable>()
      .Doc("How a selectable shows its state: not at all, or by tinting its target graphic")
      .Enum("None", Selectable::Transition::None)
      .Enum("ColorTint", Selectable::Transition::ColorTint);
  // Each colour of the block is its own property, so layouts and scripts set one at a time.
  auto colorProp = [](ClassBuilder<Selectable>& b, const char* name, Color ColorBlock::*m,
                      const char* doc) {
    // The member pointer is captured by value because the accessors are kept after colorProp
    // returns.
    b.Property(
         name, [m](Selectable& s) { return s.colors().*m; },
         [m](Selectable& s, Color c) {
           // Editing a copy lets SetColors compare it with the current block and skip the repaint
           // when nothing changed.
           ColorBlock cb = s.colors();
           cb.*m = c;
           s.SetColors(cb);
         })
        .Serialized()
        .Doc(doc);
  };
  ClassBuilder<Selectable> b("Selectable");
  b.Doc("The base of the interactive widgets: follows pointer, selection and interactability")
      .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
      .ReachesScripts()
      .Serialized()
      .Doc("The widget's own interactable flag (CanvasGroups above may still refuse)")
      .Property("targetGraphic", &Selectable::targetGraphic, &Selectable::SetTargetGraphic)
      .Serialized()
      .Doc("The graphic tinted by the state (defaults to a graphic on the same object)")
      .Property("transition", &Selectable::transition, &Selectable::SetTransition)
      .Serialized()
      .Doc("How the state is shown");
  colorProp(b, "normalColor", &ColorBlock::normalColor, "The tint while nothing happens to it");
  colorProp(b, "highlightedColor", &ColorBlock::highlightedColor,
            "The tint while the pointer is over it");
  colorProp(b, "pressedColor", &ColorBlock::pressedColor, "The tint while it is pressed");
  colorProp(b, "selectedColor", &ColorBlock::selectedColor, "The tint while it is selected");
  colorProp(b, "disabledColor", &ColorBlock::disabledColor,
            "The tint while it cannot be interacted with");
  b.Property(
       "colorMultiplier", [](Selectable& s) { return s.colors().colorMultiplier; },
       [](Selectable& s, float v) {
         ColorBlock cb = s.colors();
         cb.colorMultiplier = v;
         s.SetColors(cb);
       })
      .Serialized()
      .Doc("The factor every state's tint is multiplied by")
      .Property(
          "fadeDuration", [](Selectable& s) { return s.colors().fadeDuration; },
          [](Selectable& s, float v) {
            // Like any colour change this repaints instantly, so a new duration set during a fade
            // ends that fade and counts from the next state change.
            ColorBlock cb = s.colors();
            cb.fadeDuration = v;
            s.SetColors(cb);
          })
      .Serialized()
      .Doc("Unscaled seconds the tint takes to fade to a new state's colour")
      .Method("IsInteractable", &Selectable::IsInteractable)
      .Doc("Whether its own flag and every CanvasGroup above allow interaction")
      .Method("Select", &Selectable::Select)
      .ReachesScripts()
      .Doc("Makes this the event system's selected object");
}

}  // namespace engine
