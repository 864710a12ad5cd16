// The network manager: the game server connection and HTTP requests for the scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/reflect/Value.h"
#include "engine/runtime/Routine.h"
#include "shell/core/Base.h"
#include "shell/network/WebSocketClient.h"

namespace engine::net {
class HttpRequest;
struct HttpLimits;
}  // namespace engine::net

namespace LuaFramework {

class ByteBuffer;

class NetworkManager : public Manager {
  GS_OBJECT(NetworkManager, Manager)

 public:
  using Form = std::vector<std::pair<std::string, std::string>>;
  using TextCallback = std::function<void(std::optional<std::string>)>;
  using BytesCallback = std::function<void(std::optional<std::vector<uint8_t>>)>;

  NetworkManager();
  ~NetworkManager() override;

  // Its one connection, created the first time it is needed.
  WebSocketClient* SocketClient();

  void SendConnect();
  void SendMessage(ByteBuffer* buffer);
  // SendMessage for a buffer that lives in script memory, called by compiled script code
  // through the FFI with the manager's instance id and the buffer's bytes. Runs no script
  // code and throws nothing: 1 when the bytes were handed to the connection (the caller then
  // closes its buffer), 0 when the manager is gone or not connected, for the member itself to
  // handle as it does (the warning, errors).
  static int32_t SendFromScript(uint64_t managerId, const uint8_t* data, int32_t size) noexcept;
  void Close();
  void ManualDisconnect() { Close(); }
  // Closes the connection, then calls Network.Unload({}).
  void Unload();
  // Network.<func>(args), the array as the one argument.
  static void CallMethod(const std::string& func, engine::reflect::ValueList args = {});

  // Form POST of the fields in their order; callback gets the response text, or nothing
  // after the warning "Error Post downloading: <error>, url:<url>".
  void POSTHttp(const std::string& url, Form data, TextCallback callback);
  // The same within the given bounds (the start-up's requests to the update service).
  void POSTHttp(const std::string& url, Form data, TextCallback callback,
                const engine::net::HttpLimits& limits);
  void LuaPOSTHttp(const std::string& url, const std::map<std::string, std::string>& data,
                   TextCallback callback);
  // GET of the normalised url; callback gets the body, or nothing after the warning
  // "Error Get downloading: <error>, url:<url>".
  void GetHttp(const std::string& url, BytesCallback callback);
  // The same for a script function: called with the body as a byte string, or with no
  // argument on failure, then released.
  void LuaGetHttp(const std::string& url, engine::reflect::CallablePtr func);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine PostRoutine(std::string url, std::unique_ptr<engine::net::HttpRequest> request,
                              TextCallback callback);
  engine::Routine GetRoutine(std::string url, std::unique_ptr<engine::net::HttpRequest> request,
                             BytesCallback callback, engine::reflect::CallablePtr func);

  std::unique_ptr<WebSocketClient> socket;
};

}  // namespace LuaFramework
