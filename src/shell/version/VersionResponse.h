// The update service's JSON answer, and what it tells the version controller to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VersionSpace {

// The answer turned into an action: a result kind and the packages to fetch.
struct VersionAnswer {
  static constexpr int kRequestFailed = -1;  // no answer, or one that does not parse
  static constexpr int kUpToDate = 0;
  static constexpr int kNewBuild = 1;       // a new application build; urls[0] is its page
  static constexpr int kContentUpdate = 2;  // download urls[i] of sizes[i] bytes in turn

  int kind = kRequestFailed;
  int64_t size = 0;  // total bytes of the packages
  std::vector<std::string> urls;
  std::vector<int64_t> sizes;
  std::vector<std::string> sha256s;  // lowercase hex digest of each package; "" when not given
};

class VersionResponse {
 public:
  int32_t serverstatus = 0;
  int32_t type = -1;
  std::string url;
  int64_t size = 0;
  std::optional<std::string> sha256;  // the package's SHA-256, lowercase hex, when announced

  // Parses a response body ("" for a failed request): type 0 is up to date, 1 a new build,
  // any other type a content update with one package. An answer without a type counts as a
  // failed request, not as an update from an empty address.
  static VersionAnswer ParseAnswer(std::string_view body);
};

}  // namespace VersionSpace
