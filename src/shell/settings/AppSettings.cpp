/*
 * Turns an application's gameshell.json into a checked AppSettings and installs it as the settings
 * in use. Load fills a new record over the struct's defaults and returns it without touching the
 * record in use, so a failed load leaves that as it was. Apply replaces the one process-wide
 * record that Current hands out, copies some of its fields into AppConst and passes the layer
 * names to the engine. Settings that were loaded therefore take effect only once Apply has run.
 */
#include "shell/settings/AppSettings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>

#include "engine/object/ObjectLayer.h"
#include "engine/object/SortingLayer.h"
#include "engine/runtime/Files.h"
#include "shell/settings/AppConst.h"

namespace LuaFramework {

namespace {
// Built on first use, so it does not depend on the order of static initialisation. Until Apply
// runs it holds the struct's defaults.
AppSettings& CurrentSettings() {
  static AppSettings s;
  return s;
}
}  // namespace

engine::Result<AppSettings> AppSettings::Load(const std::string& appDir) {
  using R = engine::Result<AppSettings>;
  std::string path = appDir + "/gameshell.json";
  engine::Result<std::string> read = engine::ReadFileBytes(path);
  if (!read) return R::Fail("cannot read " + path);
  const std::string& text = *read;
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError())
    return R::Fail(path + ": offset " + std::to_string(doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject()) return R::Fail(path + ": not a JSON object");

  AppSettings s;
  // Key of the latest member with a wrong type; a later one overwrites an earlier one. It is
  // reported after all members are read, whereas a repeated or misplaced layer name returns at
  // once.
  std::string bad;
  auto str = [&](const char* key, std::string& out) {
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd()) return;
    if (!it->value.IsString())
      bad = key;
    else
      out.assign(it->value.GetString(), it->value.GetStringLength());
  };
  // IsInt refuses fractions and numbers beyond 32 bits, so 3000000000 counts as a wrong type.
  auto num = [&](const char* key, int32_t& out) {
    auto it = doc.FindMember(key);
    if (it == doc.MemberEnd()) return;
    if (!it->value.IsInt())
      bad = key;
    else
      out = it->value.GetInt();
  };
  str("appName", s.appName);
  str("appVersion", s.appVersion);
  str("rootUrl", s.rootUrl);
  str("apiCode", s.apiCode);
  str("md5FileNameKey", s.md5FileNameKey);
  str("clientType", s.clientType);
  str("platform", s.platform);
  str("packagePublicKey", s.packagePublicKey);
  num("encryptionValue", s.encryptionValue);
  if (auto it = doc.FindMember("allowUnsignedPackages"); it != doc.MemberEnd()) {
    if (!it->value.IsBool())
      bad = "allowUnsignedPackages";
    else
      s.allowUnsignedPackages = it->value.GetBool();
  }
  if (auto it = doc.FindMember("encryptionDivisors"); it != doc.MemberEnd()) {
    if (!it->value.IsArray() || it->value.Size() != 2 || !it->value[0].IsInt() ||
        !it->value[1].IsInt())
      bad = "encryptionDivisors";
    else {
      s.encryptionDivisor1 = it->value[0].GetInt();
      s.encryptionDivisor2 = it->value[1].GetInt();
    }
  }
  if (auto it = doc.FindMember("maxExtractBytes"); it != doc.MemberEnd()) {
    if (!it->value.IsInt64() || it->value.GetInt64() < 1)
      bad = "maxExtractBytes";
    else
      s.maxExtractBytes = it->value.GetInt64();
  }
  if (auto it = doc.FindMember("sortingLayers"); it != doc.MemberEnd()) {
    const auto& v = it->value;
    if (!v.IsArray() || v.Empty()) {
      bad = "sortingLayers";
    } else {
      // The default list already holds "Default"; kept, it would make the file's own "Default"
      // look like a duplicate.
      s.sortingLayers.clear();
      for (const auto& n : v.GetArray()) {
        if (!n.IsString() || n.GetStringLength() == 0) {
          bad = "sortingLayers";
          break;
        }
        std::string name(n.GetString(), n.GetStringLength());
        if (std::find(s.sortingLayers.begin(), s.sortingLayers.end(), name) !=
            s.sortingLayers.end())
          return R::Fail(path + ": \"sortingLayers\" names \"" + name + "\" twice");
        s.sortingLayers.push_back(std::move(name));
      }
      // With bad still empty, every entry of a non-empty array was stored, so front() has an
      // element to read.
      if (bad.empty() && s.sortingLayers.front() != "Default")
        return R::Fail(path + ": \"sortingLayers\" must start with \"Default\"");
    }
  }
  if (auto it = doc.FindMember("layers"); it != doc.MemberEnd()) {
    const auto& v = it->value;
    if (!v.IsArray()) {
      bad = "layers";
    } else {
      constexpr size_t kMost = engine::ObjectLayer::kCount - engine::ObjectLayer::kFirstUserLayer;
      if (v.Size() > kMost)
        return R::Fail(path + ": \"layers\" names more than " + std::to_string(kMost) +
                       " layers (8 to 31)");
      for (const auto& n : v.GetArray()) {
        if (!n.IsString()) {
          bad = "layers";
          break;
        }
        std::string name(n.GetString(), n.GetStringLength());
        // Indexes from kFirstUserLayer up are ignored here, because they can come from names set
        // by an earlier Apply; refusing them would stop the same file from loading again. Empty
        // names skip the check and may repeat.
        const int builtIn = engine::ObjectLayer::NameToLayer(name);
        const bool engineLayer = builtIn >= 0 && builtIn < engine::ObjectLayer::kFirstUserLayer;
        if (!name.empty() &&
            (engineLayer || std::find(s.layers.begin(), s.layers.end(), name) != s.layers.end()))
          return R::Fail(path + ": \"layers\" names \"" + name + "\" twice");
        s.layers.push_back(std::move(name));
      }
    }
  }
  if (!bad.empty()) return R::Fail(path + ": \"" + bad + "\" has the wrong type");
  // Runs after the type check; a pair such as [3, 0] has the right types and is refused here.
  if (s.encryptionDivisor1 < 1 || s.encryptionDivisor2 < 1)
    return R::Fail(path + ": \"encryptionDivisors\" must be positive");
  return s;
}

const AppSettings& AppSettings::Current() { return CurrentSettings(); }

void AppSettings::Apply(const AppSettings& s) {
  CurrentSettings() = s;
  AppConst::MD5FileNameKey = s.md5FileNameKey;
  AppConst::EncryptionValue = s.encryptionValue;
  AppConst::RootUrl = s.rootUrl;
  AppConst::clientType = s.clientType;
  AppConst::platform = s.platform;
  // The engine is given the names after the leading "Default": {"Default", "UI"} passes {"UI"},
  // and "Default" alone passes an empty list.
  engine::SortingLayer::SetLayers(
      s.sortingLayers.size() > 1
          ? std::vector<std::string>(s.sortingLayers.begin() + 1, s.sortingLayers.end())
          : std::vector<std::string>{});
  engine::ObjectLayer::SetUserLayers(s.layers);
}

}  // namespace LuaFramework
