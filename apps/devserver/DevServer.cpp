/*
 * Runs an HTTP and WebSocket server over TLS on the loopback address, all on one asio event loop.
 * An accepted socket waits bare until its first bytes come, then becomes an HTTP session, which
 * answers from the routes first and the static files second, or hands its TLS stream on to a game
 * session or a log stream. The connection objects here live through the shared pointers in their
 * pending handlers and enter themselves in the shared ServerState, which the stop sequence walks.
 * Listen has to succeed before Run, which blocks until a signal brings the server down.
 */
#include "DevServer.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <csignal>

#include "ServerInternal.h"
#include "StaticFiles.h"
#include "engine/runtime/Text.h"

namespace devserver {
namespace {

using namespace detail;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Out of descriptors, accepting again at once fails again at once: the loop waits this long.
constexpr auto kAcceptPause = 100ms;
constexpr size_t kBodyLimit = 64 * 1024 * 1024;
constexpr auto kShutdownGrace = 3s;
// LogStream spells this name out in its hand-written header, so a change here has to be made there
// as well.
constexpr const char* kServerName = "gameshell-devserver";
// Log events a page has not taken yet past this size end its stream (it reconnects and
// resumes from the kept lines).
constexpr size_t kMaxUnsentEvents = 1024 * 1024;
// A comment line this often keeps proxies and the page's connection from idling out, and
// shows a page that went away.
constexpr auto kEventPing = 15s;

// Asked just for WebSocket upgrades; a plain GET of / goes on to the routes and static files.
bool IsGameEndpoint(std::string_view path) { return path == "/" || path == "/game"; }

// Errors that only mean the peer went away or we closed the connection ourselves.
bool PeerGone(const beast::error_code& ec) {
  // A time-out counts too: a keep-alive connection that idles out in Read is a normal end, not
  // worth a warning.
  return ec == asio::error::operation_aborted || ec == asio::error::eof ||
         ec == beast::error::timeout || ec == http::error::end_of_stream ||
         ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::error::bad_descriptor;
}

// The log as server-sent events: the kept lines first (after the one a reconnecting page
// names), then each new one. Only written to; one read stays pending, so a page that closes
// ends the stream at once.
class LogStream : public Session, public std::enable_shared_from_this<LogStream> {
 public:
  LogStream(ServerState& state, TlsStream stream)
      : state_(state), stream_(std::move(stream)), ping_(state.ioc) {
    state_.Add(this);
  }
  // Abort sets listener_ to 0 after unlistening, so this does not do it a second time.
  ~LogStream() override {
    if (listener_) state_.log.Unlisten(listener_);
    state_.Remove(this);
  }

  void Start(const Request& req) {
    // from_chars writes nothing when it fails, so a missing, unreadable or overflowing id leaves
    // 0.
    uint64_t after = 0;
    if (auto it = req.find("Last-Event-ID"); it != req.end()) {
      std::string_view v = Std(it->value());
      std::from_chars(v.data(), v.data() + v.size(), after);
    }
    // The stream has no known length, so there is no Content-Length and the end of the connection
    // ends the response. The retry field makes the browser wait 1000 ms before it reconnects.
    pending_ =
        "HTTP/1.1 200 OK\r\nServer: gameshell-devserver\r\nContent-Type: text/event-stream; "
        "charset=utf-8\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
        "Connection: close\r\n\r\nretry: 1000\n\n";
    for (const LogLine& line : state_.log.LinesAfter(after)) Append(line);
    // The log gets a weak pointer, so that the stream's life hangs on its own pending handlers and
    // not on the log's listener.
    std::weak_ptr<LogStream> weak = weak_from_this();
    listener_ = state_.log.Listen([weak](const LogLine& line) {
      if (auto self = weak.lock()) self->Queue(line);
    });
    // The read stays pending for as long as the page is open, so it starts without a deadline. The
    // time-out Flush sets later applies to the write it starts, not to a read already under way.
    beast::get_lowest_layer(stream_).expires_never();
    stream_.async_read_some(asio::buffer(readByte_),
                            [self = shared_from_this()](beast::error_code, size_t) {
                              // A page sends nothing on this connection: bytes or an end
                              // both mean it is done.
                              self->Abort();
                            });
    Ping();
    Flush();
  }

