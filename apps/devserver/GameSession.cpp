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
#include "engine/net/FrameCounter.h"

namespace devserver::detail {
namespace {

namespace websocket = beast::websocket;

// A client that sends faster than it reads its echoes stops being read past this much
// unsent data, so TCP pushes back on it instead of the server buffering without end.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;

// Sits between the WebSocket layer and TLS. Writing through it never waits: the frames of
// the replies written while a socket write is on its way are gathered in memory and leave
// together when it completes, one TLS write for the lot, each still its own frame (answering
// a pipelining client message by message costs a TLS record and a system call per message).
// Reads take TLS in large pieces and follow the frame headers on the way through, so the
// session knows how many whole messages are already here and can take them at once.
class CorkStream {
 public:
  using executor_type = TlsStream::executor_type;
  using next_layer_type = TlsStream;

  explicit CorkStream(TlsStream&& next) : next_(std::move(next)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  TlsStream& next_layer() noexcept { return next_; }
  const TlsStream& next_layer() const noexcept { return next_; }

  // owner: what stays alive while a socket write is on its way; flushed: called after each
  // socket write completes.
  void SetOwner(std::weak_ptr<void> owner, std::function<void()> flushed) {
    owner_ = std::move(owner);
    flushed_ = std::move(flushed);
  }
  std::shared_ptr<void> Owner() const { return owner_.lock(); }
  // Bytes gathered or on their way, not yet handed to the socket.
  size_t Unsent() const { return pending_.size() + inflight_.size(); }

  // Whether a whole data message has been received and not yet taken (before any close
  // frame: reading that one answers it, which must go through the closing handshake).
  bool MessageWaiting() const { return frames_.MessageWaiting(); }
  // The oldest waiting message has been read.
  void TookMessage() { frames_.TookMessage(); }

  // Synchronous reads only take what is already here (the session reads that way only when
  // MessageWaiting() says a whole message is): should the two ever disagree, the connection
  // fails instead of the server blocking.
  template <class Buffers>
  size_t read_some(const Buffers& b, beast::error_code& ec) {
    ec = {};
    if (rpos_ == rlen_) {
      ec = asio::error::would_block;
      return 0;
    }
    return Take(b);
  }
  template <class Buffers>
  size_t read_some(const Buffers& b) {
    beast::error_code ec;
    size_t n = read_some(b, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          if (rpos_ < rlen_) {
            size_t n = Take(buffers);
            asio::post(get_executor(),
                       beast::bind_front_handler(std::move(handler), beast::error_code{}, n));
            return;
          }
          if (rbuf_.empty()) rbuf_.resize(kReadChunk);
          next_.async_read_some(asio::buffer(rbuf_), [this, buffers, h = std::move(handler)](
                                                         beast::error_code ec, size_t n) mutable {
            rpos_ = 0;
            rlen_ = n;
            frames_.Scan(rbuf_.data(), n);
            size_t got = rlen_ ? Take(buffers) : 0;
            std::move(h)(got ? beast::error_code{} : ec, got);
          });
        },
        token, b);
  }

  template <class Buffers>
  size_t write_some(const Buffers& b, beast::error_code& ec) {
    ec = failed_;
    if (ec) return 0;
    size_t n = 0;
    for (asio::const_buffer piece : beast::buffers_range_ref(b)) {
      auto* p = static_cast<const char*>(piece.data());
      pending_.insert(pending_.end(), p, p + piece.size());
      n += piece.size();
    }
    Flush();
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers& b) {
    beast::error_code ec;
    size_t n = write_some(b, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          beast::error_code ec;
          size_t n = write_some(buffers, ec);
          asio::post(get_executor(), beast::bind_front_handler(std::move(handler), ec, n));
        },
        token, b);
  }

  // Runs f once everything gathered has been handed to the socket (or writing failed).
  void AfterFlush(std::function<void()> f) {
    if (!writing_) return f();
    afterFlush_ = std::move(f);
  }

 private:
  // TLS records carry up to 16 KB; one read takes a whole one.
  static constexpr size_t kReadChunk = 32 * 1024;

