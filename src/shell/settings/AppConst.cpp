/*
 * Turns languages into names and back, supplies the fallback table, and registers the settings for
 * scripts. The settings are static members shared by the whole process, so a script that writes a
 * writable one changes it for the C++ code as well. LanguageName is the single source of the
 * names: both ParseLanguage and the lanBase property go through it.
 */
#include "shell/settings/AppConst.h"

#include <cstring>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "shell/settings/VersionConfig.h"

namespace LuaFramework {

// The switch has no default, so a compiler can warn when a new language lacks a case. A number
// outside the enum, such as one cast from stored data, falls through to "none".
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

// The match is exact, including case: "cn" is found and "CN" is not. On false, *out is left
// untouched, so a caller may preset it with a default. "none" is itself a known name and returns
// true.
bool ParseLanguage(const std::string& name, Language* out) {
  // A language added to the enum must be listed here as well, or its name will not parse.
  for (Language l :
       {Language::none, Language::cn, Language::tcn, Language::en, Language::vn, Language::jap})
    if (name == LanguageName(l)) {
      *out = l;
      return true;
    }
  return false;
}

// Only the first call builds the map; later ones return the same object. cn, en and none have no
// entry, so a lookup must allow for a miss. The fallbacks cn and en are not keys themselves, so
// one lookup is enough and chains cannot form.
const std::map<Language, Language>& AppConst::lanBase() {
  if (!_lanBase)
    _lanBase = std::make_unique<std::map<Language, Language>>(
        std::map<Language, Language>{{Language::tcn, Language::cn},
                                     {Language::jap, Language::cn},
                                     {Language::vn, Language::en}});
  return *_lanBase;
}

// Nothing is cached, so the result follows the application's data path if that changes.
std::string AppConst::FrameworkRoot() { return engine::Application::dataPath() + "/LuaFramework"; }

// StaticField binds the variable itself, with ReadOnly for the constants, while StaticProperty is
// given only a getter and so offers scripts no way to write. EncryptionValue has no entry here.
// Enum entry names are written out by hand and must match LanguageName, since the same names serve
// as folders and stored values.
GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  ClassBuilder<Language>("Language")
      .Module("LuaFramework")
      .Doc("A display language; its name is also the folder of its bundles")
      .Enum("none", Language::none)
      .Enum("cn", Language::cn)
      .Enum("tcn", Language::tcn)
      .Enum("en", Language::en)
      .Enum("vn", Language::vn)
      .Enum("jap", Language::jap);
  ClassBuilder<LoginType>("LoginType")
      .Module("LuaFramework")
      .Doc("How a player logs in")
      .Enum("Editer", LoginType::Editer)
      .Enum("Tourist", LoginType::Tourist)
      .Enum("Phone", LoginType::Phone)
      .Enum("Wechat", LoginType::Wechat)
      .Enum("Facebook", LoginType::Facebook)
      .Enum("Apple", LoginType::Apple)
      .Enum("Google", LoginType::Google);
  ClassBuilder<AppConst>("AppConst")
      .Module("LuaFramework")
      .Doc("Constants and start-up values the shell and the scripts read")
      .StaticField("language", &AppConst::language)
      .Doc("The current language; selects language-specific bundles")
      .StaticField("VersionInfo", &AppConst::VersionInfo)
      .Doc("The loaded version record")
      .StaticField("ResVerName", &AppConst::ResVerName)
      .Doc("The resource version folder the data folder ends in, such as \"v1\"")
      .StaticField("DebugMode", &AppConst::DebugMode)
      .Doc("Development mode: loose scripts, bundles neither counted nor released")
      .StaticField("StreamAssetsMode", &AppConst::StreamAssetsMode)
      .Doc("Read by the content path rules")
      .StaticField("LuaConfigPath", &AppConst::LuaConfigPath)
      .ReadOnly()
      .Doc("Path pattern of the script configuration files")
      .StaticField("AppName", &AppConst::AppName)
      .ReadOnly()
      .Doc("Application short name; names the data folder")
      .StaticField("LuaTempDir", &AppConst::LuaTempDir)
      .ReadOnly()
      .Doc("Script folder name")
      .StaticField("AppPrefix", &AppConst::AppPrefix)
      .ReadOnly()
      .Doc("Application prefix: the short name and \"_\"")
      .StaticField("ExtName", &AppConst::ExtName)
      .ReadOnly()
      .Doc("Extension of bundle files")
      .StaticField("AssetDir", &AppConst::AssetDir)
      .ReadOnly()
      .Doc("Name of the folder of content packaged with the application")
      // Read-only for scripts although the build settings fill it at start-up.
      .StaticProperty("MD5FileNameKey", [] { return AppConst::MD5FileNameKey; })
      .Doc("Prefix mixed into content file-name hashing, a build setting")
      .StaticField("RootUrl", &AppConst::RootUrl)
      .Doc("Base URL of the update service")
      .StaticField("UserId", &AppConst::UserId)
      .Doc("The player's id, kept by the scripts")
      .StaticField("SocketPort", &AppConst::SocketPort)
      .Doc("Game server port; set by the scripts before connecting")
      .StaticField("SocketAddress", &AppConst::SocketAddress)
      .Doc("Game server host; set by the scripts before connecting")
      .StaticField("worldid", &AppConst::worldid)
      .Doc("The game world, kept by the scripts")
      .StaticField("BattleEditModel", &AppConst::BattleEditModel)
      .Doc("Battle editing switch, kept by the scripts")
      .StaticField("ResEncryption", &AppConst::ResEncryption)
      .Doc("Default for the version record's resEncryption")
      .StaticProperty("GameAssetPaths",
                      [] {
                        // The fixed array is copied into a vector, keeping its order, so a script
                        // that alters its list does not alter the setting.
                        return std::vector<std::string>(AppConst::GameAssetPaths.begin(),
                                                        AppConst::GameAssetPaths.end());
                      })
      .Doc("Source folders of the game's content, in order")
      .StaticField("platform", &AppConst::platform)
      .Doc("Platform description sent with update requests")
      .StaticField("clientType", &AppConst::clientType)
      .Doc("Client kind: first part of the version channel and name of the packaged archive")
      .StaticProperty("lanBase",
                      [] {
                        // Keys become names while values stay Language values: "jap" and "tcn"
                        // give cn, "vn" gives en. A new map is built on each read, so changes to
                        // it do not reach the table.
                        std::map<std::string, Language> out;
                        // Each key has a name of its own, so emplace drops none of them. A
                        // language given a fallback but no case in LanguageName would appear here
                        // as "none".
                        for (auto [k, v] : AppConst::lanBase()) out.emplace(LanguageName(k), v);
                        return out;
                      })
      .Doc("Fallback language, by language name, for languages without bundles of their own")
      .StaticProperty("FrameworkRoot", [] { return AppConst::FrameworkRoot(); })
      .Doc("The application data folder followed by \"/LuaFramework\"");
}

}  // namespace LuaFramework
