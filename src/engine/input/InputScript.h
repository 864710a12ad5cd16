// Recorded input played back into the engine: a line-based script of timed pointer, key and
// text events (docs/input-script.md), and the replay that feeds it as game time passes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"
#include "engine/runtime/Result.h"

namespace engine {
class LogCapture;
}

namespace engine::input {

struct ScriptEvent {
  // WaitLog and WaitActive hold the replay until their condition (text: the log fragment or
  // the object path) is met; the times after one count from then.
  enum class Kind : uint8_t { Pointer, Key, Text, WaitLog, WaitActive };
  double time = 0;  // seconds of game time from the start, or from the last wait met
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

  // In time order (the order written: times may not decrease, except after a wait line,
  // from which they count again).
  const std::vector<ScriptEvent>& events() const { return events_; }
  const std::string& name() const { return name_; }

 private:
  std::vector<ScriptEvent> events_;
  std::string name_;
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
  // The wait line the replay is held at ("input.txt:3: wait log Connected"), or "".
  std::string waitingAt() const;

 private:
  void Feed();
  bool Met(const ScriptEvent& wait) const;
  // Starts watching the log when the next line waits for it: lines logged from the moment
  // the line before it was fed count.
  void ArmNext();

  InputScript script_;
  std::string name_;
  size_t next_ = 0;
  double origin_ = 0;  // game time the times count from
  std::unique_ptr<engine::LogCapture> watch_;
  int hook_ = 0;
};

}  // namespace engine::input
