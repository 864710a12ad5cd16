/*
 * Runs the game-server socket and passes what happens on it to the scripts. SendConnect replaces
 * any earlier socket, hooks four handlers to this object and starts connecting; the open and close
 * handlers update isConnected before they call the scripts. SendMessage refuses to send until the
 * open event has set that flag, so a caller has to wait for code 101 first.
 */
#include "shell/network/WebSocketClient.h"

#include <stdexcept>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/net/WebSocket.h"
#include "engine/reflect/Convert.h"
#include "engine/runtime/Log.h"
#include "shell/core/Facade.h"
#include "shell/network/ByteBuffer.h"
#include "shell/network/Protocal.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"

namespace LuaFramework {

namespace {

// The scripts' reporter switch gates the connection's info lines, as it does Util.Log's.
void ReporterLog(const std::string& text) {
  if (AppConst::VersionInfo && AppConst::VersionInfo->openReporter) engine::Log::Info(text);
}

// Util.CallMethod("Network", "OnSocket", code, buffer), without building the name and the
// argument copies for every message.
void ToScripts(int32_t code, std::shared_ptr<ByteBuffer> buffer) {
  // With no script manager or no Lua state the event is dropped without a log line.
  auto* lm = AppFacade::Instance()->GetManager<LuaManager>("LuaManager");
  if (!lm || !lm->lua) return;
  const engine::reflect::Value args[] = {
      engine::reflect::Value(int64_t{code}),
      engine::reflect::Convert<std::shared_ptr<ByteBuffer>>::To(std::move(buffer)),
      {}};
  lm->lua->CallFunction("Network.OnSocket", args);
}

// The buffer holds the code itself as one 16-bit number: a disconnect carries the short 103.
std::shared_ptr<ByteBuffer> CodeBuffer(int32_t code) {
  auto b = std::make_shared<ByteBuffer>();
  b->WriteShort(int16_t(code));
  return b;
}

}  // namespace

WebSocketClient::~WebSocketClient() { Close(); }

void WebSocketClient::SendConnect() {
  // Detaches the old socket's handlers, so a late event from it cannot change isConnected for the
  // new one.
  Close();
  std::string address =
      "wss://" + AppConst::SocketAddress + ":" + std::to_string(AppConst::SocketPort);
  ReporterLog("[WebSocketClient] SendConnect: " + address);
  socket = engine::net::WebSocket::Create(address);
  // Handlers run from the connection's own callbacks; each ends with the script call, after
  // which this object may be gone (a script may destroy the manager).
  socket->SetHandlers({
      .onOpen = [this] { OnOpen(); },
      .onMessage = [this](std::span<const uint8_t> b) { OnMessage(b.data(), b.size()); },
      .onClose = [this](int code, std::string_view reason) { OnClose(code, reason); },
      .onError = [this](std::string_view message) { OnError(message); },
  });
  // Comes after SetHandlers, so no event can arrive before there is a handler to take it.
  socket->Connect();
}

void WebSocketClient::SendMessage(ByteBuffer* buffer) {
  if (!buffer) throw std::runtime_error("SendMessage: no buffer given");
  if (!isConnected) {
    engine::Log::Warning("发送数据失败: 未连接!");
    return;
  }
  std::vector<uint8_t> bytes = buffer->ToBytes();
  socket->Send(bytes);
  buffer->Close();
}

void WebSocketClient::Close() {
  if (socket) {
    // The handlers hold a plain this pointer. Clearing them before the close keeps the socket from
    // calling into an object that its destructor is taking down.
    socket->SetHandlers({});
    socket->Close();
    socket.reset();
  }
  isConnected = false;
}

void WebSocketClient::OnOpen() {
  ReporterLog("Connected: " + AppConst::SocketAddress);
  // Set before the script call, so the script's connect handler can already send.
  isConnected = true;
  ToScripts(Protocal::Connect, std::make_shared<ByteBuffer>());
}

void WebSocketClient::OnMessage(const uint8_t* data, size_t size) {
  ByteBuffer::HandToScripts(Protocal::Message, std::span<const uint8_t>(data, size));
}

void WebSocketClient::OnClose(int code, std::string_view reason) {
  ReporterLog("Closed: StatusCode: " + std::to_string(code) + ", Reason: " + std::string(reason));
  isConnected = false;
  ToScripts(Protocal::Disconnect, CodeBuffer(Protocal::Disconnect));
}

void WebSocketClient::OnError(std::string_view message) {
  engine::Log::Warning("[WebSocket]错误: " + std::string(message));
  // The flag tells the two cases apart: after the open event the scripts get 102 with the code in
  // the buffer, before it 105 with an empty buffer.
  if (isConnected)
    ToScripts(Protocal::Exception, CodeBuffer(Protocal::Exception));
  else
    ToScripts(Protocal::ConnectFault, std::make_shared<ByteBuffer>());
}

}  // namespace LuaFramework
