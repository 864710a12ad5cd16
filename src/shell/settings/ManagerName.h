// The registry names of the five managers.
#pragma once

class ResourceManager;
class SoundManager;

namespace LuaFramework {

class GameManager;
class LuaManager;
class NetworkManager;

struct ManagerName {
  static constexpr const char* Sound = "SoundManager";
  static constexpr const char* Network = "NetworkManager";
  static constexpr const char* Resource = "ResourceManager";
  static constexpr const char* Lua = "LuaManager";
  static constexpr const char* Game = "GameManager";
};

// The name each manager class is registered under, for look-ups by type; null for any
// other class.
template <class M>
inline constexpr const char* kManagerNameOf = nullptr;
template <>
inline constexpr const char* kManagerNameOf<::SoundManager> = ManagerName::Sound;
template <>
inline constexpr const char* kManagerNameOf<NetworkManager> = ManagerName::Network;
template <>
inline constexpr const char* kManagerNameOf<::ResourceManager> = ManagerName::Resource;
template <>
inline constexpr const char* kManagerNameOf<LuaManager> = ManagerName::Lua;
template <>
inline constexpr const char* kManagerNameOf<GameManager> = ManagerName::Game;

}  // namespace LuaFramework