  template <class Buffers>
  size_t Take(const Buffers& b) {
    size_t n = asio::buffer_copy(b, asio::buffer(rbuf_.data() + rpos_, rlen_ - rpos_));
    rpos_ += n;
    return n;
  }

  void Flush() {
    if (writing_ || pending_.empty() || failed_) return;
    inflight_.swap(pending_);
    pending_.clear();
    writing_ = true;
    asio::async_write(next_, asio::buffer(inflight_),
                      [this, keep = owner_.lock()](beast::error_code ec, size_t) {
                        writing_ = false;
                        inflight_.clear();
                        // A burst once buffered megabytes; do not hold on to them.
                        if (inflight_.capacity() > kMaxQueuedBytes / 8) inflight_.shrink_to_fit();
                        if (ec) {
                          failed_ = ec;
                          pending_.clear();
                        }
                        Flush();
                        if (flushed_) flushed_();
                        if (!writing_ && afterFlush_) std::exchange(afterFlush_, nullptr)();
                      });
  }

  TlsStream next_;
  std::weak_ptr<void> owner_;
  std::vector<uint8_t> rbuf_;
  size_t rpos_ = 0, rlen_ = 0;  // what Beast has not taken yet
  engine::net::FrameCounter frames_{false};
  std::function<void()> flushed_;
  std::vector<char> pending_, inflight_;
  bool writing_ = false;
  beast::error_code failed_;
  std::function<void()> afterFlush_;
};

// The closing handshake's last step, found by Beast through argument-dependent look-up.
// Synchronously it only comes after a bad frame among those taken on the spot, where the
// server must not wait for the client: TLS shuts down once the close frame is out, and the
// session stays until then.
void teardown(beast::role_type role, CorkStream& s, beast::error_code& ec) {
  ec = {};
  s.AfterFlush([role, &s, keep = s.Owner()] {
    // A client that never answers must not keep the session.
    beast::get_lowest_layer(s.next_layer()).expires_after(std::chrono::seconds(5));
    using beast::websocket::async_teardown;
    async_teardown(role, s.next_layer(), [keep](beast::error_code) {});
  });
}
// Asynchronously the gathered frames (the close frame among them) go out before TLS shuts
// down.
template <class Handler>
void async_teardown(beast::role_type role, CorkStream& s, Handler&& handler) {
  // std::function needs a copyable target; the handler is move-only.
  auto h = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
  s.AfterFlush([role, &s, h] {
    using beast::websocket::async_teardown;
    async_teardown(role, s.next_layer(), std::move(*h));
  });
}

class GameSession : public Session, public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(ServerState& state, TlsStream stream, std::string peer)
      : state_(state), ws_(std::move(stream)), peer_(std::move(peer)), id_(state.nextClientId++) {
    state_.Add(this);
  }

  ~GameSession() override {
    if (state_.games.erase(this))
      state_.log.Info("game: client " + std::to_string(id_) + " gone (" +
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
    ws_.binary(binary);
    beast::error_code ec;
    // A failed write shows up again on the reading side, which ends the session.
    ws_.write(bytes, ec);
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) {
      state_.log.Warning("game: handshake with " + peer_ + " failed: " + ec.message());
      return;
    }
    accepted_ = true;
    state_.games.insert(this);
    state_.log.Info("game: client " + std::to_string(id_) + " connected from " + peer_ + " (" +
                    std::to_string(state_.games.size()) + " connected)");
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
        state_.log.Info("game: client " + std::to_string(id_) +
                        " closed: " + std::to_string(why.code) + " " +
                        std::string(why.reason.data(), why.reason.size()));
      } else if (ec != asio::error::operation_aborted) {
        state_.log.Info("game: client " + std::to_string(id_) + " dropped: " + ec.message());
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

  ServerState& state_;
  websocket::stream<CorkStream> ws_;
  std::string peer_;
  uint64_t id_;
  beast::flat_buffer in_;
  bool accepted_ = false;
  bool closing_ = false;
  bool readPaused_ = false;
};

}  // namespace

void StartGameSession(ServerState& state, TlsStream stream, Request upgrade, std::string peer) {
  std::make_shared<GameSession>(state, std::move(stream), std::move(peer))
      ->Start(std::move(upgrade));
}

}  // namespace devserver::detail
