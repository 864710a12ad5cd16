/*
 * Maps a script path to the Lua bundle that holds it by searching the path for fixed fragments,
 * and registers both lookups for reflection. The tests run in order and the first match wins; a
 * path that matches nothing goes to the base bundle.
 */
#include "shell/script/BytesBundleConfig.h"

#include "engine/reflect/Bind.h"

namespace LuaFramework {

// The array size is part of the type, so adding a name means changing 19 here and in the class
// declaration.
const std::array<std::string, 19> BytesBundleConfig::baseBytes = {
    "ResAudio",           "ResClientText",     "ResStaticText",  "ResLoadingTips",
    "PreloadConfig",      "ResSkin",           "ResModel",       "ResCrossAct",
    "MumWaitingPanel",    "LoadingPanel",      "LoginGamePanel", "LoginNoticePanel",
    "LoginProtocolPanel", "ServerListPanel",   "AccountPanel",   "CreateRolePanel",
    "CommonMsgBoxPanel",  "CommonReportPanel", "ReconnectPanel"};

const std::array<std::string, 4> BytesBundleConfig::luaBundles = {"lua/lua_base", "lua/lua_pb",
                                                                  "lua/lua_view", "lua/lua_config"};

bool BytesBundleConfig::IsBaseBytes(std::string_view filePath) {
  // Case-sensitive match anywhere in the path, folders included.
  for (const std::string& f : baseBytes)
    if (filePath.find(f) != std::string_view::npos) return true;
  return false;
}

std::string BytesBundleConfig::GetBunndleName(std::string_view filePath) {
  auto has = [&](std::string_view s) { return filePath.find(s) != std::string_view::npos; };
  // Must come first: "View/LoadingPanel" also contains "View/", yet belongs in lua/lua_base.
  if (IsBaseBytes(filePath)) return "lua/lua_base";
  if (has("View/") || has("View_")) return "lua/lua_view";
  // Tested before "_pb", so "Config/Res/item_pb" gives lua/lua_config.
  if (has("Config/Res/") || has("Config_Res_")) return "lua/lua_config";
  if (has("_pb")) return "lua/lua_pb";
  return "lua/lua_base";
}

}  // namespace LuaFramework

GS_REGISTRATION {
  using LuaFramework::BytesBundleConfig;
  engine::reflect::ClassBuilder<BytesBundleConfig>("BytesBundleConfig")
      .Module("LuaFramework")
      .Hidden()
      .Doc("Which Lua bundle holds a script")
      .Method("IsBaseBytes",
              +[](const std::string& filePath) { return BytesBundleConfig::IsBaseBytes(filePath); },
              {"filePath"})
      .Doc("Whether the script belongs in the base bundle (the start-up screens)")
      .Method(
          "GetBunndleName",
          +[](const std::string& filePath) { return BytesBundleConfig::GetBunndleName(filePath); },
          {"filePath"})
      .Doc("The Lua bundle (no extension) that holds the script");
}
