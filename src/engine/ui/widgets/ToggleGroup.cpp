/*
 * Holds the list of registered toggles and enforces that at most one is on. Toggles add and remove
 * themselves as they are enabled and disabled, and report here when they turn on; the group
 * answers by calling the setters of the others, which come back through Toggle::Set and query the
 * group again. Loops that call those setters therefore run over copies of the list, and resolve
 * each handle just before use.
 */
#include "engine/ui/widgets/ToggleGroup.h"

#include <algorithm>
#include <stdexcept>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/widgets/Toggle.h"

namespace engine {

// Const, with toggles_ mutable, so that the queries can drop dead handles too. Right after it they
// may use h.Get() without a null test.
void ToggleGroup::Sweep() const {
  std::erase_if(toggles_, [](const Handle<Toggle>& t) { return !t.Get(); });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
  Sweep();
  // The caller has to be registered already; null or a stranger to the group throws, before any
  // other toggle is touched.
  if (!toggle ||
      std::find(toggles_.begin(), toggles_.end(), Handle<Toggle>(toggle)) == toggles_.end())
    throw std::runtime_error("ToggleGroup.NotifyToggleOn: toggle " +
                             (toggle ? toggle->gameObject()->GetName() : std::string("null")) +
                             " is not part of group " + gameObject()->GetName());
  // A copy: switching a toggle off may run scripts that change the group.
  std::vector<Handle<Toggle>> others = toggles_;
  for (const Handle<Toggle>& h : others) {
    Toggle* t = h.Get();
    if (!t || t == toggle) continue;
    if (notify)
      t->SetIsOn(false);
    else
      t->SetIsOnWithoutNotify(false);
  }
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  if (!toggle) return;
  if (std::find(toggles_.begin(), toggles_.end(), Handle<Toggle>(toggle)) == toggles_.end())
    toggles_.emplace_back(toggle);
}

// Compares the stored pointers without resolving them through Get(), and changes nothing when the
// toggle is not in the list.
void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  std::erase_if(toggles_, [toggle](const Handle<Toggle>& t) { return t.Raw() == toggle; });
}

bool ToggleGroup::AnyTogglesOn() const { return GetFirstActiveToggle() != nullptr; }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  Sweep();
  std::vector<Toggle*> on;
  for (const Handle<Toggle>& h : toggles_)
    if (h.Get()->isOn()) on.push_back(h.Get());
  return on;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
  Sweep();
  for (const Handle<Toggle>& h : toggles_)
    if (h.Get()->isOn()) return h.Get();
  return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  // Toggle::Set turns the last toggle straight back on while allowSwitchOff is false, so the flag
  // is raised for the length of the loop and the caller's setting is put back afterwards.
  bool keep = allowSwitchOff;
  allowSwitchOff = true;
  Sweep();
  std::vector<Handle<Toggle>> all = toggles_;
  for (const Handle<Toggle>& h : all)
    if (Toggle* t = h.Get()) {
      if (notify)
        t->SetIsOn(false);
      else
        t->SetIsOnWithoutNotify(false);
    }
  allowSwitchOff = keep;
}

void ToggleGroup::EnsureValidState() {
  Sweep();
  if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) {
    Toggle* first = toggles_.front().Get();
    first->SetIsOn(true);
    // SetIsOn reaches the group only when both the group and the toggle are active; this call
    // switches the others off in the remaining cases as well.
    NotifyToggleOn(first);
  }
  // The first toggle in joining order wins: with A off and B and C on, B stays on and C is
  // switched off. This part runs with allowSwitchOff true as well. Handles are kept because a
  // listener called for one toggle may destroy a later one.
  std::vector<Handle<Toggle>> on;
  for (Toggle* t : ActiveToggles()) on.emplace_back(t);
  for (size_t i = 1; i < on.size(); ++i)
    if (Toggle* t = on[i].Get()) t->SetIsOn(false);
}

// Checked here as well as in OnEnable, as toggles may have registered in between; an empty list is
// left as it is.
void ToggleGroup::Start() { EnsureValidState(); }
void ToggleGroup::OnEnable() { EnsureValidState(); }

GS_REGISTRATION {
  reflect::ClassBuilder<ToggleGroup>("ToggleGroup")
      .Doc("At most one of its toggles is on; exactly one unless allowSwitchOff")
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Doc("Whether the last toggle on may be switched off, leaving none on")
      .Method("NotifyToggleOn", &ToggleGroup::NotifyToggleOn, {"toggle", {"notify", true}})
      .ReachesScripts()
      .Doc("Switches the group's other toggles off (raising their events when notify)")
      .Method("RegisterToggle", &ToggleGroup::RegisterToggle, {"toggle"})
      .ReachesScripts()
      .Doc("Adds a toggle to the group (once)")
      .Method("UnregisterToggle", &ToggleGroup::UnregisterToggle, {"toggle"})
      .ReachesScripts()
      .Doc("Takes a toggle out of the group")
      .Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn)
      .Doc("Whether any toggle of the group is on")
      .Method("ActiveToggles", &ToggleGroup::ActiveToggles)
      .Doc("The toggles of the group that are on, in the order they joined")
      .Method("GetFirstActiveToggle", &ToggleGroup::GetFirstActiveToggle)
      .Doc("The first toggle of the group that is on, or nil")
      .Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff, {{"notify", true}})
      .Doc("Switches every toggle off, even without allowSwitchOff (raising events when notify)")
      .Method("EnsureValidState", &ToggleGroup::EnsureValidState)
      .Doc("Without allowSwitchOff: turns the first toggle on when none is, and extra ones off");
}

}  // namespace engine