  void Shutdown() override { Abort(); }
  void Abort() override {
    // The read, a failed write, an overfull queue and the shutdown can each lead here for the same
    // stream; later calls do nothing.
    if (closed_) return;
    closed_ = true;
    ping_.cancel();
    if (listener_) state_.log.Unlisten(listener_);
    listener_ = 0;
    beast::error_code ec;
    // Closing the socket makes the pending read and write finish with an error. Once their
    // handlers have dropped their pointers, the stream is destroyed.
    beast::get_lowest_layer(stream_).socket().close(ec);
  }

 private:
  void Queue(const LogLine& line) {
    if (closed_) return;
    Append(line);
    if (pending_.size() > kMaxUnsentEvents) return Abort();
    // Never written from inside the log call: the line may come from the middle of another
    // session's handler.
    if (flushPosted_) return;
    // Lines logged before the posted flush runs share it: ten log calls in one handler cause one
    // post.
    flushPosted_ = true;
    asio::post(state_.ioc, [self = shared_from_this()] {
      self->flushPosted_ = false;
      self->Flush();
    });
  }

  void Append(const LogLine& line) {
    pending_ += "id: " + std::to_string(line.seq) + "\n";
    // A line break would end the field: each part goes on a data line of its own, which the
    // page gets joined by "\n".
    std::string_view rest = line.text;
    while (true) {
      size_t cut = rest.find_first_of("\r\n");
      pending_ += "data: ";
      pending_ += rest.substr(0, cut);
      pending_ += '\n';
      if (cut == std::string_view::npos) break;
      rest = rest.substr(cut + 1);
    }
    pending_ += '\n';
  }

  void Ping() {
    ping_.expires_after(kEventPing);
    ping_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // Cancelling cannot recall a timer that has already expired and queued its handler without
      // an error, so closed_ is checked as well.
      if (ec || self->closed_) return;
      // A line that starts with a colon is a comment in an event stream, so the page's onmessage
      // does not see it.
      self->pending_ += ": ping\n\n";
      self->Flush();
      self->Ping();
    });
  }

  void Flush() {
    // Two async_write calls must not overlap on one stream. What arrives during a write stays in
    // pending_ until the write's handler calls Flush again.
    if (writing_ || pending_.empty() || closed_) return;
    writing_ = true;
    // The bytes must stay in place until the write ends, so they move to sending_, which Append
    // does not touch.
    sending_.swap(pending_);
    pending_.clear();
    beast::get_lowest_layer(stream_).expires_after(state_.idleTimeout);
    asio::async_write(stream_, asio::buffer(sending_),
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        self->writing_ = false;
                        self->sending_.clear();
                        if (ec) return self->Abort();
                        self->Flush();
                      });
  }

  ServerState& state_;
  TlsStream stream_;
  asio::steady_timer ping_;
  uint64_t listener_ = 0;
  std::string pending_, sending_;
  // A member, since the buffer has to outlive the pending read.
  char readByte_[1];
  bool writing_ = false, flushPosted_ = false, closed_ = false;
};

