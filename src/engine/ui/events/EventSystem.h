// The event system: turns the frame's pointer events (mouse buttons and fingers) into
// enter/exit, down/up/click, drag and scroll events on interface objects found by raycasts,
// and keeps the selected object (which gets a per-frame update, e.g. a text field taking
// keys). It runs in the frame's input step right after the input state is applied. One
// per scene; the first pointer event creates one ("EventSystem") when none exists.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/input/Input.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/events/PointerEventData.h"

namespace engine {

class EventSystem final : public UIBehaviour {
  GS_OBJECT(EventSystem, UIBehaviour)

 public:
  // The most recently enabled event system, or null.
  static EventSystem* current();
  // current(), creating an "EventSystem" object in the active scene when none exists.
  static EventSystem* EnsureCurrent();

  // How far (pixels at 160 dpi) a press must move before it becomes a drag; the distance
  // in screen pixels follows the screen's dpi so a drag feels the same on dense screens.
  int pixelDragThreshold = 10;
  float dragThresholdInPixels() const;
  // Two presses on the same object closer than this (unscaled seconds) count up clickCount.
  static constexpr double kMultiClickTime = 0.3;

  GameObject* currentSelectedGameObject() const { return selected_.Get(); }
  // Deselects the old object (IDeselectHandler) and selects go (ISelectHandler); null
  // clears the selection. Refused with an error while a selection change is running.
  void SetSelectedGameObject(GameObject* go);
  void SetSelectedGameObject(GameObject* go, BaseEventData& data);
  bool alreadySelecting() const { return selecting_; }

  // Whether the pointer (-1 the mouse, 0 and up a finger) was over an interface object at
  // its last event this frame or while it is held. A finger lifted this frame still counts.
  bool IsPointerOverGameObject(int pointerId = -1) const;

  // Everything under the screen point, front-most first.
  std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;
  // Replaces how hits are found (tests, custom hit areas); null restores the graphic
  // raycasts.
  using RaycastFn = std::function<std::vector<RaycastResult>(Vector2)>;
  static void SetRaycastOverride(RaycastFn fn);

  // Dispatches this frame's input; the input step calls it on current().
  void Process();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Pointer {
    std::shared_ptr<PointerEventData> data;
    bool pressed = false;
    bool lifted = false;  // a finger lifted this frame, forgotten at the next
  };

  Pointer& MousePointer(int button);
  void ProcessMouse(const input::PointerEvent& e);
  void ProcessTouch(const input::PointerEvent& e);
  void RefreshMouseHover();
  GameObject* RaycastInto(PointerEventData& d);
  void Press(Pointer& p, GameObject* over, bool isTouch);
  void Release(Pointer& p, GameObject* over, bool isTouch, bool cancelled);
  void Drag(Pointer& p);
  void HandlePointerExitAndEnter(PointerEventData& d, GameObject* newEnter);
  void DeselectIfSelectionChanged(GameObject* over, BaseEventData& d);
  void UpdateSelected();

  std::map<int, Pointer> pointers_;
  bool mouseSeen_ = false;
  Vector2 mousePosition_;
  // Where and at which interface revision the still mouse's hover was last raycast: while
  // neither changes, what lies under it has not either.
  bool hoverKnown_ = false;
  Vector2 hoverAt_;
  uint64_t hoverRevision_ = 0;
  Handle<GameObject> selected_;
  bool selecting_ = false;
};

}  // namespace engine
