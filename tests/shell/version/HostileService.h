// hostile_update_server.py beside this file, run as a child process on loopback: an update
// service that redirects to plain HTTP, sends more than it announced, drips or never answers.
// It serves the files of a folder, with a certificate of a test authority that the HTTP
// client is told to trust; it is stopped (by its PID) on destruction, or by itself when this
// process goes away.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "engine/net/TestPeer.h"
#include "engine/net/Tls.h"

namespace versiontest {

class HostileService {
 public:
  HostileService() : pki_(dir_.str()) {
    const gstest::TestPki::Leaf leaf = pki_.Issue("localhost", {"DNS:localhost", "IP:127.0.0.1"});
    const std::string script =
        std::string(GS_SOURCE_DIR) + "/tests/shell/version/hostile_update_server.py";
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    const std::string root = files_.str();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execlp("python3", "python3", script.c_str(), "--cert", leaf.cert.c_str(), "--key",
             leaf.key.c_str(), "--root", root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buf[128];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (std::sscanf(line.c_str(), "READY %d %d", &http_, &https_) != 2) http_ = https_ = 0;
    engine::net::SetExtraCaFile(pki_.caFile());
  }
  ~HostileService() {
    engine::net::SetExtraCaFile("");
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  HostileService(const HostileService&) = delete;
  HostileService& operator=(const HostileService&) = delete;

  bool ok() const { return https_ > 0; }
  // The folder whose files /files/NAME serves.
  const std::filesystem::path& files() const { return files_.path(); }
  std::string http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_) + path;
  }
  std::string https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(https_) + path;
  }

 private:
  gstest::TempDir dir_, files_;
  gstest::TestPki pki_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int http_ = 0, https_ = 0;
};

}  // namespace versiontest
