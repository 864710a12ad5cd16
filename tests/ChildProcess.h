// A program run by a test with its output (stdout and stderr together) collected as it comes,
// waited for with a bound and killed by its own PID when the test is done with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace gstest {

class ChildProcess {
 public:
  // args[0] is the program's path. Throws std::runtime_error when it cannot be started.
  explicit ChildProcess(std::vector<std::string> args);
  virtual ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True as soon as the output holds text; false when the output closed or timeout passed.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout);
  void Signal(int sig);
  // Waits for the exit: its status, or -1 (killed after timeout, or ended by a signal).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends sig, then Wait.
  int Stop(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything the process printed so far.
  const std::string& Output();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 protected:
  // Reads what arrived within timeoutMs; false once the process closed its output.
  bool ReadSome(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

}  // namespace gstest
