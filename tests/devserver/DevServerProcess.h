// Runs the real gameshell-devserver for a test: port 0, a given root, the printed port and CA
// read back with a bounded wait; killed by PID when the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gstest {

class DevServerProcess {
 public:
  // Throws std::runtime_error with the output so far when the server does not come up.
  explicit DevServerProcess(const std::string& root, const std::vector<std::string>& extra = {});
  ~DevServerProcess();
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  uint16_t port() const { return port_; }
  const std::string& caFile() const { return caFile_; }
  std::string Url(const std::string& host = "127.0.0.1") const;

  // Sends sig and waits for the exit: the exit status, or -1 (not exited in time, or killed).
  int Stop(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Signal(int sig);
  // The exit status, or -1 (killed after timeout, or did not exit normally).
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything the process printed so far.
  const std::string& Output();

 private:
  bool ReadSome(int timeoutMs);

  pid_t pid_ = -1;
  int out_ = -1;
  uint16_t port_ = 0;
  std::string caFile_;
  std::string output_;
};

}  // namespace gstest
