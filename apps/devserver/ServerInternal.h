// What the server's two Beast translation units share: stream types and the live session set.
// Heavy (Beast, Asio, OpenSSL): include only from DevServer.cpp and GameSession.cpp.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "GameProtocol.h"
#include "ServerLog.h"

namespace devserver::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using Request = http::request<http::string_body>;

class Session {
 public:
  virtual ~Session() = default;
  // Starts closing; the session goes away once its pending operations finish.
  virtual void Shutdown() = 0;
  // Closes the connection at once, failing whatever is pending on it.
  virtual void Abort() = 0;
};

struct ServerState {
  ServerState(asio::io_context& context, ServerLog& logger) : ioc(context), log(logger) {}

  void Add(Session* s) { sessions.insert(s); }
  void Remove(Session* s) {
    sessions.erase(s);
    if (stopping && sessions.empty() && onIdle) onIdle();
  }

  asio::io_context& ioc;
  ServerLog& log;
  bool stopping = false;
  // A connection that sends nothing for this long is closed (while it waits for its first
  // bytes, its TLS handshake or its next request).
  std::chrono::steady_clock::duration idleTimeout = std::chrono::seconds(30);
  std::unordered_set<Session*> sessions;  // every live session, HTTP and game
  std::unordered_set<Session*> games;     // accepted game sessions, the broadcast targets
  std::function<void()> onIdle;           // the last session went while stopping
  std::string logStreamPath;              // GET streams the log as events; empty: none
  uint64_t nextClientId = 1;
};

// Beast 1.74 has its own string_view; these cross between it and the standard one.
inline std::string_view Std(beast::string_view s) { return {s.data(), s.size()}; }
inline beast::string_view Beast(std::string_view s) { return {s.data(), s.size()}; }

// Takes over a connection whose request asked for a WebSocket upgrade on the game endpoint.
void StartGameSession(ServerState& state, TlsStream stream, Request upgrade, std::string peer);
// The accepted game sessions, by id.
std::vector<GameClientInfo> ListGameClients(const ServerState& state);
// Sends message (binary) to every accepted game session: how many it went to.
size_t BroadcastToGames(ServerState& state, std::string_view message);

}  // namespace devserver::detail
