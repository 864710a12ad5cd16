// ToggleGroup: at most one of its toggles is on; with allowSwitchOff false, exactly one
// (once any toggle is registered).
#pragma once

#include <vector>

#include "engine/object/Handle.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class Toggle;

class ToggleGroup : public UIBehaviour {
  GS_OBJECT(ToggleGroup, UIBehaviour)

 public:
  ToggleGroup() = default;

  bool allowSwitchOff = false;

  // Switches every other toggle of the group off (raising their events when notify).
  void NotifyToggleOn(Toggle* toggle, bool notify = true);
  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  Toggle* GetFirstActiveToggle() const;
  void SetAllTogglesOff(bool notify = true);
  // With allowSwitchOff false and none on, turns the first toggle on.
  void EnsureValidState();

  const std::vector<Handle<Toggle>>& toggles() const { return toggles_; }

 protected:
  void Start() override;
  void OnEnable() override;

 private:
  void Sweep() const;
  mutable std::vector<Handle<Toggle>> toggles_;
};

}  // namespace engine
