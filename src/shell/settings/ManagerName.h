// The registry names of the five managers.
#pragma once

namespace LuaFramework {

struct ManagerName {
  static constexpr const char* Sound = "SoundManager";
  static constexpr const char* Network = "NetworkManager";
  static constexpr const char* Resource = "ResourceManager";
  static constexpr const char* Lua = "LuaManager";
  static constexpr const char* Game = "GameManager";
};

}  // namespace LuaFramework
