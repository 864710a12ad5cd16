/*
 * Holds the behaviour of the version record: its defaults from AppConst, its channel and version
 * texts, and the ordering of two versions. A new record copies the AppConst values once, so these
 * must be set before it is constructed. Compare hands both version strings to CompareVersion,
 * which splits and parses them with the local helpers and throws on malformed text. The
 * registration at the end publishes the fields and methods by name for reflection.
 */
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

// Parses one component strictly. std::from_chars takes a minus sign but no plus sign, so one
// leading '+' is stepped over by hand: "+7" gives 7 and "-7" gives -7. The whole version is passed
// along for the error text.
int32_t VersionComponent(std::string_view whole, std::string_view part) {
  int32_t v = 0;
  const char* first = part.data();
  if (!part.empty() && part.front() == '+') ++first;
  const char* last = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  // The first test catches an empty part and a lone "+", and must come first because the last test
  // reads *first. ec catches overflow such as "2147483648", ptr catches trailing text such as
  // "7a", and the last test refuses "+-7".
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
    // After a trailing dot, start equals the length, which substr accepts and answers with an
    // empty view. "1.2." thus counts three parts and fails later as a non-integer.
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

// The update path is appended without a separator, so RootUrl has to end in "/". Later changes to
// AppConst do not reach a record that already exists.
VersionConfig::VersionConfig()
    : rootUrl(AppConst::RootUrl),
      resEncryption(AppConst::ResEncryption),
      versionUrl(AppConst::RootUrl + "webapi/update_list") {}

// With client type "android", the channel "beta" gives "android-beta"; an unset or empty channel
// gives plain "android".
std::string VersionConfig::VersionChannel() const {
  if (!versionChannel || versionChannel->empty()) return AppConst::clientType;
  return AppConst::clientType + "-" + *versionChannel;
}

std::string VersionConfig::VersionString() const {
  // Index 3 is the fourth text, hence the demand for at least four entries.
  if (!tips || tips->size() < 4)
    throw std::runtime_error("VersionString: the start-up texts have no line 3");
  return FormatTip((*tips)[3], version);
}

// Scans from left to right and never rescans what it has written, so braces inside arg come out
// unchanged. "{{0}}" becomes "{0}", and "{{{0}}}" with arg 5 becomes "{5}". A single brace or
// another placeholder such as "{1}" is copied as it stands. Near the end compare sees fewer
// characters and simply does not match, so no extra bounds check is needed.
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

// The built-in text wins over the record's own channel. The result can still be absent or empty
// when versionChannel is.
std::optional<std::string> VersionConfig::AppChannel() const {
  std::optional<std::string> sdk = engine::Resources::LoadText("SDKAppChannel");
  if (sdk && !sdk->empty()) return sdk;
  return versionChannel;
}

int VersionConfig::Compare(const std::shared_ptr<VersionConfig>& other) const {
  // An absent record counts as older, so this version is not parsed in that case and cannot throw.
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

// The quoted names are the ones reflection publishes, so renaming one affects whoever looks it up,
// even if the C++ member keeps its name. VersionChannel, VersionString and AppChannel are
// registered with a getter alone, as they are computed on each read.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<VersionConfig>("VersionConfig")
      .Module("VersionSpace")
      .Doc("The version record: content version, update address and switches")
      .Constructor<>()
      .Doc("A record with the built-in defaults and the build's service address")
      .Field("appName", &VersionConfig::appName)
      .Doc("Application name, for the scripts")
      .Field("versionChannel", &VersionConfig::versionChannel)
      .Doc("Channel suffix of VersionChannel")
      .Field("version", &VersionConfig::version)
      .Doc("Content version: major.minor.patch")
      .Field("buildInfo", &VersionConfig::buildInfo)
      .Doc("Build description, for the scripts")
      .Field("openReporter", &VersionConfig::openReporter)
      .Doc("Enables the Util.Log lines")
      .Field("rootUrl", &VersionConfig::rootUrl)
      .Doc("The update service's base URL, for the scripts")
      .Field("preloadLevel", &VersionConfig::preloadLevel)
      .Doc("Preload level, for the scripts")
      .Field("resEncryption", &VersionConfig::resEncryption)
      .Doc("Resource bytes and script files are stored with the byte transform")
      .Field("languages", &VersionConfig::languages)
      .Doc("Which languages are offered, for the scripts")
      .Field("defaultLanguage", &VersionConfig::defaultLanguage)
      .Doc("The Language taken at start when none is stored")
      .Field("payWay", &VersionConfig::payWay)
      .Doc("Payment way, for the scripts")
      .Field("loginWay", &VersionConfig::loginWay)
      .Doc("Login way, for the scripts")
      .Field("bigChannel", &VersionConfig::bigChannel)
      .Doc("Channel group, for the scripts")
      .Field("verPub", &VersionConfig::verPub)
      .Doc("Published version text, for the scripts")
      .Field("verCdn", &VersionConfig::verCdn)
      .Doc("Content server version text, for the scripts")
      .Field("bundleCache", &VersionConfig::bundleCache)
      .Doc("Seconds an unused bundle stays loaded (the resource manager's bundle cache)")
      .Field("assetCache", &VersionConfig::assetCache)
      .Doc("Seconds an asset stays cached (the resource manager's asset cache)")
      .Field("clearMemory", &VersionConfig::clearMemory)
      .Doc("Memory clearing interval, for the scripts")
      .Field("bundleLog", &VersionConfig::bundleLog)
      .Doc("Enables the resource manager's loading log lines")
      .Field("versionUrl", &VersionConfig::versionUrl)
      .Doc("Address of the update request")
      .Field("tips", &VersionConfig::tips)
      .Doc("The start-up texts of the current language")
      .Field("needUnpack", &VersionConfig::needUnpack)
      .Doc("The packaged content archive must be extracted into the data folder")
      .Field("ignoreVersionCheck", &VersionConfig::ignoreVersionCheck)
      .Doc("Skip the update request and enter the game directly")
      .Field("googleAppBundle", &VersionConfig::googleAppBundle)
      .Doc("Whether the build ships as an app bundle, for the scripts")
      .Property("VersionChannel", &VersionConfig::VersionChannel)
      .Doc("AppConst.clientType, plus \"-\" and versionChannel when that is set")
      .Property("VersionString", &VersionConfig::VersionString)
      .Doc("Start-up text 3 with the version filled in")
      .Property("AppChannel", &VersionConfig::AppChannel)
      .Doc("The built-in SDK channel text when present, else versionChannel")
      .Method("Compare", &VersionConfig::Compare, {"other"})
      .Doc("1 when other is absent or older, -1 when it is newer, 0 when equal")
      .Method("CompareVersion", &VersionConfig::CompareVersion, {"first", "second"})
      .Doc("1 when first is newer, -1 when older, 0 when equal, by the first three parts");
}

}  // namespace VersionSpace
