// WebSocket frames from outside, as the layer under our WebSocket streams reads them: its
// frame counter must count the same whatever pieces the bytes arrive in, and whenever it
// says a whole message is waiting, Beast reading over it must get that message (or find the
// frames bad) without waiting for more bytes. The first byte picks the sizes of the pieces.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/net/CorkStream.h"
#include "engine/net/FrameCounter.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using error_code = beast::error_code;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_websocket_frames: %s\n", what);
    std::abort();
  }
}

// Sizes from 1 to 64 bytes, from a seed.
class Pieces {
 public:
  explicit Pieces(uint8_t seed) : state_(seed * 2654435761u + 1) {}
  size_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return 1 + ((state_ >> 16) % 64);
  }

 private:
  uint32_t state_;
};

// The peer's bytes, handed out in pieces; writes are taken and dropped.
class ScriptedStream {
 public:
  using executor_type = asio::io_context::executor_type;
  ScriptedStream(asio::io_context& ioc, const uint8_t* data, size_t size, uint8_t seed)
      : ioc_(ioc), data_(data), size_(size), pieces_(seed) {}
  executor_type get_executor() noexcept { return ioc_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          size_t n = std::min({pieces_.Next(), size_ - pos_, asio::buffer_size(buffers)});
          asio::buffer_copy(buffers, asio::buffer(data_ + pos_, n));
          pos_ += n;
          error_code ec = n == 0 ? error_code(asio::error::eof) : error_code{};
          asio::post(ioc_, beast::bind_front_handler(std::move(handler), ec, n));
        },
        token, b);
  }
  // Beast closes the lowest layer when a connection fails: here reading simply ends.
  friend void beast_close_socket(ScriptedStream& s) { s.pos_ = s.size_; }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& token) {
    return asio::async_initiate<Token, void(error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          asio::post(ioc_, beast::bind_front_handler(std::move(handler), error_code{},
                                                     asio::buffer_size(buffers)));
        },
        token, b);
  }

 private:
  asio::io_context& ioc_;
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  Pieces pieces_;
};

// The devserver's end: the bytes start with frames, and closing needs nothing below.
struct ServerSide {
  static constexpr bool kAfterHttp = false;
  template <class S>
  static void Teardown(beast::role_type, S&, error_code& ec) {
    ec = {};
  }
  template <class S, class Handler>
  static void AsyncTeardown(beast::role_type, S& s, Handler&& handler) {
    asio::post(s.get_executor(),
               beast::bind_front_handler(std::forward<Handler>(handler), error_code{}));
  }
};

using Cork = engine::net::CorkStream<ScriptedStream, ServerSide>;

size_t CountWhole(const uint8_t* data, size_t size, bool afterHttp) {
  engine::net::FrameCounter counter(afterHttp);
  counter.Scan(data, size);
  size_t n = 0;
  for (; counter.MessageWaiting() && n <= size; ++n) counter.TookMessage();
  return n;
}

size_t CountInPieces(const uint8_t* data, size_t size, bool afterHttp, uint8_t seed) {
  engine::net::FrameCounter counter(afterHttp);
  Pieces pieces(seed);
  for (size_t at = 0; at < size;) {
    size_t n = std::min(pieces.Next(), size - at);
    counter.Scan(data + at, n);
    at += n;
  }
  size_t n = 0;
  for (; counter.MessageWaiting() && n <= size; ++n) counter.TookMessage();
  return n;
}

class Reader {
 public:
  explicit Reader(beast::websocket::stream<Cork>& ws) : ws_(ws) {}
  void Read() {
    ws_.async_read(buffer_, [this](error_code ec, size_t) { OnRead(ec); });
  }

 private:
  void OnRead(error_code ec) {
    if (ec) return;
    Cork& below = ws_.next_layer();
    below.TookMessage();
    buffer_.clear();
    for (int i = 0; i < 100000 && below.MessageWaiting(); ++i) {
      ws_.read(buffer_, ec);
      Check(ec != asio::error::would_block, "a message counted as here was not all here");
      if (ec) return;
      below.TookMessage();
      buffer_.clear();
    }
    Read();
  }

  beast::websocket::stream<Cork>& ws_;
  beast::flat_buffer buffer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  ++data;
  --size;
  for (bool afterHttp : {false, true})
    Check(CountWhole(data, size, afterHttp) == CountInPieces(data, size, afterHttp, seed),
          "the count depends on how the bytes were cut");

  asio::io_context ioc;
  beast::websocket::stream<Cork> ws(ioc, data, size, seed);
  ws.read_message_max(1 << 20);
  beast::http::request<beast::http::empty_body> upgrade{beast::http::verb::get, "/game", 11};
  upgrade.set(beast::http::field::host, "127.0.0.1");
  upgrade.set(beast::http::field::upgrade, "websocket");
  upgrade.set(beast::http::field::connection, "upgrade");
  upgrade.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  upgrade.set(beast::http::field::sec_websocket_version, "13");
  error_code ec;
  ws.accept(upgrade, ec);
  Check(!ec, "the upgrade was refused");
  Reader reader(ws);
  reader.Read();
  // Every read takes input or ends; bounded all the same.
  for (size_t i = 0; i < 4 * size + 1000 && ioc.run_one() > 0; ++i) {
  }
  return 0;
}
