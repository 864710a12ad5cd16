// Runs the real gameshell-devserver for a test: port 0, a given root, the printed port and CA
// read back with a bounded wait; killed by PID when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace gstest {

class DevServerProcess : public ChildProcess {
 public:
  // Throws std::runtime_error with the output so far when the server does not come up.
  explicit DevServerProcess(const std::string& root, const std::vector<std::string>& extra = {});

  uint16_t port() const { return port_; }
  const std::string& caFile() const { return caFile_; }
  std::string Url(const std::string& host = "127.0.0.1") const;

 private:
  uint16_t port_ = 0;
  std::string caFile_;
};

// One HTTPS request by curl, verifying the server against the CA it printed; the path is sent
// exactly as given and options go in as they are. Headers and body pass through files in
// scratch.
struct Fetched {
  int curlExit = 0;
  int status = 0;
  std::string headers;
  std::string body;
};
Fetched Fetch(const DevServerProcess& server, const std::filesystem::path& scratch,
              const std::string& path, const std::string& options = "",
              const std::string& host = "127.0.0.1");

}  // namespace gstest
