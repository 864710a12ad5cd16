/*
 * Builds and signs the form that asks the update service for news. The signing constructor first
 * fills the fields, then draws a fresh randkey, and last hashes GetString() into securitycode, so
 * the hash covers the field values as they stand at that moment. GetString(), GetParam() and
 * GetDic() read the same members, which keeps the signed text and the posted form in agreement.
 * The registration at the end exposes the records to reflection.
 */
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
  // Seeded once, on the first call; later calls continue the same sequence.
  static std::mt19937_64 engine{std::random_device{}()};
  std::uniform_real_distribution<double> dist(-double{FLT_MAX}, double{FLT_MAX});
  // Both bounds are finite floats, so the narrowing cannot overflow to infinity.
  const float f = static_cast<float>(dist(engine));
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  // to_chars writes no terminating zero, so the text's length comes from r.ptr.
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
  // The parameters hide the members of the same name, hence this->. They are moved from here on,
  // so the code below must read the members instead.
  this->channel = std::move(channel);
  this->version = std::move(version);
  randkey = Util::md5(std::to_string(Util::GetTime()) + RandomFloatText());
  // Has to come last: the hash covers every other field, and a field changed afterwards would
  // leave securitycode out of step with the form.
  securitycode = Util::md5(GetString());
}

std::string VersionRequest::GetString() const { return SigningText(apicode, GetParam()); }

std::string VersionRequest::GetParam() const {
  // worldid is signed as decimal text, so the default goes in as "-1", exactly as GetDic() posts
  // it.
  return SigningParam(channel, osversion, packinfo, randkey, version, std::to_string(worldid));
}

std::vector<std::pair<std::string, std::string>> VersionRequest::GetDic() const {
  return {{"channel", channel},          {"osversion", osversion},
          {"packinfo", packinfo},        {"randkey", randkey},
          {"version", version},          {"worldid", std::to_string(worldid)},
          {"securitycode", securitycode}};
}

GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  // Records of the update check only; scripts never see them. The API code is not
  // serialized, so no record writer can put the secret in a file.
  ClassBuilder<RequestBase>("RequestBase")
      .Module("VersionSpace")
      .Hidden()
      .Doc("The fields every signed request to the update service carries")
      .Field("apicode", &RequestBase::apicode)
      .NotScripted()
      .NotSerialized()
      .Doc("The build's API code; it signs the request and is never sent")
      .Field("osversion", &RequestBase::osversion)
      .Doc("The platform name")
      .Field("worldid", &RequestBase::worldid)
      .Doc("The game world, -1 for none")
      .Field("randkey", &RequestBase::randkey)
      .Doc("A fresh random key per signed request")
      .Field("securitycode", &RequestBase::securitycode)
      .Doc("MD5 of the signing text")
      .Field("channel", &RequestBase::channel)
      .Doc("The application channel")
      .Field("version", &RequestBase::version)
      .Doc("The content version the client has");
  ClassBuilder<VersionRequest>("VersionRequest")
      .Module("VersionSpace")
      .Hidden()
      .Base<RequestBase>()
      .Doc("The signed update request the client posts")
      .Field("packinfo", &VersionRequest::packinfo)
      .Doc("The package description")
      .Method("GetString", &VersionRequest::GetString)
      .NotScripted()
      .Doc("The signing text, API code pair first")
      .Method("GetParam", &VersionRequest::GetParam)
      .Doc("The signing text without the API code pair, for logs")
      .InstanceMethod("GetDic",
                      [](VersionRequest& r) {
                        std::map<std::string, std::string> m;
                        // The map orders the fields by key, so the posting order is lost here. The
                        // seven keys are distinct, so emplace drops none.
                        for (auto& [k, v] : r.GetDic()) m.emplace(k, v);
                        return m;
                      })
      .Doc("The form fields to post, without the API code");
}

}  // namespace VersionSpace
