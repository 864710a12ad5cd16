// The only translation unit that includes Beast, Asio and their TLS layer: it costs ~45 s and
// over a gigabyte to compile, so nothing of it may leak into a header.
#include "engine/net/WebSocket.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "engine/net/CorkStream.h"
#include "engine/net/DirectSocket.h"
#include "engine/net/FramePoll.h"
#include "engine/net/Tls.h"
#include "engine/net/Url.h"
#include "engine/runtime/FrameLoop.h"

namespace engine::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

asio::io_context& Io() {
  static asio::io_context io(1);
  return io;
}

detail::FramePoll& Poller() {
  static detail::FramePoll p("websocket", [] { WebSocket::Poll(); });
  return p;
}

void FlushGathered();

int& ClosingCount() {
  static int n = 0;  // main thread only, as every connection's state
  return n;
}

// Messages gathered in the frame's later steps leave before the frame waits.
detail::FramePoll& EndOfFrameFlush() {
  static detail::FramePoll p(
      "websocket-send", [] { FlushGathered(); }, FramePhase::Render);
  return p;
}

// How the client ends a connection (CorkStream's Side).
struct ClientSide {
  static constexpr bool kAfterHttp = true;

  // Synchronously the closing handshake's last step only comes after a failed write or a bad
  // frame among the messages read on the spot, on the main thread, which must not wait for
  // the peer: TLS shuts down once the close frame is out, within a few seconds, and the
  // connection stays until then.
  template <class S>
  static void Teardown(beast::role_type role, S& s, error_code& ec) {
    ec = {};
    s.AfterFlush([role, &s, keep = s.Owner()] {
      auto timer = std::make_shared<asio::steady_timer>(s.get_executor(), std::chrono::seconds(5));
      auto close = [&s] {
        error_code ignored;
        beast::get_lowest_layer(s).close(ignored);
      };
      timer->async_wait([close, keep](error_code e) {
        if (!e) close();
      });
      using beast::websocket::async_teardown;
      async_teardown(role, s.next_layer(), [close, timer, keep](error_code) {
        timer->cancel();
        close();
      });
    });
  }

  // TLS shutdown after the WebSocket close often ends in an error that means nothing: the
  // peer sent its own close frame after this side's close_notify ("application data after
  // close notify"), or dropped the connection without one. The connection is over either
  // way, and Beast would report that error in place of the real reason the connection ended.
  template <class S, class Handler>
  static void AsyncTeardown(beast::role_type role, S& s, Handler&& handler) {
    s.AfterFlush([role, &s, h = std::forward<Handler>(handler)]() mutable {
      using beast::websocket::async_teardown;
      async_teardown(role, s.next_layer(),
                     [h = std::move(h)](error_code) mutable { std::move(h)(error_code{}); });
    });
  }
};

using TlsStream = asio::ssl::stream<DirectSocket>;
using Cork = CorkStream<TlsStream, ClientSide>;
using Stream = websocket::stream<Cork>;

// One TLS context for every connection, trusting the system store by its hashed folder.
asio::ssl::context& SharedTlsContext() {
  static std::unique_ptr<asio::ssl::context> ctx;
  static std::string extraFor;
  if (!ctx || extraFor != ExtraCaFile()) {
    ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    ctx->add_verify_path(kSystemCaFolder);
    ctx->set_verify_mode(asio::ssl::verify_peer);
    detail::AddExtraCas(SSL_CTX_get_cert_store(ctx->native_handle()));
    extraFor = ExtraCaFile();
  }
  return *ctx;
}

bool IsIpLiteral(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// The close code a failure stands for: what this side sent when it failed the connection
// for the peer's fault, 1006 when the connection was simply lost.
int CloseCodeFor(const error_code& ec) {
  if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow)
    return 1009;
  if (ec == websocket::error::bad_frame_payload) return 1007;
  if (ec.category() == error_code(websocket::error::closed).category()) return 1002;
  return 1006;
}

