/*
 * Drives asynchronous Beast operations from a private io_context and blocks the caller until each
 * one ends or its time is up. A call starts an operation whose handler stores an error code, then
 * pumps the loop until that code appears. There is no background thread, so a read left pending by
 * Receive moves on only while some later call pumps the loop. What carries over between calls is
 * the stream, its input buffer, the pending-read state and the recorded close.
 */
#include "WssTestClient.h"

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <functional>
#include <stdexcept>

namespace gstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The stream is built from ioc and tls, so both are declared before it and destroyed after it.
struct WssTestClient::Impl {
  asio::io_context ioc;
  ssl::context tls{ssl::context::tls_client};
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws{ioc, tls};
  beast::flat_buffer in;
  // True from the start of a Receive read until a Receive call takes its result. Beast allows one
  // outstanding read on a stream, so this flag keeps a second from starting.
  bool reading = false;
  std::optional<beast::error_code> readResult;
  std::optional<std::pair<uint16_t, std::string>> closedBy;

  // Runs the loop until done() or the time is up.
  template <class Done>
  bool RunUntil(Done done, std::chrono::milliseconds timeout) {
    // Fixed once, so all the handlers run while waiting share one time limit.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      auto left = deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return false;
      // An io_context that has run out of work stays stopped, and running it would then return at
      // once. Restarting makes the next run wait for handlers again.
      ioc.restart();
      // Runs one handler at most, so done() is tested again after each and no more work is run
      // than needed.
      ioc.run_one_for(left);
    }
    return true;
  }

  // The result comes by reference because it is still empty on entry; the operation's handler
  // fills it while the loop runs here.
  void Step(const char* what, const std::optional<beast::error_code>& result) {
    if (!RunUntil([&] { return result.has_value(); }, std::chrono::seconds(10)))
      throw std::runtime_error(std::string(what) + ": timed out");
    if (*result) throw std::runtime_error(std::string(what) + ": " + result->message());
  }
};

WssTestClient::WssTestClient(const std::string& host, uint16_t port, const std::string& path,
                             const std::string& caFile, int receiveBuffer)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.tls.set_verify_mode(ssl::verify_peer);
  m.tls.load_verify_file(caFile);
  m.ws.next_layer().set_verify_callback(ssl::host_name_verification(host));
  // Asio does not send the server name by itself; a server that picks its certificate by name
  // needs it in the TLS greeting.
  SSL_set_tlsext_host_name(m.ws.next_layer().native_handle(), host.c_str());

  tcp::resolver resolver(m.ioc);
  auto endpoints = resolver.resolve(host, std::to_string(port));
  std::optional<beast::error_code> step;
  // Counts from here and is not renewed, so connect, TLS handshake and upgrade share these ten
  // seconds.
  beast::get_lowest_layer(m.ws).expires_after(std::chrono::seconds(10));
  if (receiveBuffer > 0) {
    // Set before connecting, so the kernel never grows it; the first address only.
    tcp::endpoint first = *endpoints.begin();
    auto& socket = beast::get_lowest_layer(m.ws).socket();
    // Opened by hand because the option needs an open socket. The connect that takes a list of
    // endpoints closes the socket before trying each address, which would lose the option.
    socket.open(first.protocol());
    socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    beast::get_lowest_layer(m.ws).async_connect(first, [&](beast::error_code ec) { step = ec; });
  } else {
    beast::get_lowest_layer(m.ws).async_connect(
        endpoints, [&](beast::error_code ec, const tcp::endpoint&) { step = ec; });
  }
  m.Step("connect", step);
  // Without the reset, the next Step would see the connect's result and return before the
  // handshake had ended.
  step.reset();
  m.ws.next_layer().async_handshake(ssl::stream_base::client,
                                    [&](beast::error_code ec) { step = ec; });
  m.Step("tls handshake", step);
  step.reset();
  m.ws.async_handshake(host + ":" + std::to_string(port), path,
                       [&](beast::error_code ec) { step = ec; });
  m.Step("websocket upgrade", step);
  // The connect deadline would otherwise stay armed and fail reads and writes made after it
  // passed.
  beast::get_lowest_layer(m.ws).expires_never();
}

WssTestClient::~WssTestClient() {
  Impl& m = *impl_;
  // No closing handshake is tried once the server's close was received or the stream is no longer
  // open. RunUntil reports a timeout by its return value, so a silent server costs two seconds
  // here and throws nothing.
  if (!m.closedBy && m.ws.is_open()) {
    std::optional<beast::error_code> done;
    m.ws.async_close(websocket::close_code::normal, [&](beast::error_code ec) { done = ec; });
    m.RunUntil([&] { return done.has_value(); }, std::chrono::seconds(2));
  }
}

