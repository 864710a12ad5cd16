// Recorded input played back into the engine: a line-based script of timed pointer, key and
// text events (docs/input-script.md), and the replay that feeds it as game time passes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"
#include "engine/runtime/Result.h"

namespace engine::input {

struct ScriptEvent {
  enum class Kind : uint8_t { Pointer, Key, Text };
  double time = 0;  // seconds of game time from the start
  Kind kind = Kind::Pointer;
  PointerEvent pointer;
  KeyEvent key;
  std::string text;
  int line = 0;  // where it was written, for messages
};

class InputScript {
 public:
  // Scripts are small hand-written or recorded files; anything larger is refused.
  static constexpr size_t kMaxBytes = 16u << 20;
  static constexpr size_t kMaxLineBytes = 4096;

  // Parses a script. A bad line fails the whole script with "<name>:<line>: <what>".
  static Result<InputScript> Parse(std::string_view text, std::string_view name);
  // Reads and parses a file; the name in messages is the path as given.
  static Result<InputScript> Load(const std::string& path);

  // In time order (the order written: times may not decrease).
  const std::vector<ScriptEvent>& events() const { return events_; }

 private:
  std::vector<ScriptEvent> events_;
};

// Feeds a script into Input from the frame's input step: every event whose time has come is
// queued before the step applies the queue. A pointer is pressed or released, and a key goes
// down or up, at most once per frame, so a click or a key tap always spans two frames and
// code polling the state sees the press. Lives as long as the playback should.
class InputReplay {
 public:
  explicit InputReplay(InputScript script);
  ~InputReplay();
  InputReplay(const InputReplay&) = delete;
  InputReplay& operator=(const InputReplay&) = delete;

  // True once every event has been queued.
  bool finished() const { return next_ >= script_.events().size(); }

 private:
  void Feed();

  InputScript script_;
  size_t next_ = 0;
  int hook_ = 0;
};

}  // namespace engine::input