std::string Describe(const error_code& ec) {
  if (ec == websocket::error::bad_frame_payload) return "invalid UTF-8 in a text message";
  if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow)
    return "message larger than " + std::to_string(WebSocket::kMaxMessageBytes) + " bytes";
  if (ec == websocket::error::bad_close_code) return "invalid close code from the server";
  if (ec == beast::error::timeout) return "the server did not answer in time";
  return ec.message();
}

// A send starts its write at once unless the connection started one less than this long
// ago: then it is gathered with the sends after it, and they leave together with the first
// send after the window, after the handlers of the messages read in one go have run, at the
// next hand-off step, or before the frame waits, whichever comes first. A lone message
// leaves in the call; a burst costs one TLS record and one system call per window instead
// of per message.
constexpr auto kGatherWindow = std::chrono::milliseconds(1);

class Connection;
// Connections holding gathered messages.
std::vector<std::weak_ptr<Connection>>& Gathering() {
  static std::vector<std::weak_ptr<Connection>> list;
  return list;
}

class Connection final : public WebSocket, public std::enable_shared_from_this<Connection> {
 public:
  explicit Connection(std::string url) : WebSocket(std::move(url)), resolver_(Io()) {}
  ~Connection() override { SetState(WebSocketState::Closed); }

  WebSocketState state() const override { return state_; }
  void SetHandlers(WebSocketHandlers handlers) override { h_ = std::move(handlers); }

  void Connect() override {
    if (state_ != WebSocketState::Idle)
      throw std::runtime_error("WebSocket::Connect: already used for " + url_);
    SetState(WebSocketState::Connecting);
    Poller().Install();
    EndOfFrameFlush().Install();
    auto parsed = ParseWsUrl(url_);
    if (!parsed) return FailLater(parsed.error());
    addr_ = parsed.value();
    if (!addr_.secure) return FailLater("only wss:// addresses are supported: " + url_);
    resolver_.async_resolve(
        addr_.host, addr_.port,
        [self = shared_from_this()](error_code ec, tcp::resolver::results_type r) {
          self->OnResolved(ec, std::move(r));
        });
  }

  bool Send(std::span<const uint8_t> bytes) override {
    if (state_ != WebSocketState::Open) return false;
    Cork& cork = ws_->next_layer();
    const auto now = std::chrono::steady_clock::now();
    error_code ec;
    cork.Gather(true);  // the frame's pieces go as one write
    ws_->write(asio::buffer(bytes.data(), bytes.size()), ec);
    cork.Gather(false);
    if (now - lastWrite_ < kGatherWindow) {
      if (!gathered_) Gathering().push_back(weak_from_this());
      gathered_ = true;
    } else {
      lastWrite_ = now;
      gathered_ = false;
      cork.FlushGathered();
    }
    // A failed write shows up again on the reading side, which reports it.
    return !ec;
  }

  void FlushGathered() {
    if (!gathered_ || !ws_) return;
    gathered_ = false;
    ws_->next_layer().FlushGathered();
  }

  void Close(uint16_t code, std::string_view reason) override {
    switch (state_) {
      case WebSocketState::Idle: SetState(WebSocketState::Closed); break;
      case WebSocketState::Connecting:
        SetState(WebSocketState::Closed);
        resolver_.cancel();
        if (ws_) {
          error_code ignored;
          beast::get_lowest_layer(*ws_).close(ignored);
        }
        break;
      case WebSocketState::Open:
        SetState(WebSocketState::Closing);
        ws_->async_close(websocket::close_reason(websocket::close_code(code), std::string(reason)),
                         [self = shared_from_this()](error_code ec) { self->OnClosed(ec); });
        break;
      case WebSocketState::Closing:
      case WebSocketState::Closed: break;
    }
  }

 private:
  void FailLater(std::string message) {
    asio::post(Io(), [self = shared_from_this(), message = std::move(message)] {
      self->FailConnect(message);
    });
  }

