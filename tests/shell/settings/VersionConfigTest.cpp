// VersionConfig: defaults, version comparison, derived properties and its registration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "engine/reflect/Convert.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"

using LuaFramework::AppConst;
using VersionSpace::VersionConfig;

namespace {

// Saves the static settings that the tests change, and puts them back, since VersionConfig reads
// them and they are shared by the whole program.
class VersionConfigTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedRoot_ = AppConst::RootUrl;
    savedClient_ = AppConst::clientType;
  }
  void TearDown() override {
    AppConst::RootUrl = savedRoot_;
    AppConst::clientType = savedClient_;
    // Unlike the two texts above, this one is not saved but set to false.
    AppConst::ResEncryption = false;
    EngineTest::TearDown();
  }
  std::string savedRoot_, savedClient_;
};

TEST_F(VersionConfigTest, Defaults) {
  // Both settings are changed before the record is made, because its defaults for rootUrl,
  // resEncryption and versionUrl are taken from them at construction.
  AppConst::RootUrl = "https://update.example/";
  AppConst::ResEncryption = true;
  const VersionConfig c;
  EXPECT_EQ(c.appName, "QEL");
  // Not set at all, which is different from an empty text.
  EXPECT_EQ(c.versionChannel, std::nullopt);
  EXPECT_EQ(c.version, "1.0.1");
  EXPECT_EQ(c.buildInfo, std::nullopt);
  EXPECT_TRUE(c.openReporter);
  EXPECT_EQ(c.rootUrl, "https://update.example/");
  EXPECT_EQ(c.preloadLevel, 1);
  EXPECT_TRUE(c.resEncryption);
  EXPECT_EQ(c.languages, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(c.defaultLanguage, 0);
  EXPECT_EQ(c.payWay, 1);
  EXPECT_EQ(c.loginWay, 0);
  // `tips` is an optional list, so this checks that no list is set, not that a list is empty.
  EXPECT_FALSE(c.bigChannel || c.verPub || c.verCdn || c.tips);
  EXPECT_EQ(c.bundleCache, 5);
  EXPECT_EQ(c.assetCache, 10);
  EXPECT_EQ(c.clearMemory, 30);
  EXPECT_FALSE(c.bundleLog || c.needUnpack || c.ignoreVersionCheck || c.googleAppBundle);
  // The path is appended straight to RootUrl, so RootUrl has to end with its slash.
  EXPECT_EQ(c.versionUrl, "https://update.example/webapi/update_list");
}

TEST(VersionCompare, Table) {
  // Components are compared as numbers from the left: 10 beats 9 in "1.10.0" against "1.9.9",
  // where a text comparison would say the opposite, and "01" equals "1". Whatever follows the
  // third component is ignored, even if it is no number, so "1.0.1.x" equals "1.0.1". The result
  // is a sign, not a difference.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.0.1", "1.0.1", 0},   {"1.0.2", "1.0.1", 1},     {"1.0.1", "1.0.2", -1},
      {"1.0.1", "1.0.1.7", 0}, {"1.0.1.9", "1.0.1.1", 0}, {"1.10.0", "1.9.9", 1},
      {"2.0.0", "1.99.99", 1}, {"0.0.9", "0.1.0", -1},    {"01.0.0", "1.0.0", 0},
      {"-1.0.0", "0.0.0", -1}, {"1.0.1.x", "1.0.1", 0},   {"2147483647.0.0", "1.0.0", 1},
  };
  for (auto [a, b, want] : cases)
    EXPECT_EQ(VersionConfig::CompareVersion(a, b), want) << a << " " << b;
}

TEST(VersionCompare, MalformedVersionsThrow) {
  // The first three components must be whole numbers with nothing around them, spaces included.
  // 2147483648 is one more than a 32-bit int holds and throws, while 2147483647 is accepted in the
  // table above.
  const char* bad[] = {"1.0",   "1",      "",       "1.0.x",          "1..0",  "1.0.",
                       "a.b.c", " 1.0.0", "1.0.1 ", "1.0.2147483648", "1.0.0x"};
  for (const char* v : bad) {
    // Tried on both sides, so that a bad text is caught whichever argument it is.
    EXPECT_THROW(VersionConfig::CompareVersion(v, "1.0.0"), std::runtime_error) << v;
    EXPECT_THROW(VersionConfig::CompareVersion("1.0.0", v), std::runtime_error) << v;
  }
  // The loop above has already shown that "1.0" throws, so this block only has to check the
  // message.
  try {
    VersionConfig::CompareVersion("1.0", "1.0.0");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "CompareVersion: \"1.0\" has fewer than three components");
  }
}

TEST(VersionCompare, CompareWithRecord) {
  VersionConfig a;
  // Any record counts as newer than none.
  EXPECT_EQ(a.Compare(nullptr), 1);
  auto b = std::make_shared<VersionConfig>();
  EXPECT_EQ(a.Compare(b), 0);
  // The default is 1.0.1, and 1 is less than 10 in the third component, so `a` is the older one.
  b->version = "1.0.10";
  EXPECT_EQ(a.Compare(b), -1);
  b->version = "0.9.99";
  EXPECT_EQ(a.Compare(b), 1);
}

