// The settings record: constants and start-up values read by every part of the shell and by
// the scripts. Build settings (service URL, keys) come from the application's gameshell.json.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace VersionSpace {
class VersionConfig;
}

namespace LuaFramework {

enum class Language : int32_t { none = -1, cn = 0, tcn = 1, en = 2, vn = 3, jap = 4 };

// "none", "cn", ...: the names double as bundle language folders and stored values.
const char* LanguageName(Language l);
// The language of a name, or nothing for an unknown name.
bool ParseLanguage(const std::string& name, Language* out);

enum class LoginType : int32_t {
  Editer = 0,
  Tourist = 1,
  Phone = 2,
  Wechat = 3,
  Facebook = 4,
  Apple = 5,
  Google = 6
};

class AppConst {
 public:
  static inline Language language = Language::none;
  // Fallback languages for languages without bundles of their own; built on first read.
  static const std::map<Language, Language>& lanBase();
  static inline std::shared_ptr<VersionSpace::VersionConfig> VersionInfo;
  static inline std::string ResVerName = "v1";
  static inline bool DebugMode = false;
  static inline bool StreamAssetsMode = false;

  static inline const std::string LuaConfigPath = "Config/Res/{0}.lua";
  static inline const std::string AppName = "ZYB";
  static inline const std::string LuaTempDir = "Lua/";
  static inline const std::string AppPrefix = "ZYB_";
  static inline const std::string ExtName = ".ab";
  static inline const std::string AssetDir = "StreamingAssets";

  // Build settings: fixed for a build, taken from gameshell.json at start-up.
  static inline std::string MD5FileNameKey;
  static inline int32_t EncryptionValue = 0;
  static inline std::string RootUrl;

  static inline std::string UserId;
  static inline int32_t SocketPort = 0;
  static inline std::string SocketAddress;
  static inline int32_t worldid = 0;
  static inline bool BattleEditModel = false;
  static inline bool ResEncryption = false;
  static inline const std::array<std::string, 6> GameAssetPaths = {
      "Assets/Res/Icon/",   "Assets/Res/UI/", "Assets/Res/Prefab/",
      "Assets/Res/Scenes/", "Assets/Res/",    "Assets/Res_Multi/"};
  static inline std::string platform;
  static inline std::string clientType = "android";

  // The application data folder followed by "/LuaFramework", computed on each read.
  static std::string FrameworkRoot();

 private:
  static inline std::unique_ptr<std::map<Language, Language>> _lanBase;
};

}  // namespace LuaFramework
