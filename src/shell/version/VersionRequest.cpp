#include "shell/version/VersionRequest.h"

#include <cfloat>
#include <charconv>
#include <map>
#include <random>

#include "engine/reflect/Bind.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"

namespace VersionSpace {

using LuaFramework::Util;

namespace {

// A float drawn uniformly over the whole finite range (drawn in double: the range's width
// overflows a float), in its shortest round-trip text ("-1.2345678E+38").
std::string RandomFloatText() {
  static std::mt19937_64 engine{std::random_device{}()};
  std::uniform_real_distribution<double> dist(-double{FLT_MAX}, double{FLT_MAX});
  const float f = static_cast<float>(dist(engine));
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

}  // namespace

RequestBase::RequestBase()
    : apicode(LuaFramework::AppSettings::Current().apiCode),
      osversion(LuaFramework::AppConst::platform) {}

VersionRequest::VersionRequest(std::string channel, std::string version, std::string packinfo)
    : packinfo(std::move(packinfo)) {
  this->channel = std::move(channel);
  this->version = std::move(version);
  randkey = Util::md5(std::to_string(Util::GetTime()) + RandomFloatText());
  securitycode = Util::md5(GetString());
}

std::string VersionRequest::GetString() const { return SigningText(apicode, GetParam()); }

std::string VersionRequest::GetParam() const {
  return SigningParam(channel, osversion, packinfo, randkey, version, std::to_string(worldid));
}

std::vector<std::pair<std::string, std::string>> VersionRequest::GetDic() const {
  return {{"channel", channel},          {"osversion", osversion},
          {"packinfo", packinfo},        {"randkey", randkey},
          {"version", version},          {"worldid", std::to_string(worldid)},
          {"securitycode", securitycode}};
}

GS_REGISTRATION {
  using engine::reflect::Access;
  using engine::reflect::ClassBuilder;
  // Records of the update check only; scripts never see them. The API code is registered
  // without kSerialized, so no record writer can put the secret in a file.
  ClassBuilder<RequestBase>("RequestBase")
      .Module("VersionSpace")
      .Hidden()
      .Field("apicode", &RequestBase::apicode, Access::None, 0)
      .Field("osversion", &RequestBase::osversion)
      .Field("worldid", &RequestBase::worldid)
      .Field("randkey", &RequestBase::randkey)
      .Field("securitycode", &RequestBase::securitycode)
      .Field("channel", &RequestBase::channel)
      .Field("version", &RequestBase::version);
  ClassBuilder<VersionRequest>("VersionRequest")
      .Module("VersionSpace")
      .Hidden()
      .Base<RequestBase>()
      .Field("packinfo", &VersionRequest::packinfo)
      .Method("GetString", &VersionRequest::GetString, 0)
      .Method("GetParam", &VersionRequest::GetParam)
      .InstanceMethod("GetDic", [](VersionRequest& r) {
        std::map<std::string, std::string> m;
        for (auto& [k, v] : r.GetDic()) m.emplace(k, v);
        return m;
      });
}

}  // namespace VersionSpace
