// The signed form that the client posts to the update service. The API code signs it and is
// never sent: it stays out of GetParam() and GetDic().
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VersionSpace {

class RequestBase {
 public:
  // apicode from the build settings, osversion from AppConst::platform, worldid -1.
  RequestBase();

  std::string apicode;
  std::string osversion;
  int32_t worldid = -1;
  std::string randkey;
  std::string securitycode;
  std::string channel;
  std::string version;
};

class VersionRequest : public RequestBase {
 public:
  VersionRequest() = default;  // unsigned; for the record registry
  // A signed request: a fresh randkey, and securitycode = md5(GetString()).
  VersionRequest(std::string channel, std::string version, std::string packinfo);

  std::string packinfo;

  // The signing text: "apicode=...&channel=...&osversion=...&packinfo=...&randkey=...
  // &version=...&worldid=..." (keys in alphabetical order, nothing escaped).
  std::string GetString() const;
  // The signing text without the API code pair, for logs: from "channel=" on.
  std::string GetParam() const;
  // The form fields to post, in the order sent: channel, osversion, packinfo, randkey,
  // version, worldid, securitycode.
  std::vector<std::pair<std::string, std::string>> GetDic() const;
};

}  // namespace VersionSpace