  void FailConnect(const std::string& message) {
    if (state_ != WebSocketState::Connecting) return;
    SetState(WebSocketState::Closed);
    Abandon();
    if (auto f = h_.onError) f(message);
  }

  void Abandon() {
    if (!ws_) return;
    error_code ignored;
    beast::get_lowest_layer(*ws_).close(ignored);
  }

  std::string Where() const { return addr_.host + ":" + addr_.port; }

  void OnResolved(error_code ec, tcp::resolver::results_type results) {
    if (state_ != WebSocketState::Connecting) return;
    if (ec) return FailConnect("cannot resolve " + addr_.host + ": " + ec.message());
    ws_ = std::make_unique<Stream>(Io(), SharedTlsContext());
    ws_->next_layer().SetOwner(weak_from_this());
    ws_->next_layer().next_layer().next_layer().SetOwner(weak_from_this());
    TlsStream& tls = ws_->next_layer().next_layer();
    // OpenSSL's own name check (rather than a verify callback) leaves the precise reason,
    // "hostname mismatch", in the verify result for the error text.
    X509_VERIFY_PARAM* param = SSL_get0_param(tls.native_handle());
    if (IsIpLiteral(addr_.host)) {
      X509_VERIFY_PARAM_set1_ip_asc(param, addr_.host.c_str());
    } else {
      SSL_set_tlsext_host_name(tls.native_handle(), addr_.host.c_str());
      X509_VERIFY_PARAM_set1_host(param, addr_.host.c_str(), 0);
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    asio::async_connect(beast::get_lowest_layer(*ws_), results,
                        [self = shared_from_this()](error_code ec, const tcp::endpoint&) {
                          self->OnConnected(ec);
                        });
  }

  void OnConnected(error_code ec) {
    if (state_ != WebSocketState::Connecting) return;
    if (ec) return FailConnect("cannot connect to " + Where() + ": " + ec.message());
    // Messages are small and latency matters more than packet count.
    beast::get_lowest_layer(*ws_).set_option(tcp::no_delay(true), ec);
    FrameLoop::WatchArrivals(beast::get_lowest_layer(*ws_).native_handle());
    ws_->next_layer().next_layer().async_handshake(
        asio::ssl::stream_base::client,
        [self = shared_from_this()](error_code ec) { self->OnTlsHandshake(ec); });
  }

  void OnTlsHandshake(error_code ec) {
    if (state_ != WebSocketState::Connecting) return;
    if (ec) {
      std::string message = "TLS handshake with " + Where() + " failed: " + ec.message();
      long verify = SSL_get_verify_result(ws_->next_layer().next_layer().native_handle());
      if (verify != X509_V_OK)
        message += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
      return FailConnect(message);
    }
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    ws_->read_message_max(kMaxMessageBytes);
    ws_->auto_fragment(false);
    // Masking goes through this buffer: large enough that a big message is framed in one
    // pass instead of one pass per 4 KB.
    ws_->write_buffer_bytes(64 * 1024);
    ws_->binary(true);
    ws_->async_handshake(addr_.hostHeader, addr_.target,
                         [self = shared_from_this()](error_code ec) { self->OnHandshake(ec); });
  }

  void OnHandshake(error_code ec) {
    if (state_ != WebSocketState::Connecting) return;
    if (ec) return FailConnect("WebSocket handshake with " + Where() + " failed: " + ec.message());
    SetState(WebSocketState::Open);
    auto self = shared_from_this();
    if (auto f = h_.onOpen) f();
    if (state_ == WebSocketState::Open || state_ == WebSocketState::Closing) Read();
  }

  void Read() {
    ws_->async_read(buffer_,
                    [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    Cork& below = ws_->next_layer();
    bool drained = false;
    if (!ec) {
      below.TookMessage();
      Deliver();
      // The messages already here are read on the spot: a round through the event loop
      // for each would cost more than the message itself. Not while closing, when Beast's
      // close operation reads too.
      while (state_ == WebSocketState::Open && below.MessageWaiting()) {
        ws_->read(buffer_, ec);
        if (ec) break;
        below.TookMessage();
        Deliver();
      }
      // Replies the handlers sent go as one write, now.
      net::FlushGathered();
      if (!ec) {
        if (state_ == WebSocketState::Open || state_ == WebSocketState::Closing) Read();
        return;
      }
      // Failing there, Beast has queued its close frame; the socket closes once it is out.
      drained = true;
    }
    // A close this side started is reported when the closing handshake ends.
    if (state_ == WebSocketState::Closed || state_ == WebSocketState::Closing) return;
    SetState(WebSocketState::Closed);
    if (ec == websocket::error::closed) return RaisePeerClose();
    std::string message = Describe(ec);
    if (!drained) Abandon();
    if (auto f = h_.onError) f(message);
    if (auto f = h_.onClose) f(CloseCodeFor(ec), message);
  }

  void Deliver() {
    auto data = buffer_.cdata();
    if (auto f = h_.onMessage)
      f(std::span<const uint8_t>(static_cast<const uint8_t*>(data.data()), data.size()));
    buffer_.consume(buffer_.size());
  }

  // The closing handshake this side started has ended.
  void OnClosed(error_code ec) {
    if (state_ == WebSocketState::Closed) return;
    SetState(WebSocketState::Closed);
    if (!ec) return RaisePeerClose();
    Abandon();
    if (auto f = h_.onClose) f(CloseCodeFor(ec), Describe(ec));
  }

  void RaisePeerClose() {
    const websocket::close_reason& r = ws_->reason();
    int code = r.code == websocket::close_code::none ? 1005 : int(r.code);
    if (auto f = h_.onClose) f(code, std::string_view(r.reason.data(), r.reason.size()));
  }

  // Connections in the closing handshake are counted, so a quitting program can let them
  // finish (FinishClosing) instead of dropping them mid-way.
  void SetState(WebSocketState s) {
    if (s == state_) return;
    if (state_ == WebSocketState::Closing) --ClosingCount();
    if (s == WebSocketState::Closing) ++ClosingCount();
    state_ = s;
  }

  tcp::resolver resolver_;
  std::unique_ptr<Stream> ws_;
  beast::flat_buffer buffer_;
  WebSocketHandlers h_;
  WebSocketState state_ = WebSocketState::Idle;
  WsAddress addr_;
  std::chrono::steady_clock::time_point lastWrite_{};
  bool gathered_ = false;
};

void FlushGathered() {
  auto list = std::move(Gathering());
  Gathering().clear();
  for (auto& weak : list)
    if (auto c = weak.lock()) c->FlushGathered();
}

// What callers hold. The connection itself lives on while its operations run (closing takes
// a round trip), so letting go of it must first silence it.
class Owned final : public WebSocket {
 public:
  explicit Owned(std::string url)
      : WebSocket(url), c_(std::make_shared<Connection>(std::move(url))) {}
  ~Owned() override {
    c_->SetHandlers({});
    c_->Close(1000, {});
  }
  WebSocketState state() const override { return c_->state(); }
  void SetHandlers(WebSocketHandlers handlers) override { c_->SetHandlers(std::move(handlers)); }
  void Connect() override { c_->Connect(); }
  bool Send(std::span<const uint8_t> bytes) override { return c_->Send(bytes); }
  void Close(uint16_t code, std::string_view reason) override { c_->Close(code, reason); }

 private:
  std::shared_ptr<Connection> c_;
};

}  // namespace

std::shared_ptr<WebSocket> WebSocket::Create(std::string url) {
  return std::make_shared<Owned>(std::move(url));
}

bool WebSocket::FinishClosing(double seconds) {
  FlushGathered();
  asio::io_context& io = Io();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  while (ClosingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    io.restart();
    io.run_one_until(deadline);
  }
  return ClosingCount() == 0;
}

void WebSocket::Poll() {
  FlushGathered();
  asio::io_context& io = Io();
  io.restart();
  io.poll();
}

}  // namespace engine::net
