/*
 * Serves the script reads of the Lua machine: the constructor installs ReadFile as its file reader
 * and the destructor takes it out again. ReadFile either reads a loose file found on the machine's
 * search path or takes a text asset from a bundle that ResourceManager already holds, decrypting
 * it when the version info asks for that. Either way a failure is logged and returned as nothing.
 */
#include "shell/script/LuaLoader.h"

#include <filesystem>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetStore.h"
#include "engine/lua/LuaState.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/BytesBundleConfig.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

namespace LuaFramework {

namespace {
bool Encrypted() { return AppConst::VersionInfo && AppConst::VersionInfo->resEncryption; }

bool EndsWith(const std::string& s, const std::string& suffix) {
  return !suffix.empty() && s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

LuaLoader::LuaLoader(engine::lua::LuaState& state) : state_(state) {
  // DebugMode and VersionInfo must be set before the loader is created, since a later change does
  // not alter the suffix.
  fileEndStr = AppConst::DebugMode ? ".lua" : Encrypted() ? ".bytes" : ".lua";
  // The reader captures this, so it must not outlive the loader; the machine in turn must still
  // exist when the destructor clears it.
  state_.SetFileReader([this](const std::string& name) { return ReadFile(name); });
}

LuaLoader::~LuaLoader() { state_.SetFileReader(nullptr); }

std::string LuaLoader::GetLuaBunndleName(const std::string& filePath) {
  return BytesBundleConfig::GetBunndleName(filePath);
}

std::optional<std::string> LuaLoader::FindFile(const std::string& fileName) const {
  if (fileName.empty()) return std::nullopt;
  std::string name = fileName;
  if (EndsWith(name, fileEndStr)) name.resize(name.size() - fileEndStr.size());
  return state_.FindFile(name);  // the machine's own search path walk
}

std::optional<std::string> LuaLoader::ReadFile(const std::string& fileName) {
  if (AppConst::DebugMode) {
    std::optional<std::string> path = FindFile(fileName);
    if (path)
      if (engine::Result<std::string> bytes = engine::ReadFileBytes(*path))
        return std::move(*bytes);
    engine::Log::Error("未加载到Lua: " + fileName);
    return std::nullopt;
  }

  std::string abName = GetLuaBunndleName(fileName);
  ResourceManager* rm = ResourceManager::main.Get();
  engine::AssetBundle* ab = rm ? rm->GetAB(abName) : nullptr;
  if (!ab) {
    engine::Log::Error("未找到Lua bundle: " + abName + "   " + fileName);
    return std::nullopt;
  }
  std::string name = fileName;
  if (EndsWith(name, fileEndStr)) name.resize(name.find(fileEndStr));
  // Assets are looked up by a flat name: with the suffix ".lua", "Logic/Game.lua" becomes
  // "Logic_Game".
  for (char& c : name)
    if (c == '/') c = '_';
  auto* text = dynamic_cast<engine::TextAsset*>(ab->LoadAsset(name, engine::AssetKind::Text));
  if (!text) {
    engine::Log::Error("未加载到Lua: " + abName + "   " + name);
    return std::nullopt;
  }
  // The copy is decrypted in place and outlives the asset, which is destroyed before the return.
  std::string bytes = text->bytes;
  if (Encrypted()) Util::EncryptionOrDecryption(bytes);
  // Script text is read once; the asset is not kept.
  engine::AssetStore::Destroy(text);
  return bytes;
}

}  // namespace LuaFramework
