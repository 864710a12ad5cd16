/*
 * Gives scripts and engine code one game-server WebSocket per manager, plus one-shot HTTP
 * requests. Connect, send and close calls go through SocketClient(), which creates the client on
 * first use, while SendFromScript finds a manager by instance id in a shared table that
 * constructors fill and destructors clear. An HTTP call builds its request, moves it into a
 * coroutine and returns; the coroutine sends it, waits for it and then reports the body or the
 * failure. The registration block at the end exposes these methods to scripts.
 */
#include "shell/network/NetworkManager.h"

#include <span>
#include <stdexcept>
#include <unordered_map>

#include "engine/net/HttpRequest.h"
#include "engine/net/Url.h"
#include "engine/net/WebSocket.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "shell/network/ByteBuffer.h"
#include "shell/script/UtilScript.h"

namespace LuaFramework {

using engine::net::HttpRequest;
using engine::net::HttpResult;

namespace {

// The live managers by instance id (main thread only): how SendFromScript finds the one a
// script called without a conversion of the script's reference to it.
std::unordered_map<uint64_t, NetworkManager*>& Live() {
  // A function-local static is built on first use, so the map exists before the first constructor
  // registers itself, whatever the order of static initialisation.
  static std::unordered_map<uint64_t, NetworkManager*> live;
  return live;
}

}  // namespace

NetworkManager::NetworkManager() { Live()[GetInstanceID()] = this; }
// The map holds raw pointers and owns nothing; erasing the entry here keeps SendFromScript from
// finding a destroyed manager.
NetworkManager::~NetworkManager() { Live().erase(GetInstanceID()); }

// Returns 1 once Send has been called without throwing, and 0 when the arguments, manager or
// connection rule that out. Send's own result is not passed on, so 1 does not mean the peer got
// the message.
int32_t NetworkManager::SendFromScript(uint64_t managerId, const uint8_t* data,
                                       int32_t size) noexcept {
  // The sign check must come before the cast to size_t below, where -1 would become an enormous
  // length. A size of 0 passes even with null data and sends an empty span.
  if (size < 0 || (size > 0 && !data)) return 0;
  auto it = Live().find(managerId);
  if (it == Live().end()) return 0;
  // Reads the field instead of calling SocketClient(), so a send on a manager that never connected
  // returns 0 without creating a client.
  WebSocketClient* client = it->second->socket.get();
  if (!client || !client->isConnected || !client->socket) return 0;
  try {
    client->socket->Send(std::span<const uint8_t>(data, static_cast<size_t>(size)));
  } catch (...) {
    // Send reports its failures as false and on the reading side; nothing may escape here.
    return 0;
  }
  return 1;
}

void NetworkManager::Awake() { SocketClient(); }

void NetworkManager::OnDestroy() {
  Unload();
  engine::Log::Info("~NetworkManager was destroy");
}

WebSocketClient* NetworkManager::SocketClient() {
  if (!socket) socket = std::make_unique<WebSocketClient>();
  return socket.get();
}

void NetworkManager::SendConnect() { SocketClient()->SendConnect(); }

void NetworkManager::SendMessage(ByteBuffer* buffer) { SocketClient()->SendMessage(buffer); }

void NetworkManager::Close() { SocketClient()->Close(); }

// The connection is closed before the script function runs, so Network.Unload runs after the close
// call. OnDestroy takes the same path.
void NetworkManager::Unload() {
  Close();
  CallMethod("Unload");
}

void NetworkManager::CallMethod(const std::string& func, engine::reflect::ValueList args) {
  // The whole list is wrapped in a single Value: arguments 1 and 2 reach the script as one array
  // {1, 2}, not as two parameters.
  UtilScript::CallMethod("Network", func, engine::reflect::Value(std::move(args)));
}

void NetworkManager::POSTHttp(const std::string& url, Form data, TextCallback callback) {
  auto request = HttpRequest::PostForm(url, data);
  StartRoutine(PostRoutine(url, std::move(request), std::move(callback)), "POSTHttp");
}

void NetworkManager::POSTHttp(const std::string& url, Form data, TextCallback callback,
                              const engine::net::HttpLimits& limits) {
  auto request = HttpRequest::PostForm(url, data);
  // Limits have to be set before the move on the next line, which leaves this pointer null and
  // hands the request to the routine that sends it.
  request->SetLimits(limits);
  StartRoutine(PostRoutine(url, std::move(request), std::move(callback)), "POSTHttp");
}

void NetworkManager::LuaPOSTHttp(const std::string& url,
                                 const std::map<std::string, std::string>& data,
                                 TextCallback callback) {
  POSTHttp(url, Form(data.begin(), data.end()), std::move(callback));
}

void NetworkManager::GetHttp(const std::string& url, BytesCallback callback) {
  // Only the request uses the normalized URL; the routine gets the caller's spelling, which it
  // uses in its failure warning.
  auto request = HttpRequest::Get(engine::net::NormalizeUrl(url));
  StartRoutine(GetRoutine(url, std::move(request), std::move(callback), nullptr), "GetHttp");
}

void NetworkManager::LuaGetHttp(const std::string& url, engine::reflect::CallablePtr func) {
  auto request = HttpRequest::Get(engine::net::NormalizeUrl(url));
  StartRoutine(GetRoutine(url, std::move(request), nullptr, std::move(func)), "LuaGetHttp");
}

// The request lives in the routine's frame: stopping the routine (its manager destroyed)
// aborts the transfer and calls nothing back.
engine::Routine NetworkManager::PostRoutine(std::string url, std::unique_ptr<HttpRequest> request,
                                            TextCallback callback) {
  // The parameters are taken by value because the coroutine outlives its caller's arguments:
  // references to them could dangle once it suspends at co_await.
  request->Send();
  co_await request->Done();
  if (request->result() == HttpResult::Success) {
    std::string text = request->TakeData();
    // The text is moved out first, then the request is released, so the callback does not run with
    // a finished transfer still held.
    request.reset();
    if (callback) callback(std::move(text));
    co_return;
  }
  engine::Log::Warning("Error Post downloading: " + request->error() + ", url:" + url);
  request.reset();
  // nullopt marks failure; a successful response with no body arrives as an empty string instead.
  if (callback) callback(std::nullopt);
}

engine::Routine NetworkManager::GetRoutine(std::string url, std::unique_ptr<HttpRequest> request,
                                           BytesCallback callback,
                                           engine::reflect::CallablePtr func) {
  request->Send();
  co_await request->Done();
  if (request->result() == HttpResult::Success) {
    std::string body = request->TakeData();
    request.reset();
    // Copies the body, so it must precede the move into arg below. GetHttp supplies only callback
    // and LuaGetHttp only func, and either may be null.
    if (callback) callback(std::vector<uint8_t>(body.begin(), body.end()));
    if (func) {
      engine::reflect::Value arg(engine::reflect::Bytes{std::move(body)});
      func->Call(std::span<const engine::reflect::Value>(&arg, 1));
      func.reset();
    }
    co_return;
  }
  engine::Log::Warning("Error Get downloading: " + request->error() + ", url:" + url);
  request.reset();
  if (callback) callback(std::nullopt);
  if (func) {
    // Failure calls func with no arguments at all, whereas an empty successful body still passes
    // one empty byte string.
    func->Call({});
    func.reset();
  }
}

GS_REGISTRATION {
  using engine::reflect::Value;
  engine::reflect::ClassBuilder<NetworkManager>("NetworkManager")
      .Module("LuaFramework")
      .Doc("The game server connection and HTTP requests for the scripts")
      .Method("SendConnect", &NetworkManager::SendConnect)
      .ReachesScripts()
      .Doc("Connects to the game server at AppConst.SocketAddress and SocketPort")
      .Method("SendMessage", &NetworkManager::SendMessage, {"buffer"})
      .Doc("Sends the bytes of a write-mode buffer as one binary message")
      .Method("Close", &NetworkManager::Close)
      .ReachesScripts()
      .Doc("Closes the connection")
      .Method("ManualDisconnect", &NetworkManager::ManualDisconnect)
      .ReachesScripts()
      .Doc("The same as Close")
      .Method("Unload", &NetworkManager::Unload)
      .ReachesScripts()
      .Doc("Closes the connection, then calls the script function Network.Unload({})")
      // Scripts pass up to four arguments; they reach Network.<func> as one array.
      .Method("CallMethod",
              +[](std::string func, Value a1, Value a2, Value a3, Value a4) {
                // Trailing nils are dropped but inner ones keep their place: (1, nil, 3, nil)
                // becomes {1, nil, 3}, and four nils become an empty list.
                engine::reflect::ValueList args{a1, a2, a3, a4};
                while (!args.empty() && args.back().IsNil()) args.pop_back();
                NetworkManager::CallMethod(func, std::move(args));
              },
              {"func", {"a1", nullptr}, {"a2", nullptr}, {"a3", nullptr}, {"a4", nullptr}})
      .Doc("Calls the script function Network.<func> with the given arguments as one array")
      .InstanceMethod(
          "POSTHttp",
          [](NetworkManager& m, std::string url, std::map<std::string, std::string> data,
             NetworkManager::TextCallback callback) {
            m.POSTHttp(url, NetworkManager::Form(data.begin(), data.end()), std::move(callback));
          },
          {"url", "data", {"callback", nullptr}})
      .Doc("Posts data as a form; callback gets the response text, or nothing on failure")
      .Method("LuaPOSTHttp", &NetworkManager::LuaPOSTHttp, {"url", "data", {"callback", nullptr}})
      .Doc("Posts a table of strings as a form; callback gets the response text or nothing")
      .Method("GetHttp", &NetworkManager::GetHttp, {"url", {"callback", nullptr}})
      .Doc("HTTP GET; callback gets the body as a byte array, or nothing on failure")
      .Method("LuaGetHttp", &NetworkManager::LuaGetHttp, {"url", {"func", nullptr}})
      .Doc("HTTP GET; func gets the body as a byte string, or no argument on failure");
}

}  // namespace LuaFramework
