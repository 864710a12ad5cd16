// Which Lua bundle holds a script: the one rule shared by the script loader and the content
// builder, so scripts are always stored where they are looked for.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace LuaFramework {

class BytesBundleConfig {
 public:
  // Name fragments of the scripts that must be in the base bundle (start-up screens).
  static const std::array<std::string, 19> baseBytes;
  // The Lua bundles, in load order.
  static const std::array<std::string, 4> luaBundles;

  // True when filePath contains one of the baseBytes fragments (case-sensitive).
  static bool IsBaseBytes(std::string_view filePath);
  // "lua/lua_base", "lua/lua_view", "lua/lua_config" or "lua/lua_pb" (no extension).
  static std::string GetBunndleName(std::string_view filePath);
};

}  // namespace LuaFramework
