// Toggle: a selectable switched on and off by clicks, showing its `graphic` while on. Toggles
// in a ToggleGroup switch each other off.
#pragma once

#include <memory>

#include "engine/ui/widgets/ListenerList.h"
#include "engine/ui/widgets/Selectable.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
  GS_OBJECT(Toggle, Selectable)

 public:
  class ToggleEvent : public ListenerList<bool> {};
  enum class ToggleTransition { None = 0, Fade = 1 };

  Toggle() = default;

  bool isOn() const { return isOn_; }
  // Sets the state and raises onValueChanged when it changed. In a group that does not
  // allow switching off, the last toggle on stays on.
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }

  ToggleGroup* group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* g);

  // Shown (drawn at full alpha) while on, hidden while off.
  Graphic* graphic() const { return graphic_.Get(); }
  void SetGraphic(Graphic* g);
  // Fade: the graphic fades in and out over 0.1 s (unscaled); None: at once.
  ToggleTransition toggleTransition = ToggleTransition::Fade;
  static constexpr float kFadeDuration = 0.1f;

  ToggleEvent& onValueChanged() { return *onValueChanged_; }
  const std::shared_ptr<ToggleEvent>& onValueChangedShared() const { return onValueChanged_; }

  void OnPointerClick(PointerEventData& e) override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  // Moves the registration to newGroup; remember keeps it as this toggle's group.
  void SetToggleGroup(ToggleGroup* newGroup, bool remember);
  void PlayEffect(bool instant);

  bool isOn_ = false;
  Handle<ToggleGroup> group_;
  Handle<Graphic> graphic_;
  float alphaFrom_ = 0, alphaTo_ = 0;
  double fadeStart_ = 0;
  bool fading_ = false;
  std::shared_ptr<ToggleEvent> onValueChanged_ = std::make_shared<ToggleEvent>();
};

}  // namespace engine
