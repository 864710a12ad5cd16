// A WebSocket client connection (ws:// or wss://, certificates checked against the trusted
// store with SNI and host-name verification) on one Asio io_context that the frame loop polls
// in its hand-off step: every event handler runs on the main thread between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine::net {

struct WebSocketHandlers {
  std::function<void()> onOpen;
  // Each message whole, text or binary alike; the bytes are valid during the call only.
  std::function<void(std::span<const uint8_t> bytes)> onMessage;
  // The connection has ended, after it was open: the peer's close code and reason, or 1006
  // (and the reason) when it was lost, or the code this side sent when it failed it.
  std::function<void(int code, std::string_view reason)> onClose;
  // Connecting failed, or the open connection failed; a close event follows the latter.
  std::function<void(std::string_view message)> onError;
};

enum class WebSocketState { Idle, Connecting, Open, Closing, Closed };

class WebSocket {
 public:
  // Messages larger than this fail the connection with close code 1009.
  static constexpr size_t kMaxMessageBytes = 16u << 20;

  // Letting go of the last reference detaches the handlers and closes the connection.
  static std::shared_ptr<WebSocket> Create(std::string url);
  virtual ~WebSocket() = default;

  const std::string& url() const { return url_; }
  virtual WebSocketState state() const = 0;

  // Replaces the handlers; empty ones raise nothing. Handlers set to {} detach the client.
  virtual void SetHandlers(WebSocketHandlers handlers) = 0;
  // Starts connecting; returns at once. The outcome arrives as onOpen or onError.
  virtual void Connect() = 0;
  // Queues one binary message; false (nothing sent) unless open. Messages queued while an
  // earlier write is on its way leave together in one socket write, each its own frame.
  virtual bool Send(std::span<const uint8_t> bytes) = 0;
  // Starts the closing handshake (or abandons a connection attempt); returns at once.
  virtual void Close(uint16_t code = 1000, std::string_view reason = {}) = 0;

  // Runs every handler that is ready, without waiting (the frame loop does this each frame).
  static void Poll();
  // At quit, after the last frame: runs the connections' closing handshakes (the close frame
  // out, the peer's answer in) for at most `seconds`; true when none is left closing.
  static bool FinishClosing(double seconds);

 protected:
  explicit WebSocket(std::string url) : url_(std::move(url)) {}
  std::string url_;
};

}  // namespace engine::net
