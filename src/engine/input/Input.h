// Pointer and key input: events from the window, from a replayed input script or injected by
// tests are queued and applied at the start of a frame; components read the state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine::input {

// Scroll: a mouse wheel (or touchpad) turned by scrollDelta while the pointer is at position.
enum class PointerPhase : uint8_t { Down, Move, Up, Cancel, Scroll };

// A mouse (pointerId -1, button 0 left, 1 right, 2 middle) or a finger (pointerId >= 0).
// Positions are in screen pixels with the origin at the bottom-left corner, y up, the way
// the UI and scripts count them.
struct PointerEvent {
  int pointerId = -1;
  int button = 0;
  PointerPhase phase = PointerPhase::Move;
  Vector2 position;
  Vector2 scrollDelta;  // Scroll only: wheel steps, y > 0 away from the user
};

enum class KeyPhase : uint8_t { Down, Up };

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

// A finger as polling code sees it this frame. A touch that ended or was cancelled is
// reported for the frame it happened in and gone the next.
struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 rawPosition;    // where the finger went down
  Vector2 deltaPosition;  // movement since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

// Where a per-frame hook of the input step runs: sources feed events before the queue is
// applied (a replayed script), consumers read the applied state (the UI event system).
enum class InputHookStage : uint8_t { BeforeApply, AfterApply };

// Keys by name as the window layer reports them ("Return", "Backspace", "Escape", "A", ...).
struct KeyEvent {
  std::string key;
  KeyPhase phase = KeyPhase::Down;
};

class Input {
 public:
  // Queue an event; it takes effect in the next frame's input step (any thread may not:
  // main thread only).
  static void Inject(const PointerEvent& e);
  static void Inject(const KeyEvent& e);
  // Typed text (UTF-8), delivered to the focused input field.
  static void InjectText(std::string utf8);

  // Applies the queued events (the frame loop's input step runs this).
  static void ApplyQueued();
  // Puts the input step (hooks, then ApplyQueued, then hooks) into the frame loop's
  // FramePhase::Input unless it is there. Queueing an event does this too, so the step
  // returns by itself after a frame-loop reset.
  static void Install();

  // The state after this frame's events.
  static Vector2 mousePosition();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);  // went down this frame
  static bool GetMouseButtonUp(int button);    // went up this frame
  static bool GetKey(const std::string& key);
  static bool GetKeyDown(const std::string& key);
  static bool GetKeyUp(const std::string& key);
  // Fingers down (and those lifted this frame), in the order they went down. The mouse
  // follows the first finger: its position, and button 0 while that finger is down.
  static int touchCount();
  // Throws std::runtime_error for an index outside 0..touchCount()-1.
  static Touch GetTouch(int index);
  // This frame's pointer events in arrival order (the event system consumes these).
  static const std::vector<PointerEvent>& pointerEvents();
  static const std::vector<KeyEvent>& keyEvents();
  static const std::string& textThisFrame();

  // Adds a hook to the frame's input step; hooks of a stage run in the order added. They
  // outlive frame-loop and input resets; the id removes one again.
  static int AddHook(InputHookStage stage, std::function<void()> fn);
  static void RemoveHook(int id);

  // Clears queued events and every state (tests). Hooks stay.
  static void Reset();
};

}  // namespace engine::input
