// gameshell-devserver's server: HTTPS (routes, then static files) and the WSS game endpoint
// on one loopback port, run on one thread until SIGINT or SIGTERM.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GameProtocol.h"
#include "Routes.h"
#include "ServerLog.h"
#include "engine/runtime/Result.h"

namespace devserver {

class DevServer {
 public:
  struct Config {
    uint16_t port = 0;
    std::filesystem::path root;  // must exist
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    std::chrono::milliseconds idleTimeout{30000};  // silent connections are closed after it
    // GET here streams the log as server-sent events (the kept lines first); empty: none.
    std::string logStreamPath;
  };

  DevServer(Config config, Routes routes, ServerLog& log);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Loads the TLS identity and binds 127.0.0.1:port: the bound port, or why not.
  engine::Result<uint16_t> Listen();
  // Serves until SIGINT or SIGTERM, then closes every session and returns.
  void Run();

  // The connected game clients, by id. On the serving thread only (in a route handler).
  std::vector<GameClientInfo> GameClients() const;
  // Sends message as one binary message to every connected game client: how many it went to.
  // On the serving thread only.
  size_t Broadcast(std::string_view message);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