// One TLS connection, taken round a cycle of Read, OnRead, one response and Send, which reads
// again or closes. The next request is read after the previous answer is written, so answers keep
// the order of the requests and response_ needs to hold just one message.
class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(ServerState& state, const Routes& routes, const StaticFiles& files, ssl::context& tls,
              tcp::socket socket, std::string peer)
      : state_(state),
        routes_(routes),
        files_(files),
        stream_(std::move(socket), tls),
        peer_(std::move(peer)) {
    state_.Add(this);
  }
  ~HttpSession() override { state_.Remove(this); }

  void Start() {
    beast::get_lowest_layer(stream_).expires_after(state_.idleTimeout);
    stream_.async_handshake(
        ssl::stream_base::server,
        [self = shared_from_this()](beast::error_code ec) { self->OnHandshake(ec); });
  }

  void Shutdown() override { Abort(); }

  void Abort() override {
    // After a handover stream_ has been moved from, and closing the connection is up to its new
    // owner.
    if (handedOff_) return;
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().close(ec);
  }

 private:
  void OnHandshake(beast::error_code ec) {
    if (ec) {
      if (ec != asio::error::operation_aborted && ec != asio::error::eof)
        state_.log.Warning("tls handshake with " + peer_ + " failed: " + ec.message());
      // With no further operation started, the last pointer goes with this handler, which destroys
      // the session and closes the socket.
      return;
    }
    Read();
  }

  void Read() {
    // A parser serves one message, so each request gets a new one and the limit is set again.
    // buffer_ stays, since it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    beast::get_lowest_layer(stream_).expires_after(state_.idleTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream) return Close();
    if (ec) {
      if (!PeerGone(ec)) state_.log.Warning("http read from " + peer_ + " failed: " + ec.message());
      // The rest of the body is still unread, so the connection cannot carry another request; this
      // answer closes it.
      if (ec == http::error::body_limit) SendText(http::status::payload_too_large, "too large\n");
      return;
    }
    Request req = parser_->release();
    std::string_view target = Std(req.target());
    // A view into req, so req must stay in place while path is used; Handle binds req by reference
    // and does not move from it. "/a?x=1" gives "/a", and without a question mark find returns
    // npos and the whole target is the path.
    std::string_view path = target.substr(0, target.find('?'));

    if (beast::websocket::is_upgrade(req)) {
      if (!IsGameEndpoint(path) || state_.stopping) {
        Log(req, 404);
        return SendText(http::status::not_found, "no game endpoint here\n", req, true);
      }
      // Set before the move, so that an Abort does not reach for the emptied stream_.
      handedOff_ = true;
      StartGameSession(state_, std::move(stream_), std::move(req), peer_);
      return;
    }
    // While the server is stopping, the request falls through to Handle and gets an ordinary
    // answer with keep-alive off.
    if (!state_.logStreamPath.empty() && path == state_.logStreamPath &&
        req.method() == http::verb::get && !state_.stopping) {
      Log(req, 200);
      handedOff_ = true;
      std::make_shared<LogStream>(state_, std::move(stream_))->Start(req);
      return;
    }
    Handle(std::move(req), path);
  }

  void Handle(Request&& req, std::string_view path) {
    std::string method(Std(req.method_string()));
    // A route wins over a static file of the same path.
    if (const RouteHandler* handler = routes_.Find(method, path)) return Route(*handler, req, path);

    bool head = req.method() == http::verb::head;
    StaticFile file = files_.Resolve(path);
    if (req.method() != http::verb::get && !head) {
      // A path that exists as a file or under another method's route gets 405, an unknown one 404.
      bool exists = file.status == FileLookup::Found || routes_.HasPath(path);
      http::status status = exists ? http::status::method_not_allowed : http::status::not_found;
      Log(req, static_cast<int>(status));
      return SendText(status, exists ? "method not allowed\n" : "not found\n", req);
    }
    switch (file.status) {
      case FileLookup::Found: break;
      case FileLookup::NotFound:
        Log(req, 404);
        return SendText(http::status::not_found, "not found\n", req);
      case FileLookup::Forbidden:
        Log(req, 403);
        return SendText(http::status::forbidden, "forbidden\n", req);
      case FileLookup::BadRequest:
        Log(req, 400);
        return SendText(http::status::bad_request, "bad request\n", req);
    }

    if (head) {
      http::response<http::empty_body> res{http::status::ok, req.version()};
      Decorate(res, req, file.contentType);
      // The length a GET would announce. Without it need_eof would be true and the connection
      // would close after the answer.
      res.content_length(file.size);
      Log(req, 200, file.size);
      return Send(std::move(res));
    }
    beast::error_code ec;
    http::file_body::value_type body;
    body.open(file.path.c_str(), beast::file_mode::scan, ec);
    // The file may have gone or become unreadable since Resolve looked it up.
    if (ec) {
      Log(req, 404);
      return SendText(http::status::not_found, "not found\n", req);
    }
    http::response<http::file_body> res{std::piecewise_construct, std::make_tuple(std::move(body)),
                                        std::make_tuple(http::status::ok, req.version())};
    Decorate(res, req, file.contentType);
    res.content_length(file.size);
    Log(req, 200, file.size);
    Send(std::move(res));
  }

  void Route(const RouteHandler& handler, const Request& req, std::string_view path) {
    HttpRequest in;
    in.method = std::string(Std(req.method_string()));
    in.target = std::string(Std(req.target()));
    in.path = std::string(path);
    // For "/a?x=1" the path has 2 characters and the query starts at index 3. A target that ends
    // in the question mark gives an empty query, as substr accepts a start equal to the size.
    if (in.target.size() > in.path.size()) in.query = in.target.substr(in.path.size() + 1);
    // Names are lowered so that handlers can look them up in one spelling, such as
    // x-console-token.
    for (const auto& field : req)
      in.headers[engine::AsciiLower(std::string(Std(field.name_string())))] =
          std::string(Std(field.value()));
    in.body = req.body();

    HttpResponse out;
    try {
      out = handler(in);
    } catch (const std::exception& e) {
      // Uncaught, the exception would leave through ioc.run() and end serving for all connections,
      // not just this request.
      state_.log.Error(in.method + " " + in.path + " failed: " + e.what());
      out = HttpResponse{500, "text/plain; charset=utf-8", "internal error\n"};
    }
    http::response<http::string_body> res{static_cast<http::status>(out.status), req.version()};
    Decorate(res, req, out.contentType);
    // set replaces, so a header from the handler overrides what Decorate put in, Cache-Control for
    // example.
    for (const auto& [name, value] : out.headers) res.set(Beast(name), Beast(value));
    if (req.method() != http::verb::head) res.body() = std::move(out.body);
    res.prepare_payload();
    if (!out.quiet || out.status != 200) Log(req, out.status, res.body().size());
    Send(std::move(res));
  }

  template <class Body>
  void Decorate(http::response<Body>& res, const Request& req, std::string_view type) {
    res.set(http::field::server, kServerName);
    res.set(http::field::content_type, Beast(type));
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(req.keep_alive() && !state_.stopping);
  }

  void SendText(http::status status, std::string_view text, const Request& req,
                bool close = false) {
    http::response<http::string_body> res{status, req.version()};
    Decorate(res, req, "text/plain; charset=utf-8");
    if (status == http::status::method_not_allowed) res.set(http::field::allow, "GET, HEAD");
    if (close) res.keep_alive(false);
    if (req.method() != http::verb::head) res.body() = std::string(text);
    res.prepare_payload();
    Send(std::move(res));
  }

  // For a request that could not be parsed: no version or method to go by.
  void SendText(http::status status, std::string_view text) {
    Request req;
    // Beast writes HTTP/1.1 as 11. The method stays unset, which is not HEAD, so the text is sent
    // as the body.
    req.version(11);
    req.keep_alive(false);
    SendText(status, text, req, true);
  }

  template <class Body>
  void Send(http::response<Body>&& msg) {
    // The message must live until the write ends; response_ is a pointer to void so that it can
    // hold a message of whichever body type.
    auto res = std::make_shared<http::response<Body>>(std::move(msg));
    response_ = res;
    // True when nothing can follow on this connection: keep-alive is off, or the response does not
    // announce its length.
    bool close = res->need_eof();
    beast::get_lowest_layer(stream_).expires_after(state_.idleTimeout);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), close](beast::error_code ec, size_t) {
                        self->response_.reset();
                        if (ec) return;
                        if (close) return self->Close();
                        self->Read();
                      });
  }

  void Close() {
    // A peer that does not answer the TLS shutdown holds the session for 5 seconds at most; the
    // empty handler then drops the pointer to it.
    beast::get_lowest_layer(stream_).expires_after(5s);
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
  }

  void Log(const Request& req, int status, uint64_t bytes = 0) {
    std::string line = peer_ + " " + std::string(Std(req.method_string())) + " " +
                       std::string(Std(req.target())) + " " + std::to_string(status);
    if (status == 200) line += " " + std::to_string(bytes);
    state_.log.Info(line);
  }

  ServerState& state_;
  const Routes& routes_;
  const StaticFiles& files_;
  TlsStream stream_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<void> response_;  // the message being written
  bool handedOff_ = false;
};

