#include "shell/settings/AppConst.h"

#include <cstring>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "shell/settings/VersionConfig.h"

namespace LuaFramework {

const char* LanguageName(Language l) {
  switch (l) {
    case Language::none: return "none";
    case Language::cn: return "cn";
    case Language::tcn: return "tcn";
    case Language::en: return "en";
    case Language::vn: return "vn";
    case Language::jap: return "jap";
  }
  return "none";
}

bool ParseLanguage(const std::string& name, Language* out) {
  for (Language l :
       {Language::none, Language::cn, Language::tcn, Language::en, Language::vn, Language::jap})
    if (name == LanguageName(l)) {
      *out = l;
      return true;
    }
  return false;
}

const std::map<Language, Language>& AppConst::lanBase() {
  if (!_lanBase)
    _lanBase = std::make_unique<std::map<Language, Language>>(
        std::map<Language, Language>{{Language::tcn, Language::cn},
                                     {Language::jap, Language::cn},
                                     {Language::vn, Language::en}});
  return *_lanBase;
}

std::string AppConst::FrameworkRoot() { return engine::Application::dataPath() + "/LuaFramework"; }

GS_REGISTRATION {
  using engine::reflect::Access;
  using engine::reflect::ClassBuilder;
  ClassBuilder<Language>("Language")
      .Module("LuaFramework")
      .Enum("none", Language::none)
      .Enum("cn", Language::cn)
      .Enum("tcn", Language::tcn)
      .Enum("en", Language::en)
      .Enum("vn", Language::vn)
      .Enum("jap", Language::jap);
  ClassBuilder<LoginType>("LoginType")
      .Module("LuaFramework")
      .Enum("Editer", LoginType::Editer)
      .Enum("Tourist", LoginType::Tourist)
      .Enum("Phone", LoginType::Phone)
      .Enum("Wechat", LoginType::Wechat)
      .Enum("Facebook", LoginType::Facebook)
      .Enum("Apple", LoginType::Apple)
      .Enum("Google", LoginType::Google);
  ClassBuilder<AppConst>("AppConst")
      .Module("LuaFramework")
      .StaticField("language", &AppConst::language)
      .StaticField("VersionInfo", &AppConst::VersionInfo)
      .StaticField("ResVerName", &AppConst::ResVerName)
      .StaticField("DebugMode", &AppConst::DebugMode)
      .StaticField("StreamAssetsMode", &AppConst::StreamAssetsMode)
      .StaticField("LuaConfigPath", &AppConst::LuaConfigPath, Access::Read)
      .StaticField("AppName", &AppConst::AppName, Access::Read)
      .StaticField("LuaTempDir", &AppConst::LuaTempDir, Access::Read)
      .StaticField("AppPrefix", &AppConst::AppPrefix, Access::Read)
      .StaticField("ExtName", &AppConst::ExtName, Access::Read)
      .StaticField("AssetDir", &AppConst::AssetDir, Access::Read)
      // Read-only for scripts although the build settings fill it at start-up.
      .StaticProperty("MD5FileNameKey", [] { return AppConst::MD5FileNameKey; })
      .StaticField("RootUrl", &AppConst::RootUrl)
      .StaticField("UserId", &AppConst::UserId)
      .StaticField("SocketPort", &AppConst::SocketPort)
      .StaticField("SocketAddress", &AppConst::SocketAddress)
      .StaticField("worldid", &AppConst::worldid)
      .StaticField("BattleEditModel", &AppConst::BattleEditModel)
      .StaticField("ResEncryption", &AppConst::ResEncryption)
      .StaticProperty("GameAssetPaths",
                      [] {
                        return std::vector<std::string>(AppConst::GameAssetPaths.begin(),
                                                        AppConst::GameAssetPaths.end());
                      })
      .StaticField("platform", &AppConst::platform)
      .StaticField("clientType", &AppConst::clientType)
      .StaticProperty("lanBase",
                      [] {
                        std::map<std::string, Language> out;
                        for (auto [k, v] : AppConst::lanBase()) out.emplace(LanguageName(k), v);
                        return out;
                      })
      .StaticProperty("FrameworkRoot", [] { return AppConst::FrameworkRoot(); });
}

}  // namespace LuaFramework
