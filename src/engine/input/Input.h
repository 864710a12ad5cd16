// Pointer and key input: events from the window, from a replayed input script or injected by
// tests are queued and applied at the start of a frame; components read the state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine::input {

enum class PointerPhase : uint8_t { Down, Move, Up, Cancel };

// A mouse (pointerId -1, button 0 left, 1 right, 2 middle) or a finger (pointerId >= 0).
// Positions are in screen pixels with the origin at the bottom-left corner, y up, the way
// the UI and scripts count them.
struct PointerEvent {
  int pointerId = -1;
  int button = 0;
  PointerPhase phase = PointerPhase::Move;
  Vector2 position;
};

enum class KeyPhase : uint8_t { Down, Up };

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

  // The state after this frame's events.
  static Vector2 mousePosition();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);  // went down this frame
  static bool GetMouseButtonUp(int button);    // went up this frame
  static bool GetKey(const std::string& key);
  static bool GetKeyDown(const std::string& key);
  static bool GetKeyUp(const std::string& key);
  static int touchCount();
  // This frame's pointer events in arrival order (the event system consumes these).
  static const std::vector<PointerEvent>& pointerEvents();
  static const std::vector<KeyEvent>& keyEvents();
  static const std::string& textThisFrame();

  static void Reset();  // tests
};

}  // namespace engine::input