// A connection accepted but silent so far: a socket and a timer, nothing more, so many idle
// connections cost little. Its TLS stream and buffers are made once its first bytes arrive;
// it is closed when none come within the idle time-out.
class WaitingConnection : public Session, public std::enable_shared_from_this<WaitingConnection> {
 public:
  using Ready = std::function<void(tcp::socket)>;
  WaitingConnection(ServerState& state, tcp::socket socket, Ready ready)
      : state_(state), socket_(std::move(socket)), timer_(state.ioc), ready_(std::move(ready)) {
    state_.Add(this);
  }
  ~WaitingConnection() override { state_.Remove(this); }

  void Start() {
    timer_.expires_after(state_.idleTimeout);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Abort();
    });
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      // Bytes or a closed socket end the wait; a timer left running would keep this object alive
      // for the rest of the idle time-out.
      self->timer_.cancel();
      if (ec || !self->socket_.is_open() || self->state_.stopping) return;
      // Readable with nothing to read: the peer left without a word, and costs nothing more.
      char byte;
      // MSG_PEEK leaves the byte for the TLS handshake, and MSG_DONTWAIT keeps the loop from
      // blocking. 0 means the end of the stream; an error gives -1 and is left to the handshake.
      if (::recv(self->socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        return self->Abort();
      // The HTTP session enters itself in the state before this object leaves it, so the session
      // set does not run empty during the handover.
      self->ready_(std::move(self->socket_));
    });
  }
  void Shutdown() override { Abort(); }
  void Abort() override {
    beast::error_code ec;
    socket_.close(ec);
    timer_.cancel();
  }

 private:
  ServerState& state_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  Ready ready_;
};

}  // namespace

