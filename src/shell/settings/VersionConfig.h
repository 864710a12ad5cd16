// The version record carried in "VersionConfig.bytes": the content version, the update
// address and the switches that the shell and the scripts read. Field order is the file order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VersionSpace {

class VersionConfig {
 public:
  VersionConfig();

  std::string appName = "QEL";
  std::optional<std::string> versionChannel;
  std::string version = "1.0.1";
  std::optional<std::string> buildInfo;
  bool openReporter = true;
  std::string rootUrl;  // AppConst::RootUrl when constructed
  int32_t preloadLevel = 1;
  bool resEncryption = false;  // AppConst::ResEncryption when constructed
  std::vector<bool> languages{true, true, false};
  int32_t defaultLanguage = 0;
  int32_t payWay = 1;
  int32_t loginWay = 0;
  std::optional<std::string> bigChannel;
  std::optional<std::string> verPub;
  std::optional<std::string> verCdn;
  int32_t bundleCache = 5;
  int32_t assetCache = 10;
  int32_t clearMemory = 30;
  bool bundleLog = false;
  std::string versionUrl;  // AppConst::RootUrl + "webapi/update_list" when constructed
  std::optional<std::vector<std::string>> tips;
  bool needUnpack = false;
  bool ignoreVersionCheck = false;
  bool googleAppBundle = false;

  // AppConst::clientType, plus "-" and versionChannel when that is set and not empty.
  std::string VersionChannel() const;
  // tips[3] with "{0}" replaced by version. Throws when tips has no line 3 (not read yet).
  std::string VersionString() const;
  // The built-in text "SDKAppChannel" when present and not empty, else versionChannel.
  std::optional<std::string> AppChannel() const;

  // 1 when other is absent, else CompareVersion(version, other->version).
  int Compare(const std::shared_ptr<VersionConfig>& other) const;
  // 1 when first is newer, -1 when older, 0 when equal; only the first three components
  // count. Throws std::runtime_error on fewer than three components or a non-integer one.
  static int CompareVersion(const std::string& first, const std::string& second);
};

// A start-up text with "{0}" replaced by arg; "{{" and "}}" stand for single braces.
std::string FormatTip(const std::string& format, const std::string& arg);

}  // namespace VersionSpace
