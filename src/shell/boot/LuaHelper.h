// Static helpers only the scripts use: the managers without a registry look-up by name, and
// relaying data from outside the machine to a script function.
#pragma once

#include <string>
#include <vector>

#include "engine/reflect/Value.h"

class ResourceManager;
class SoundManager;

namespace engine {
class GameObject;
}

namespace LuaFramework {

class GameManager;
class NetworkManager;

class LuaHelper {
 public:
  static GameManager* GetGameManager();
  static ::ResourceManager* GetResManager();
  static NetworkManager* GetNetManager();
  static ::SoundManager* GetSoundManager();
  // Calls func with data (when a function is given), then logs the byte count.
  static void OnCallLuaFunc(const engine::reflect::Bytes& data,
                            const engine::reflect::CallablePtr& func);
  // Logs data and its length, then calls func with it (when given).
  static void OnJsonCallFunc(const std::string& data, const engine::reflect::CallablePtr& func);
  static std::vector<engine::GameObject*> GetGameObjectsByPressPosition();
};

}  // namespace LuaFramework