// Handlers capture a bare pointer or reference to this object, so its address must not change
// while the loop runs; DevServer keeps it on the heap.
struct DevServer::Impl {
  Impl(Config c, Routes r, ServerLog& log)
      : config(std::move(c)),
        routes(std::move(r)),
        files(config.root),
        tls(ssl::context::tls_server),
        state(ioc, log),
        acceptor(ioc),
        signals(ioc, SIGINT, SIGTERM),
        grace(ioc),
        acceptPause(ioc) {
    state.idleTimeout = config.idleTimeout;
    state.logStreamPath = config.logStreamPath;
  }

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        if (ec == asio::error::operation_aborted || state.stopping) return;
        AcceptFailed(ec);
        if (!OutOfResources(ec)) return Accept();
        // The connection stays in the backlog until a descriptor is free again.
        acceptPause.expires_after(kAcceptPause);
        acceptPause.async_wait([this](beast::error_code e) {
          if (!e && !state.stopping) Accept();
        });
        return;
      }
      beast::error_code ignored;
      // Round trips are what the game client measures: never hold back small frames.
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<WaitingConnection>(state, std::move(socket), [this](tcp::socket ready) {
        beast::error_code e;
        std::string peer = "?";
        // A peer that has already gone has no remote endpoint any more and appears in the log as
        // "?".
        auto remote = ready.remote_endpoint(e);
        if (!e) peer = remote.address().to_string() + ":" + std::to_string(remote.port());
        std::make_shared<HttpSession>(state, routes, files, tls, std::move(ready), std::move(peer))
            ->Start();
      })->Start();
      Accept();
    });
  }

  static bool OutOfResources(const beast::error_code& ec) {
    // Covers the descriptor limit of the process as well as that of the whole system.
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
           ec == asio::error::no_memory || ec == boost::system::errc::too_many_files_open_in_system;
  }

  // One line a second at most, however fast accepting fails.
  void AcceptFailed(const beast::error_code& ec) {
    const auto now = std::chrono::steady_clock::now();
    // The first failure is logged and sets the count to 1. If 9 more follow within the second, the
    // count is 10, and the next failure after that logs "9 more". The test for a count above 0
    // keeps the unset time from being compared.
    if (acceptFailures > 0 && now - acceptFailureLogged < 1s) {
      ++acceptFailures;
      return;
    }
    std::string line = "accept failed: " + ec.message();
    if (acceptFailures > 1)
      line += " (" + std::to_string(acceptFailures - 1) + " more failures in the last second)";
    state.log.Warning(line);
    acceptFailureLogged = now;
    acceptFailures = 1;
  }

  void Stop(int signal) {
    if (state.stopping) return;
    // Set before the closing starts, since the accept, upgrade and keep-alive checks read it.
    state.stopping = true;
    state.log.Info("devserver: stopping on signal " + std::to_string(signal) + ", closing " +
                   std::to_string(state.sessions.size()) + " sessions");
    beast::error_code ec;
    acceptor.close(ec);
    acceptPause.cancel();
    // With the acceptor closed and no sessions left, the loop runs out of work and ioc.run()
    // returns by itself.
    if (state.sessions.empty()) return;
    // Uncancelled, the grace timer would hold the loop open for the rest of its 3 seconds after
    // the sessions are gone.
    state.onIdle = [this] { grace.cancel(); };
    // Sessions take themselves out of the set when they are destroyed, which would upset a loop
    // over the set itself.
    std::vector<Session*> live(state.sessions.begin(), state.sessions.end());
    for (Session* s : live) s->Shutdown();
    // Peers that never answer a close must not keep the process alive.
    grace.expires_after(kShutdownGrace);
    grace.async_wait([this](beast::error_code ec) {
      if (ec) return;
      state.log.Warning("devserver: " + std::to_string(state.sessions.size()) +
                        " sessions did not close in time");
      // Makes ioc.run() return with operations of the remaining sessions still pending; Run then
      // aborts those sessions.
      ioc.stop();
    });
  }

  Config config;
  Routes routes;
  StaticFiles files;
  // Declared ahead of the state, acceptor, signals and timers, which are built from it and so are
  // destroyed before it. The 1 tells asio that a single thread runs the loop; handlers therefore
  // do not overlap, and the sessions here take no locks.
  asio::io_context ioc{1};
  ssl::context tls;
  ServerState state;
  tcp::acceptor acceptor;
  asio::signal_set signals;
  asio::steady_timer grace;
  asio::steady_timer acceptPause;
  std::chrono::steady_clock::time_point acceptFailureLogged;
  uint64_t acceptFailures = 0;  // since the last line logged, that one included
};

