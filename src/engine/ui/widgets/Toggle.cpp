/*
 * Keeps a toggle's state in step with its group and its graphic. Clicks and the public setters go
 * through Set, which stores the state, lets the group overrule it or switch the other toggles off,
 * then starts the graphic's effect and raises the event. PlayEffect either writes the alpha at
 * once or records a fade that Update carries forward. Group registration follows enabling and
 * disabling, while group_ itself survives both.
 */
#include "engine/ui/widgets/Toggle.h"

#include "engine/runtime/Time.h"
#include "engine/ui/widgets/ListenerListBinding.h"
#include "engine/ui/widgets/ToggleGroup.h"

namespace engine {

void Toggle::Set(bool on, bool notify) {
  if (isOn_ == on) return;
  bool before = isOn_;
  // Stored before the group is asked, because AnyTogglesOn counts this toggle too, and the others,
  // switched off through their own Set, must find this one on. Switching off the group's only
  // toggle that is on, without allowSwitchOff: isOn_ goes to false, AnyTogglesOn returns false,
  // isOn_ is put back to true, and since that equals before, no event is raised.
  isOn_ = on;
  if (!awake()) return;  // being built: the state is taken as it comes
  ToggleGroup* g = group_.Get();
  if (g && g->isActiveAndEnabled() && IsActive()) {
    // The group keeps one toggle on unless it allows none.
    if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
      isOn_ = true;
      g->NotifyToggleOn(this, notify);
    }
  }
  PlayEffect(toggleTransition == ToggleTransition::None);
  if (notify && isOn_ != before) onValueChanged_->Invoke(isOn_);
}

void Toggle::SetGroup(ToggleGroup* g) {
  if (!awake()) {
    group_ = g;
    return;
  }
  SetToggleGroup(g, true);
  PlayEffect(true);
}

// OnDisable passes nullptr with remember false: the toggle leaves the group's list, but group_
// still names the group that OnEnable joins again.
void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool remember) {
  if (ToggleGroup* old = group_.Get()) old->UnregisterToggle(this);
  if (remember) group_ = newGroup;
  if (newGroup && IsActive()) {
    // Must come first: NotifyToggleOn throws for a toggle that is not in the group's list.
    newGroup->RegisterToggle(this);
    if (isOn_) newGroup->NotifyToggleOn(this);
  }
}

void Toggle::SetGraphic(Graphic* g) {
  if (graphic_.Get() == g) return;
  graphic_ = g;
  if (awake()) PlayEffect(true);
}

void Toggle::PlayEffect(bool instant) {
  Graphic* g = graphic_.Get();
  if (!g) return;
  float target = isOn_ ? 1.0f : 0.0f;
  if (instant) {
    fading_ = false;
    g->canvasRenderer().SetAlpha(target);
    return;
  }
  // Starting from the alpha shown now keeps a reversal in mid-fade from jumping.
  alphaFrom_ = g->canvasRenderer().GetAlpha();
  alphaTo_ = target;
  fadeStart_ = Time::unscaledTime();
  fading_ = true;
}

void Toggle::Update() {
  Selectable::Update();
  if (!fading_) return;
  Graphic* g = graphic_.Get();
  if (!g) {
    fading_ = false;
    return;
  }
  // 0.05 s into a fade from 0 to 1, t is 0.5 and so is the alpha. The cap at 1 makes a long frame
  // end exactly on alphaTo_.
  float t = float((Time::unscaledTime() - fadeStart_) / kFadeDuration);
  if (t >= 1) {
    t = 1;
    fading_ = false;
  }
  g->canvasRenderer().SetAlpha(alphaFrom_ + (alphaTo_ - alphaFrom_) * t);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  if (!IsActive() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

void Toggle::Awake() { Selectable::Awake(); }

void Toggle::OnEnable() {
  Selectable::OnEnable();
  SetToggleGroup(group_.Get(), false);
  PlayEffect(true);
}

void Toggle::OnDisable() {
  SetToggleGroup(nullptr, false);
  Selectable::OnDisable();
}

void Toggle::OnDestroy() { onValueChanged_->RemoveAllListeners(); }

GS_REGISTRATION {
  RegisterListenerList<Toggle::ToggleEvent, Toggle, bool>(
      "ToggleEvent", "The listeners a toggle calls with its new state when it changes", {"isOn"});
  reflect::ClassBuilder<Toggle::ToggleTransition>("ToggleTransition")
      .Outer<Toggle>()
      .Doc("How a toggle's graphic follows its state: at once (None) or fading (Fade)")
      .Enum("None", Toggle::ToggleTransition::None)
      .Enum("Fade", Toggle::ToggleTransition::Fade);
  reflect::ClassBuilder<Toggle>("Toggle")
      .Doc("A selectable switched on and off by clicks, showing its graphic while on")
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
      .ReachesScripts()
      .Serialized()
      .Doc("Whether it is on; setting it raises onValueChanged when the state changes")
      .Property("group", &Toggle::group, &Toggle::SetGroup)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The group whose toggles switch each other off (nil: none)")
      .Property("graphic", &Toggle::graphic, &Toggle::SetGraphic)
      .Serialized()
      .Doc("Shown (at full alpha) while on, hidden while off")
      .Field("toggleTransition", &Toggle::toggleTransition)
      .Doc("Fade: the graphic fades in and out over 0.1 s (unscaled); None: at once")
      .Property("onValueChanged", &Toggle::onValueChangedShared)
      .Doc("Raised with the new state when it changes")
      .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify, {"on"})
      .Doc("Sets the state without raising onValueChanged");
}

}  // namespace engine
