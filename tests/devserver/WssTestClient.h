// A small blocking WSS client for the devserver tests: connects with certificate and host
// name verification against a given CA, every wait bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gstest {

class WssTestClient {
 public:
  struct Message {
    std::string data;
    bool binary = true;
  };

  // Throws std::runtime_error naming the step that failed (connect, TLS, upgrade).
  // receiveBuffer > 0 pins the socket's receive buffer to that many bytes (a slow reader
  // backs up into the server sooner).
  WssTestClient(const std::string& host, uint16_t port, const std::string& path,
                const std::string& caFile, int receiveBuffer = 0);
  ~WssTestClient();
  WssTestClient(const WssTestClient&) = delete;
  WssTestClient& operator=(const WssTestClient&) = delete;

  void Send(std::string_view bytes, bool binary = true);
  // Writes bytes as they are under the WebSocket layer, in one TLS write: frames made by
  // hand, for a client that breaks the protocol.
  void SendRaw(std::string_view bytes);
  // The next message; nullopt when none comes within timeout or the connection closed.
  std::optional<Message> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends every message while reading replies at the same time (as a client that keeps
  // many messages in flight does) until as many replies as messages came back or time ran out.
  // Reading starts after readDelay: a client slow to read.
  std::vector<Message> Exchange(const std::vector<std::string>& messages,
                                std::chrono::milliseconds readDelay = {},
                                std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Set once the server closed the connection: its close code and reason.
  std::optional<std::pair<uint16_t, std::string>> closedBy() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gstest
