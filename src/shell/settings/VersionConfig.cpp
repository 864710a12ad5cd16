#include "shell/settings/VersionConfig.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Resources.h"
#include "shell/settings/AppConst.h"

namespace VersionSpace {

using LuaFramework::AppConst;

namespace {

int32_t VersionComponent(std::string_view whole, std::string_view part) {
  int32_t v = 0;
  const char* first = part.data();
  if (!part.empty() && part.front() == '+') ++first;
  const char* last = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (first == last || ec != std::errc() || ptr != last || (first != part.data() && *first == '-'))
    throw std::runtime_error("CompareVersion: \"" + std::string(whole) + "\": \"" +
                             std::string(part) + "\" is not a 32-bit integer");
  return v;
}

// The first three components of a version; the rest are not looked at.
std::array<int32_t, 3> VersionComponents(std::string_view version) {
  std::array<std::string_view, 3> parts;
  size_t count = 0, start = 0;
  while (count < 3) {
    const size_t dot = version.find('.', start);
    parts[count++] = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count < 3)
    throw std::runtime_error("CompareVersion: \"" + std::string(version) +
                             "\" has fewer than three components");
  return {VersionComponent(version, parts[0]), VersionComponent(version, parts[1]),
          VersionComponent(version, parts[2])};
}

}  // namespace

VersionConfig::VersionConfig()
    : rootUrl(AppConst::RootUrl),
      resEncryption(AppConst::ResEncryption),
      versionUrl(AppConst::RootUrl + "webapi/update_list") {}

std::string VersionConfig::VersionChannel() const {
  if (!versionChannel || versionChannel->empty()) return AppConst::clientType;
  return AppConst::clientType + "-" + *versionChannel;
}

std::string VersionConfig::VersionString() const {
  if (!tips || tips->size() < 4)
    throw std::runtime_error("VersionString: the start-up texts have no line 3");
  return FormatTip((*tips)[3], version);
}

std::string FormatTip(const std::string& format, const std::string& arg) {
  std::string out;
  for (size_t i = 0; i < format.size();) {
    if (format.compare(i, 3, "{0}") == 0) {
      out += arg;
      i += 3;
    } else if (format.compare(i, 2, "{{") == 0 || format.compare(i, 2, "}}") == 0) {
      out += format[i];
      i += 2;
    } else {
      out += format[i++];
    }
  }
  return out;
}

std::optional<std::string> VersionConfig::AppChannel() const {
  std::optional<std::string> sdk = engine::Resources::LoadText("SDKAppChannel");
  if (sdk && !sdk->empty()) return sdk;
  return versionChannel;
}

int VersionConfig::Compare(const std::shared_ptr<VersionConfig>& other) const {
  if (!other) return 1;
  return CompareVersion(version, other->version);
}

int VersionConfig::CompareVersion(const std::string& first, const std::string& second) {
  const auto a = VersionComponents(first);
  const auto b = VersionComponents(second);
  for (size_t i = 0; i < 3; ++i) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<VersionConfig>("VersionConfig")
      .Module("VersionSpace")
      .Constructor<>()
      .Field("appName", &VersionConfig::appName)
      .Field("versionChannel", &VersionConfig::versionChannel)
      .Field("version", &VersionConfig::version)
      .Field("buildInfo", &VersionConfig::buildInfo)
      .Field("openReporter", &VersionConfig::openReporter)
      .Field("rootUrl", &VersionConfig::rootUrl)
      .Field("preloadLevel", &VersionConfig::preloadLevel)
      .Field("resEncryption", &VersionConfig::resEncryption)
      .Field("languages", &VersionConfig::languages)
      .Field("defaultLanguage", &VersionConfig::defaultLanguage)
      .Field("payWay", &VersionConfig::payWay)
      .Field("loginWay", &VersionConfig::loginWay)
      .Field("bigChannel", &VersionConfig::bigChannel)
      .Field("verPub", &VersionConfig::verPub)
      .Field("verCdn", &VersionConfig::verCdn)
      .Field("bundleCache", &VersionConfig::bundleCache)
      .Field("assetCache", &VersionConfig::assetCache)
      .Field("clearMemory", &VersionConfig::clearMemory)
      .Field("bundleLog", &VersionConfig::bundleLog)
      .Field("versionUrl", &VersionConfig::versionUrl)
      .Field("tips", &VersionConfig::tips)
      .Field("needUnpack", &VersionConfig::needUnpack)
      .Field("ignoreVersionCheck", &VersionConfig::ignoreVersionCheck)
      .Field("googleAppBundle", &VersionConfig::googleAppBundle)
      .Property("VersionChannel", &VersionConfig::VersionChannel)
      .Property("VersionString", &VersionConfig::VersionString)
      .Property("AppChannel", &VersionConfig::AppChannel)
      .Method("Compare", &VersionConfig::Compare)
      .Method("CompareVersion", &VersionConfig::CompareVersion);
}

}  // namespace VersionSpace