TEST_F(VersionConfigTest, VersionChannel) {
  // A missing and an empty channel both give the client type alone, without a hyphen. A channel's
  // own hyphen is kept as it is.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "android"}, {"", "android"}, {"cn", "android-cn"}, {"a-b", "android-a-b"}};
  VersionConfig c;
  for (const auto& [channel, want] : cases) {
    c.versionChannel = channel;
    EXPECT_EQ(c.VersionChannel(), want);
  }
  // The channel is still "a-b" from the last row. The same object now gives "ios-a-b", so the
  // client type is read at the call and not kept from construction.
  AppConst::clientType = "ios";
  EXPECT_EQ(c.VersionChannel(), "ios-a-b");
}

TEST_F(VersionConfigTest, VersionStringFormatsLine3) {
  VersionConfig c;
  // No tips are set yet, so there is no text to format.
  EXPECT_THROW(c.VersionString(), std::runtime_error);
  // Three entries end at index 2 and the format is the one at index 3, so this still throws.
  c.tips = std::vector<std::string>{"0", "1", "2"};
  EXPECT_THROW(c.VersionString(), std::runtime_error);
  // Becomes the entry at index 3. Every {0} is replaced by the version, and doubled braces come
  // out as single ones, so {{x}} ends as {x}.
  c.tips->push_back("版本:{0} ({0}) {{x}}");
  c.version = "1.2.3";
  EXPECT_EQ(c.VersionString(), "版本:1.2.3 (1.2.3) {x}");
}

TEST_F(VersionConfigTest, AppChannelPrefersTheBuiltInText) {
  gstest::TempDir res;
  // Points the built-in resources at an empty folder, so the first check sees no channel file at
  // all.
  engine::Resources::SetFolder(res.str());
  VersionConfig c;
  c.versionChannel = "cn";
  EXPECT_EQ(c.AppChannel(), "cn");
  // The stream is a temporary that closes at the end of the statement, so the file is on disk
  // before the next call. An empty file counts as no channel and the field is used.
  std::ofstream(res.path() / "SDKAppChannel.txt") << "";
  EXPECT_EQ(c.AppChannel(), "cn");
  // The same object now gives another answer, so the file is looked up at the call instead of
  // being remembered.
  std::ofstream(res.path() / "SDKAppChannel.txt") << "huawei";
  EXPECT_EQ(c.AppChannel(), "huawei");
  std::filesystem::remove(res.path() / "SDKAppChannel.txt");
  // With neither a file nor a field the result is no value, not an empty text.
  c.versionChannel.reset();
  EXPECT_EQ(c.AppChannel(), std::nullopt);
}

TEST(VersionConfigRegistration, FieldsInOrderAndDerivedPropertiesNotRecorded) {
  const auto& t = engine::reflect::TypeOf<VersionConfig>();
  EXPECT_EQ(t.QualifiedName(), "VersionSpace.VersionConfig");
  std::vector<std::string> serialized;
  // Fields without the flag are passed over here; the derived texts are among them and are checked
  // after the list.
  for (const auto* f : t.AllFields())
    if (f->flags & engine::reflect::kSerialized) {
      serialized.push_back(f->name);
      EXPECT_EQ(f->scriptAccess, engine::reflect::Access::ReadWrite) << f->name;
    }
  // The order is compared as well as the names, so moving a registration fails this test just as
  // dropping one does.
  EXPECT_EQ(serialized, (std::vector<std::string>{"appName",
                                                  "versionChannel",
                                                  "version",
                                                  "buildInfo",
                                                  "openReporter",
                                                  "rootUrl",
                                                  "preloadLevel",
                                                  "resEncryption",
                                                  "languages",
                                                  "defaultLanguage",
                                                  "payWay",
                                                  "loginWay",
                                                  "bigChannel",
                                                  "verPub",
                                                  "verCdn",
                                                  "bundleCache",
                                                  "assetCache",
                                                  "clearMemory",
                                                  "bundleLog",
                                                  "versionUrl",
                                                  "tips",
                                                  "needUnpack",
                                                  "ignoreVersionCheck",
                                                  "googleAppBundle"}));
  // The derived texts are not part of the record (what scripts see of them is the surface
  // test's).
  for (const char* p : {"VersionChannel", "VersionString", "AppChannel"}) {
    // The derived texts are registered as fields, so looking them up must succeed; only the
    // serialized flag is missing on them.
    const auto* f = t.FindField(p).field;
    ASSERT_NE(f, nullptr) << p;
    EXPECT_FALSE(f->flags & engine::reflect::kSerialized) << p;
  }
  // Scripts call Compare with nil and CompareVersion statically.
  auto obj = std::make_shared<VersionConfig>();
  // A default Value stands for nil. The braces below wrap it as a list of one argument.
  const engine::reflect::Value none;
  EXPECT_EQ(t.FindMethods("Compare").at(0)->invoke(obj.get(), {&none, 1}),
            engine::reflect::Value(1));
  const engine::reflect::Value versions[] = {engine::reflect::Value("1.9.9"),
                                             engine::reflect::Value("1.10.0")};
  const auto* cmp = t.FindMethods("CompareVersion").at(0);
  EXPECT_TRUE(cmp->isStatic);
  // A static method needs no object, hence the nullptr. Nine is less than ten in the second
  // component, so the result is -1.
  EXPECT_EQ(cmp->invoke(nullptr, versions), engine::reflect::Value(-1));
}

}  // namespace
