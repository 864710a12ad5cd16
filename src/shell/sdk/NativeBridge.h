// The desktop's native layer: a command of the user's (given on the player's command line,
// never by content or scripts) run through /bin/sh -c as a child process, spoken to in JSON
// lines. Calls go to its input as {"call":NAME,"args":[...]}; each line it writes,
// {"object":NAME,"op":OP,"text":S}, is a message delivered on the main thread in the frame
// loop's hand-off step. The child never stalls the game: reads and writes do not block, what
// waits is bounded, and a child that dies, writes garbage or floods is logged and left behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "shell/sdk/NativeLayer.h"

class NativeBridge : public NativeLayer {
 public:
  struct Limits {
    size_t maxLine = 64 * 1024;  // a longer line is dropped
    size_t maxQueued = 1024;     // messages read but not delivered; reading waits beyond
    size_t maxPerStep = 256;     // messages one step delivers
    size_t maxReadPerStep = 256 * 1024;
    size_t maxUnsent = 1024 * 1024;  // bytes of calls the child has not read yet
    double endGrace = 1.0;           // seconds from SIGTERM to SIGKILL
  };

  explicit NativeBridge(std::string command) : NativeBridge(std::move(command), Limits{}) {}
  NativeBridge(std::string command, Limits limits);
  ~NativeBridge() override;
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  engine::Result<void> Call(const std::string& method, const Args& args) override;
  // Starts the command (ending one still running first) and the frame step that serves it.
  void BeginRun() override;
  // Ends the command (its input closed, SIGTERM, SIGKILL after the grace) and reaps it.
  void EndRun() override;

  // The frame step: sends what is pending, reads what arrived and delivers the complete
  // messages, at most maxPerStep of them.
  void Step();

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // Readable when the child wrote something (or ended its output); -1 when none is open.
  int outputFd() const { return out_; }
  const std::string& command() const { return command_; }

  // One call as the line the child reads (with its newline).
  static std::string CallLine(const std::string& method, const Args& args);

  struct Message {
    std::string object, op, text;
  };
  // One line the child wrote (without its newline) as a message, or why it is none.
  static engine::Result<Message> ParseMessage(std::string_view line);

 private:
  void Start();
  void Flush();
  void ReadAvailable();
  void TakeLine(std::string_view line);
  void NoteGarbage(std::string_view line, const std::string& why);
  void CheckExit();
  void CloseInput();

  std::string command_;
  Limits limits_;
  pid_t pid_ = -1;
  int in_ = -1;   // the child's input, ours to write
  int out_ = -1;  // the child's output, ours to read
  int systemId_ = -1;
  std::string unsent_;
  std::string partial_;
  bool skippingLongLine_ = false;
  bool floodNoted_ = false;
  size_t garbageLines_ = 0;
  std::deque<Message> queue_;
};
