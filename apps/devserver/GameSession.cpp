// The game endpoint: one WebSocket session per client, echo and broadcast.
#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "GameProtocol.h"
#include "ServerInternal.h"
#include "engine/net/CorkStream.h"

namespace devserver::detail {
namespace {

namespace websocket = beast::websocket;

// A client that sends faster than it reads its echoes stops being read past this much
// unsent data, so TCP pushes back on it instead of the server buffering without end.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;

// How the server ends a session (CorkStream's Side).
struct ServerSide {
  static constexpr bool kAfterHttp = false;

  // Synchronously the closing handshake's last step only comes after a bad frame among those
  // taken on the spot, where the server must not wait for the client: TLS shuts down once
  // the close frame is out, and the session stays until then.
  template <class S>
  static void Teardown(beast::role_type role, S& s, beast::error_code& ec) {
    ec = {};
    s.AfterFlush([role, &s, keep = s.Owner()] {
      // A client that never answers must not keep the session.
      beast::get_lowest_layer(s.next_layer()).expires_after(std::chrono::seconds(5));
      using beast::websocket::async_teardown;
      async_teardown(role, s.next_layer(), [keep](beast::error_code) {});
    });
  }
  // Asynchronously the gathered frames (the close frame among them) go out before TLS
  // shuts down.
  template <class S, class Handler>
  static void AsyncTeardown(beast::role_type role, S& s, Handler&& handler) {
    s.AfterFlush([role, &s, h = std::forward<Handler>(handler)]() mutable {
      using beast::websocket::async_teardown;
      async_teardown(role, s.next_layer(), std::move(h));
    });
  }
};

using CorkStream = engine::net::CorkStream<TlsStream, ServerSide>;

class GameSession : public Session, public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(ServerState& state, TlsStream stream, std::string peer)
      : state_(state), ws_(std::move(stream)) {
    info_.id = state.nextClientId++;
    info_.address = std::move(peer);
    state_.Add(this);
  }

  ~GameSession() override {
    if (state_.games.erase(this))
      state_.log.Info("game: client " + std::to_string(info_.id) + " gone (" +
                      std::to_string(state_.games.size()) + " connected)");
    state_.Remove(this);
  }

  void Start(Request upgrade) {
    ws_.next_layer().SetOwner(weak_from_this(), [this] { ResumeIfDrained(); });
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::server, "gameshell-devserver");
    }));
    // One frame per message: fragmenting only adds headers and work on both ends.
    ws_.auto_fragment(false);
    ws_.async_accept(upgrade,
                     [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
  }

  void Abort() override {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  void Shutdown() override {
    if (!accepted_) return Abort();
    StartClose({websocket::close_code::going_away, "server shutting down"});
  }

  // Frames one message; it leaves with the next socket write. Never waits.
  void Write(asio::const_buffer bytes, bool binary) {
    if (closing_) return;
    ++info_.messagesOut;
    info_.bytesOut += bytes.size();
    ws_.binary(binary);
    beast::error_code ec;
    // A failed write shows up again on the reading side, which ends the session.
    ws_.write(bytes, ec);
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) {
      state_.log.Warning("game: handshake with " + info_.address + " failed: " + ec.message());
      return;
    }
    accepted_ = true;
    state_.games.insert(this);
    state_.log.Info("game: client " + std::to_string(info_.id) + " connected from " +
                    info_.address + " (" + std::to_string(state_.games.size()) + " connected)");
    if (state_.stopping) return Shutdown();
    Read();
  }

  void Read() {
    ws_.async_read(in_,
                   [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    CorkStream& below = ws_.next_layer();
    if (!ec) {
      below.TookMessage();
      Handle();
      // The messages already here are taken on the spot, so that their replies leave in one
      // socket write rather than one each. Not once closing, when Beast's close reads too.
      while (!closing_ && below.MessageWaiting() && Unsent() <= kMaxQueuedBytes) {
        ws_.read(in_, ec);
        if (ec) break;
        below.TookMessage();
        Handle();
      }
    }
    if (ec) {
      if (ec == websocket::error::closed) {
        const auto& why = ws_.reason();
        state_.log.Info("game: client " + std::to_string(info_.id) +
                        " closed: " + std::to_string(why.code) + " " +
                        std::string(why.reason.data(), why.reason.size()));
      } else if (ec != asio::error::operation_aborted) {
        state_.log.Info("game: client " + std::to_string(info_.id) + " dropped: " + ec.message());
      }
      return;
    }
    if (Unsent() > kMaxQueuedBytes)
      readPaused_ = true;
    else
      Read();
  }

  // Answers the message in in_.
  void Handle() {
    bool binary = ws_.got_binary();
    auto data = in_.cdata();
    ++info_.messagesIn;
    info_.bytesIn += data.size();
    GameCommand cmd =
        binary ? GameCommand::Parse(static_cast<const unsigned char*>(data.data()), data.size())
               : GameCommand{};
    switch (cmd.kind) {
      case GameCommand::Kind::Echo: Write(data, binary); break;
      case GameCommand::Kind::Broadcast: {
        std::vector<Session*> targets(state_.games.begin(), state_.games.end());
        for (Session* s : targets) static_cast<GameSession*>(s)->Write(data, true);
        break;
      }
      case GameCommand::Kind::Close:
        StartClose({static_cast<websocket::close_code>(cmd.closeCode), cmd.closeReason});
        break;
    }
    in_.clear();
    // One big message must not keep its memory for the rest of the session.
    if (in_.capacity() > 1024 * 1024) in_.shrink_to_fit();
  }

  void StartClose(websocket::close_reason reason) {
    if (closing_) return;
    closing_ = true;
    ws_.async_close(reason, [self = shared_from_this()](beast::error_code) {});
  }

  // Replies framed but not yet handed to the socket.
  size_t Unsent() const { return ws_.next_layer().Unsent(); }

  void ResumeIfDrained() {
    if (readPaused_ && !closing_ && Unsent() <= kMaxQueuedBytes / 2) {
      readPaused_ = false;
      Read();
    }
  }

 public:
  const GameClientInfo& info() const { return info_; }

 private:
  ServerState& state_;
  websocket::stream<CorkStream> ws_;
  GameClientInfo info_;
  beast::flat_buffer in_;
  bool accepted_ = false;
  bool closing_ = false;
  bool readPaused_ = false;
};

}  // namespace

std::vector<GameClientInfo> ListGameClients(const ServerState& state) {
  std::vector<GameClientInfo> out;
  for (Session* s : state.games) out.push_back(static_cast<GameSession*>(s)->info());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return out;
}

size_t BroadcastToGames(ServerState& state, std::string_view message) {
  std::vector<Session*> targets(state.games.begin(), state.games.end());
  for (Session* s : targets)
    static_cast<GameSession*>(s)->Write(asio::const_buffer(message.data(), message.size()), true);
  return targets.size();
}

void StartGameSession(ServerState& state, TlsStream stream, Request upgrade, std::string peer) {
  std::make_shared<GameSession>(state, std::move(stream), std::move(peer))
      ->Start(std::move(upgrade));
}

}  // namespace devserver::detail
