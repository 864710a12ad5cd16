// The one game-server connection: turns each WebSocket event into one call of the script
// function Network.OnSocket(code, buffer), on the main thread between frames.
#pragma once

#include <memory>

namespace engine::net {
class WebSocket;
}

namespace LuaFramework {

class ByteBuffer;

class WebSocketClient {
 public:
  WebSocketClient() = default;
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // The connection object, or nothing.
  std::shared_ptr<engine::net::WebSocket> socket;
  bool isConnected = false;

  // Closes any previous connection, then connects to "wss://" + AppConst::SocketAddress + ":"
  // + AppConst::SocketPort; returns at once, the outcome arrives as an event.
  void SendConnect();
  // Sends the write-mode buffer's bytes as one binary message and closes the buffer; only a
  // warning when not connected (the buffer stays open then). A null buffer throws.
  void SendMessage(ByteBuffer* buffer);
  // Detaches the handlers, starts closing and drops the connection: no event reaches the
  // scripts for a close asked for here.
  void Close();
  void Disconnect() { Close(); }
  void OnRemove() { Close(); }

  // The connection's message handler: Network.OnSocket(104, a read-mode buffer over the bytes).
  void OnMessage(const uint8_t* data, size_t size);

 private:
  void OnOpen();
  void OnClose(int code, std::string_view reason);
  void OnError(std::string_view message);
};

}  // namespace LuaFramework
