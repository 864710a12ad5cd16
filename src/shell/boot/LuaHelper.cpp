/*
 * Gives the scripts static access to the managers and passes data from outside on to a script
 * function. The game and network managers are looked up by name in the facade, while the resource
 * and sound managers come from their own static main handles. The two relay functions accept an
 * empty func and then only log.
 */
#include "shell/boot/LuaHelper.h"

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "shell/boot/GameManager.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/resources/ResourceManager.h"
#include "shell/sound/SoundManager.h"

namespace LuaFramework {

namespace {
// The length of a text as the scripts' strings count it: UTF-16 code units.
size_t Utf16Length(const std::string& s) {
  // Counts lead bytes only, assuming valid UTF-8. For "aé😀" the 7 bytes give 1 + 1 + 2 = 4: the
  // continuation bytes are skipped, and the four-byte sequence counts double.
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;            // four-byte sequences are surrogate pairs
  }
  return n;
}
}  // namespace

// The string is the key the manager was registered under in the facade, so it has to change
// together with the registration.
GameManager* LuaHelper::GetGameManager() {
  return AppFacade::Instance()->GetManager<GameManager>("GameManager");
}
::ResourceManager* LuaHelper::GetResManager() { return ::ResourceManager::main.Get(); }
NetworkManager* LuaHelper::GetNetManager() {
  return AppFacade::Instance()->GetManager<NetworkManager>("NetworkManager");
}
::SoundManager* LuaHelper::GetSoundManager() { return ::SoundManager::main.Get(); }

// Calls first and logs afterwards, so whatever func logs comes before this line. The length is in
// raw bytes, unlike the one in OnJsonCallFunc.
void LuaHelper::OnCallLuaFunc(const engine::reflect::Bytes& data,
                              const engine::reflect::CallablePtr& func) {
  if (func) {
    engine::reflect::Value args[] = {data};
    func->Call(args);
  }
  engine::Log::Warning("OnCallLuaFunc length:>>" + std::to_string(data.data.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data, const engine::reflect::CallablePtr& func) {
  // Logged before the call, so the text is on record even if func fails. The length is in UTF-16
  // units and can be smaller than data.size().
  engine::Log::Warning("OnJsonCallback data:>>" + data + " lenght:>>" +
                       std::to_string(Utf16Length(data)));
  if (func) {
    engine::reflect::Value args[] = {data};
    func->Call(args);
  }
}

// Returns a fresh empty list whatever is under the pointer, so callers can loop over the result
// without a nil test.
std::vector<engine::GameObject*> LuaHelper::GetGameObjectsByPressPosition() { return {}; }

GS_REGISTRATION {
  engine::reflect::ClassBuilder<LuaHelper>("LuaHelper")
      .Module("LuaFramework")
      .Doc("Static helpers for the scripts: the managers, and relaying outside data to a function")
      .Method("GetGameManager", &LuaHelper::GetGameManager)
      .Doc("The game manager")
      .Method("GetResManager", &LuaHelper::GetResManager)
      .Doc("The resource manager (ResourceManager.main)")
      .Method("GetNetManager", &LuaHelper::GetNetManager)
      .Doc("The network manager")
      .Method("GetSoundManager", &LuaHelper::GetSoundManager)
      .Doc("The sound manager (SoundManager.main)")
      .Method("OnCallLuaFunc", &LuaHelper::OnCallLuaFunc, {"data", "func"})
      .Doc("Calls func with the byte string (when a function is given), then logs its length")
      .Method("OnJsonCallFunc", &LuaHelper::OnJsonCallFunc, {"data", "func"})
      .Doc("Logs the JSON text and its length, then calls func with it (when given)")
      .Method("GetGameObjectsByPressPosition", &LuaHelper::GetGameObjectsByPressPosition)
      .Doc("A new empty list of scene objects");
}

}  // namespace LuaFramework
