// The signed update request and the update service's answer.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"
#include "shell/version/VersionRequest.h"
#include "shell/version/VersionResponse.h"

using LuaFramework::AppSettings;
using LuaFramework::Util;
using VersionSpace::VersionAnswer;
using VersionSpace::VersionRequest;
using VersionSpace::VersionResponse;

namespace {

// The tests search the sent parameters and the record JSON for this exact text, so it must not
// occur in any other field.
const char kApiCode[] = "TestApiCode0123456789abcdefghijk";

// AppSettings::Current is shared by the whole process, so the fixture puts the earlier settings
// back after each test.
class VersionRequestTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    saved_ = AppSettings::Current();
    AppSettings s;
    s.apiCode = kApiCode;
    s.platform = "linux x64";
    AppSettings::Apply(s);
  }
  void TearDown() override {
    AppSettings::Apply(saved_);
    EngineTest::TearDown();
  }
  AppSettings saved_;
};

// Exactly 32 lower-case hex digits; an empty string fails on its length and an upper-case digit on
// the character set.
bool IsMd5(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(VersionRequestTest, SignsWithTheApiCodeWithoutSendingIt) {
  const VersionRequest r("android-cn", "1.0.3", "pack&info=");
  EXPECT_EQ(r.osversion, "linux x64");
  EXPECT_EQ(r.worldid, -1);
  EXPECT_TRUE(IsMd5(r.randkey));
  // The parameters stand in name order and the values go in raw: the space, "&" and "=" are not
  // escaped, so "pack&info=" runs straight into "&randkey=".
  EXPECT_EQ(r.GetParam(), "channel=android-cn&osversion=linux x64&packinfo=pack&info=&randkey=" +
                              r.randkey + "&version=1.0.3&worldid=-1");
  // The signed text is the parameter string with the api code in front, so whoever knows the code
  // can rebuild the signature from what was sent.
  EXPECT_EQ(r.GetString(), std::string("apicode=") + kApiCode + "&" + r.GetParam());
  EXPECT_EQ(r.securitycode, Util::md5(r.GetString()));
  EXPECT_EQ(r.GetParam().find(kApiCode), std::string::npos);

  const auto dic = r.GetDic();
  // A vector of pairs, so the comparison also fixes the order: the signed parameters first, the
  // signature last.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"channel", "android-cn"},       {"osversion", "linux x64"}, {"packinfo", "pack&info="},
      {"randkey", r.randkey},          {"version", "1.0.3"},       {"worldid", "-1"},
      {"securitycode", r.securitycode}};
  EXPECT_EQ(dic, want);
  // Nor does the secret reach a record file.
  const std::string json = Util::ToJsonText(engine::reflect::TypeOf<VersionRequest>(), &r);
  EXPECT_EQ(json.find(kApiCode), std::string::npos);
  EXPECT_EQ(json.find("apicode"), std::string::npos);
  // rfind with position 0 is a prefix test. The record's fields start with osversion, not with
  // channel as the parameters do.
  EXPECT_EQ(json.rfind(R"({"osversion":"linux x64","worldid":-1,"randkey":")", 0), 0u) << json;
}

// With equal arguments only randkey differs, and as it is part of the signed text the signature
// changes too.
TEST_F(VersionRequestTest, EachRequestHasAFreshKey) {
  const VersionRequest a("android", "1.0.1", ""), b("android", "1.0.1", "");
  EXPECT_NE(a.randkey, b.randkey);
  EXPECT_NE(a.securitycode, b.securitycode);
}

TEST(VersionResponse, AnswerKinds) {
  struct Case {
    const char* body;
    int kind;
    std::vector<std::string> urls;
    std::vector<int64_t> sizes;
  };
  // Only an object with a numeric type counts as an answer: the quoted "2" fails. 5000000000 does
  // not fit in 32 bits, so sizes must stay 64-bit.
  const Case cases[] = {
      {"", VersionAnswer::kRequestFailed, {}, {}},
      {"<html>502</html>", VersionAnswer::kRequestFailed, {}, {}},
      {"null", VersionAnswer::kRequestFailed, {}, {}},
      {"{}", VersionAnswer::kRequestFailed, {}, {}},  // no type: not an update from ""
      {R"({"type":"2","url":"u","size":1})", VersionAnswer::kRequestFailed, {}, {}},
      {R"({"serverstatus":0,"type":0,"url":"","size":0})", VersionAnswer::kUpToDate, {}, {}},
      {R"({"type":0,"url":null})", VersionAnswer::kUpToDate, {}, {}},
      {R"({"type":1,"url":"https://store/app","size":0})",
       VersionAnswer::kNewBuild,
       {"https://store/app"},
       {0}},
      {R"({"type":2,"url":"http://cdn/p1.zip","size":1024})",
       VersionAnswer::kContentUpdate,
       {"http://cdn/p1.zip"},
       {1024}},
      {R"({"type":5,"url":"http://cdn/p2.zip","size":5000000000})",
       VersionAnswer::kContentUpdate,
       {"http://cdn/p2.zip"},
       {5000000000}},
  };
  for (const Case& c : cases) {
    const VersionAnswer a = VersionResponse::ParseAnswer(c.body);
    EXPECT_EQ(a.kind, c.kind) << c.body;
    EXPECT_EQ(a.urls, c.urls) << c.body;
    EXPECT_EQ(a.sizes, c.sizes) << c.body;
    EXPECT_EQ(a.size, c.sizes.empty() ? 0 : c.sizes[0]) << c.body;
  }
  // The initial type must differ from 0, which means up to date.
  EXPECT_EQ(VersionResponse().type, -1);
}

}  // namespace
