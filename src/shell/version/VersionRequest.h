// The signed form that the client posts to the update service. The API code signs it and is
// never sent: it stays out of GetParam() and GetDic().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VersionSpace {

// The signing text without the API code pair, from the field values as posted (worldid as
// its decimal text). Inline so the update service can rebuild it from a form without the
// client's settings.
inline std::string SigningParam(std::string_view channel, std::string_view osversion,
                                std::string_view packinfo, std::string_view randkey,
                                std::string_view version, std::string_view worldid) {
  std::string s;
  s.append("channel=").append(channel).append("&osversion=").append(osversion);
  s.append("&packinfo=").append(packinfo).append("&randkey=").append(randkey);
  s.append("&version=").append(version).append("&worldid=").append(worldid);
  return s;
}

// The whole signing text: the API code pair first, then SigningParam's text.
inline std::string SigningText(std::string_view apicode, std::string_view param) {
  std::string s = "apicode=";
  s.append(apicode).append("&").append(param);
  return s;
}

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