DevServer::DevServer(Config config, Routes routes, ServerLog& log)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(routes), log)) {}

// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
DevServer::~DevServer() = default;

engine::Result<uint16_t> DevServer::Listen() {
  using R = engine::Result<uint16_t>;
  Impl& m = *impl_;
  try {
    // TLS 1.2 and later remain allowed.
    m.tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                      ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    m.tls.use_certificate_chain_file(m.config.certFile.string());
    m.tls.use_private_key_file(m.config.keyFile.string(), ssl::context::pem);
  } catch (const boost::system::system_error& e) {
    return R::Fail("cannot load the TLS certificate " + m.config.certFile.string() + " / key " +
                   m.config.keyFile.string() + ": " + e.what());
  }

  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), m.config.port);
  m.acceptor.open(endpoint.protocol(), ec);
  // Lets a restarted server bind the port while connections of the last run are still in
  // TIME_WAIT. Each step runs only if ec is still clear, so the first error is the one reported.
  if (!ec) m.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) m.acceptor.bind(endpoint, ec);
  if (!ec) m.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return R::Fail("cannot listen on 127.0.0.1:" + std::to_string(m.config.port) + ": " +
                   ec.message());
  }
  // With port 0 in the config the system picks a free port, and this is the number it chose.
  return m.acceptor.local_endpoint().port();
}

void DevServer::Run() {
  Impl& m = *impl_;
  m.signals.async_wait([&m](beast::error_code ec, int signal) {
    if (!ec) m.Stop(signal);
  });
  m.Accept();
  m.ioc.run();
  // Stopped with sessions still open: fail their pending operations and let those handlers
  // run, so every session is gone before the state they point to.
  if (!m.state.sessions.empty()) {
    std::vector<Session*> live(m.state.sessions.begin(), m.state.sessions.end());
    for (Session* s : live) s->Abort();
    // A loop that has returned from run() stays stopped, and run_for would return at once without
    // this. The 2 seconds bound the wait for the aborted handlers.
    m.ioc.restart();
    m.ioc.run_for(2s);
  }
}

std::vector<GameClientInfo> DevServer::GameClients() const { return ListGameClients(impl_->state); }

// Nothing here locks the state, so this belongs on the thread that is in Run(), where route
// handlers are called.
size_t DevServer::Broadcast(std::string_view message) {
  return BroadcastToGames(impl_->state, message);
}

}  // namespace devserver
