// The game endpoint: one WebSocket session per client, echo and broadcast.
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <variant>
#include <vector>

#include "GameProtocol.h"
#include "ServerInternal.h"

namespace devserver::detail {
namespace {

namespace websocket = beast::websocket;

struct CloseRequest {
  websocket::close_reason reason;
};

// One queued outgoing item. An echo owns the buffer it was read into (no copy); a broadcast
// shares one copy of the message between every recipient.
struct Outgoing {
  std::variant<beast::flat_buffer, std::shared_ptr<const std::string>, CloseRequest> what;
  bool binary = true;

  size_t Bytes() const {
    if (auto* own = std::get_if<beast::flat_buffer>(&what)) return own->size();
    if (auto* shared = std::get_if<std::shared_ptr<const std::string>>(&what))
      return (*shared)->size();
    return 0;
  }
};

// A client that sends faster than it reads its echoes stops being read past this much
// unsent data, so TCP pushes back on it instead of the server buffering without end.
constexpr size_t kMaxQueuedBytes = 8 * 1024 * 1024;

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
    // Whatever is being written finishes; the rest is dropped for the close.
    DropQueued(writing_ ? 1 : 0);
    Queue(Outgoing{CloseRequest{{websocket::close_code::going_away, "server shutting down"}}});
  }

  void Queue(Outgoing item) {
    if (closing_) return;
    queuedBytes_ += item.Bytes();
    queue_.push_back(std::move(item));
    if (!writing_) WriteNext();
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
    bool binary = ws_.got_binary();
    auto data = in_.cdata();
    GameCommand cmd =
        binary ? GameCommand::Parse(static_cast<const unsigned char*>(data.data()), data.size())
               : GameCommand{};
    switch (cmd.kind) {
      case GameCommand::Kind::Echo: Queue(Outgoing{std::exchange(in_, TakeSpare()), binary}); break;
      case GameCommand::Kind::Broadcast: {
        auto shared =
            std::make_shared<const std::string>(static_cast<const char*>(data.data()), data.size());
        in_.clear();
        std::vector<Session*> targets(state_.games.begin(), state_.games.end());
        for (Session* s : targets) static_cast<GameSession*>(s)->Queue(Outgoing{shared, true});
        break;
      }
      case GameCommand::Kind::Close:
        in_.clear();
        Queue(Outgoing{
            CloseRequest{{static_cast<websocket::close_code>(cmd.closeCode), cmd.closeReason}}});
        break;
    }
    if (queuedBytes_ > kMaxQueuedBytes)
      readPaused_ = true;
    else
      Read();
  }

  void WriteNext() {
    Outgoing& item = queue_.front();
    writing_ = true;
    if (auto* close = std::get_if<CloseRequest>(&item.what)) {
      closing_ = true;
      ws_.async_close(close->reason, [self = shared_from_this()](beast::error_code) {
        self->writing_ = false;
        self->DropQueued(0);
      });
      return;
    }
    ws_.binary(item.binary);
    auto done = [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWrite(ec); };
    if (auto* own = std::get_if<beast::flat_buffer>(&item.what))
      ws_.async_write(own->cdata(), std::move(done));
    else
      ws_.async_write(asio::buffer(*std::get<std::shared_ptr<const std::string>>(item.what)),
                      std::move(done));
  }

  void OnWrite(beast::error_code ec) {
    writing_ = false;
    queuedBytes_ -= queue_.front().Bytes();
    if (auto* own = std::get_if<beast::flat_buffer>(&queue_.front().what)) Recycle(std::move(*own));
    queue_.pop_front();
    if (ec) return DropQueued(0);
    if (readPaused_ && queuedBytes_ <= kMaxQueuedBytes / 2) {
      readPaused_ = false;
      Read();
    }
    if (!queue_.empty()) WriteNext();
  }

  void DropQueued(size_t keep) {
    if (queue_.size() > keep) queue_.erase(queue_.begin() + keep, queue_.end());
    queuedBytes_ = 0;
    for (const Outgoing& item : queue_) queuedBytes_ += item.Bytes();
  }

  beast::flat_buffer TakeSpare() {
    if (spare_.empty()) return {};
    beast::flat_buffer b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }

  void Recycle(beast::flat_buffer&& b) {
    if (spare_.size() >= 4 || b.capacity() > 1024 * 1024) return;
    b.clear();
    spare_.push_back(std::move(b));
  }

  ServerState& state_;
  websocket::stream<TlsStream> ws_;
  std::string peer_;
  uint64_t id_;
  beast::flat_buffer in_;
  std::deque<Outgoing> queue_;  // the front is being written while writing_
  std::vector<beast::flat_buffer> spare_;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool readPaused_ = false;
  size_t queuedBytes_ = 0;  // of the messages in queue_
};

}  // namespace

void StartGameSession(ServerState& state, TlsStream stream, Request upgrade, std::string peer) {
  std::make_shared<GameSession>(state, std::move(stream), std::move(peer))
      ->Start(std::move(upgrade));
}

}  // namespace devserver::detail