void WssTestClient::SendRaw(std::string_view bytes) {
  Impl& m = *impl_;
  std::optional<beast::error_code> step;
  // Writing to the TLS layer bypasses Beast's framing: no header or mask is added, so bytes must
  // already hold them.
  asio::async_write(m.ws.next_layer(), asio::buffer(bytes.data(), bytes.size()),
                    [&](beast::error_code ec, size_t) { step = ec; });
  m.Step("send", step);
}

void WssTestClient::Send(std::string_view bytes, bool binary) {
  Impl& m = *impl_;
  m.ws.binary(binary);
  std::optional<beast::error_code> step;
  // asio::buffer only refers to the caller's bytes; waiting for the write below keeps them valid
  // while it runs.
  m.ws.async_write(asio::buffer(bytes.data(), bytes.size()),
                   [&](beast::error_code ec, size_t) { step = ec; });
  m.Step("send", step);
}

std::optional<WssTestClient::Message> WssTestClient::Receive(std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  if (m.closedBy) return std::nullopt;
  // A read that timed out stays pending and is picked up by the next call.
  if (!m.reading) {
    m.reading = true;
    m.readResult.reset();
    // This handler can outlive the call, so it refers only to Impl and stores its result in a
    // member, not in a local.
    m.ws.async_read(m.in, [&m](beast::error_code ec, size_t) { m.readResult = ec; });
  }
  // The result is tested before the clock: a read that completed while Send pumped the loop is
  // returned even with a zero timeout.
  if (!m.RunUntil([&] { return m.readResult.has_value(); }, timeout)) return std::nullopt;
  m.reading = false;
  if (*m.readResult) {
    // Other read errors also give nullopt but leave closedBy empty.
    if (*m.readResult == websocket::error::closed)
      m.closedBy.emplace(m.ws.reason().code,
                         std::string(m.ws.reason().reason.data(), m.ws.reason().reason.size()));
    return std::nullopt;
  }
  Message msg{beast::buffers_to_string(m.in.cdata()), m.ws.got_binary()};
  // Reads append to the buffer, so the next message would otherwise begin with this one.
  m.in.clear();
  return msg;
}

std::vector<WssTestClient::Message> WssTestClient::Exchange(
    const std::vector<std::string>& messages, std::chrono::milliseconds readDelay,
    std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  // A pending read would clash with the one started here, and both would fill the same buffer.
  if (m.reading) throw std::logic_error("Exchange with a Receive still pending");
  std::vector<Message> replies;
  size_t sent = 0;
  bool failed = false;
  // Keeps one write in flight: each completion starts the next, and reads interleave with them on
  // the same loop.
  std::function<void()> writeNext = [&] {
    if (sent == messages.size()) return;
    m.ws.binary(true);
    m.ws.async_write(asio::buffer(messages[sent]), [&](beast::error_code ec, size_t) {
      if (ec) failed = true;
      ++sent;
      if (!failed) writeNext();
    });
  };
  std::function<void()> readNext = [&] {
    m.ws.async_read(m.in, [&](beast::error_code ec, size_t) {
      if (ec) {
        failed = true;
        return;
      }
      replies.push_back({beast::buffers_to_string(m.in.cdata()), m.ws.got_binary()});
      m.in.clear();
      // Stops at the last expected reply, so that no read is left pending on this frame's locals
      // after a full exchange.
      if (replies.size() < messages.size()) readNext();
    });
  };
  asio::steady_timer slow(m.ioc, readDelay);
  writeNext();
  if (!messages.empty())
    slow.async_wait([&](beast::error_code ec) {
      if (!ec) readNext();
    });
  // True on failure too, which is why failed is tested again below. With no messages it is true at
  // once and the result is empty.
  bool done = m.RunUntil(
      [&] { return failed || (sent == messages.size() && replies.size() == messages.size()); },
      timeout);
  if (!done || failed) {
    // Operations still pending refer to this frame: cancel them and let them finish here.
    slow.cancel();
    beast::get_lowest_layer(m.ws).cancel();
    m.ioc.restart();
    // Returns early once the cancelled handlers have run. Replies received before the failure or
    // timeout are still returned.
    m.ioc.run_for(std::chrono::seconds(2));
  }
  return replies;
}

std::optional<std::pair<uint16_t, std::string>> WssTestClient::closedBy() const {
  return impl_->closedBy;
}

}  // namespace gstest
