// Util.ReadJsonFile / SaveJsonFile over the type registry, with the version record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

namespace fs = std::filesystem;
using engine::LogLevel;
using LuaFramework::AppConst;
using LuaFramework::AppSettings;
using LuaFramework::Util;
using VersionSpace::VersionConfig;

namespace {

// Saves and loads version records as JSON through the type registry, checking both the exact bytes
// on disk and the records read back. A missing file gives nullptr and an Info line, bad content
// gives nullptr and a Warning, while invalid text on save or an unregistered type throws. The
// fixture puts its own transform numbers into the process-wide settings before a test and restores
// the old settings afterwards. A file must be read with the same encrypt flag it was saved with.
void WriteBytes(const fs::path& p, std::string_view data) {
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The exact text of a default-built record: no spaces, no final newline, and null for optional
// members without a value. It also serves as the valid base that the bad-file cases cut short or
// extend, so a new or reordered member of the record has to be entered here too.
const char kDefaultText[] =
    R"({"appName":"QEL","versionChannel":null,"version":"1.0.1","buildInfo":null,)"
    R"("openReporter":true,"rootUrl":"http://127.0.0.1:8480/","preloadLevel":1,)"
    R"("resEncryption":false,"languages":[true,true,false],"defaultLanguage":0,"payWay":1,)"
    R"("loginWay":0,"bigChannel":null,"verPub":null,"verCdn":null,"bundleCache":5,)"
    R"("assetCache":10,"clearMemory":30,"bundleLog":false,)"
    R"("versionUrl":"http://127.0.0.1:8480/webapi/update_list","tips":null,"needUnpack":false,)"
    R"("ignoreVersionCheck":false,"googleAppBundle":false})";

class UtilJson : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    saved_ = AppSettings::Current();
    // This keeps the pointer, not a copy of the record. A test that needs other values must
    // install a new record, since edits to the shared one would outlast the test.
    savedInfo_ = AppConst::VersionInfo;
    Use(37, 7, 13);
  }
  void TearDown() override {
    AppSettings::Apply(saved_);
    AppConst::VersionInfo = savedInfo_;
    AppConst::ResEncryption = false;
    EngineTest::TearDown();
  }
  // Starts from fresh settings, so anything not set here falls back to its default instead of
  // carrying over from an earlier call.
  void Use(int32_t value, int32_t d1, int32_t d2) {
    AppSettings s;
    s.rootUrl = "http://127.0.0.1:8480/";
    s.md5FileNameKey = "TestKey0011";
    s.encryptionValue = value;
    s.encryptionDivisor1 = d1;
    s.encryptionDivisor2 = d2;
    AppSettings::Apply(s);
  }
  std::string Path(const char* name) const { return (data_.path() / name).string(); }
  // Gives two records a comparable form that covers the members the writer emits. It is static so
  // that the captureless lambdas in MemberRules can call it.
  static std::string Text(const VersionConfig& c) {
    return Util::ToJsonText(engine::reflect::TypeOf<VersionConfig>(), &c);
  }

  AppSettings saved_;
  std::shared_ptr<VersionConfig> savedInfo_;
};

TEST_F(UtilJson, DefaultRecordIsWrittenCompactlyInDeclarationOrder) {
  // The sub folder is not made by the test; saving has to create it.
  const std::string path = Path("sub/VersionConfig.bytes");
  ASSERT_TRUE(Util::SaveJsonFile(path, VersionConfig(), false));
  EXPECT_EQ(ReadBytes(path), kDefaultText);

  auto back = Util::ReadJsonFile<VersionConfig>(path, false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Text(*back), kDefaultText);
  EXPECT_FALSE(back->versionChannel.has_value());
  EXPECT_FALSE(back->tips.has_value());
}

TEST_F(UtilJson, FilledRecordRoundTripsPlainAndTransformed) {
  VersionConfig c;
  c.appName = "名字 \"quoted\" \\ back\nline";
  // An empty string must come back as a present value, distinct from the null written for an
  // absent one.
  c.versionChannel = "";
  c.version = "2.10.3";
  c.buildInfo = "build 7";
  c.openReporter = false;
  c.preloadLevel = -3;
  c.resEncryption = true;
  c.languages = {false, true, true, true};
  c.defaultLanguage = 4;
  c.bigChannel = "big";
  c.verPub = "pub";
  c.verCdn = "cdn";
  c.bundleCache = 2147483647;
  c.tips = std::vector<std::string>{"解压中", "", "{0}", "版本:{0}"};
  c.ignoreVersionCheck = true;
  c.googleAppBundle = true;
  for (bool encrypt : {false, true}) {
    const std::string path = Path(encrypt ? "enc.bytes" : "plain.bytes");
    ASSERT_TRUE(Util::SaveJsonFile(path, c, encrypt));
    // Plain output must equal the JSON text and transformed output must differ from it; without
    // the second half, a save that ignored the flag would still round-trip.
    EXPECT_EQ(ReadBytes(path) == Text(c), !encrypt);
    auto back = Util::ReadJsonFile<VersionConfig>(path, encrypt);
    ASSERT_NE(back, nullptr) << encrypt;
    EXPECT_EQ(Text(*back), Text(c));
    // The text comparison would miss a value that the writer itself leaves out, so the members
    // with unusual content are also compared directly.
    EXPECT_EQ(back->appName, c.appName);
    EXPECT_EQ(back->versionChannel, std::optional<std::string>(""));
    EXPECT_EQ(back->tips, c.tips);
    EXPECT_EQ(back->languages, c.languages);
    EXPECT_EQ(back->bundleCache, 2147483647);
  }
}

// The version controller tries plain first, then transformed: each reading of the other
// kind of file must fail, whatever the transform value.
TEST_F(UtilJson, ReadingWithTheWrongTransformGivesNothing) {
  // Even with value 0 a transformed file must not parse as plain JSON. The other values cover
  // negatives, numbers beyond one byte and one just 47 below the int32 maximum.
  for (int32_t value : {0, 1, 37, 255, 1000, -77, 2147483600}) {
    Use(value, 7, 13);
    const std::string enc = Path("enc.bytes"), plain = Path("plain.bytes");
    ASSERT_TRUE(Util::SaveJsonFile(enc, VersionConfig(), true));
    ASSERT_TRUE(Util::SaveJsonFile(plain, VersionConfig(), false));
    engine::LogCapture cap;
    EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(enc, false), nullptr) << value;
    EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(plain, true), nullptr) << value;
    // One line per failed read. The capture is new in each round, so counts do not add up across
    // values.
    EXPECT_EQ(cap.Lines().size(), 2u);
    EXPECT_TRUE(cap.Contains("ReadJsonFile: " + enc + ": "));
    EXPECT_TRUE(cap.Contains("ReadJsonFile: " + plain + ": "));
    EXPECT_NE(Util::ReadJsonFile<VersionConfig>(enc, true), nullptr);
  }
}

TEST_F(UtilJson, MissingFileLogsInfoEvenWithReporterOff) {
  AppConst::VersionInfo = std::make_shared<VersionConfig>();
  AppConst::VersionInfo->openReporter = false;
  engine::LogCapture cap;
  const std::string missing = Path("none.bytes");
  EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(missing, false), nullptr);
  EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(missing, true), nullptr);
  // Both reads report the same message: a missing file is noticed before the encrypt flag matters.
  EXPECT_EQ(cap.Count("读取文件失败:" + missing), 2u);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "读取文件失败:" + missing));
  // A folder is not a file either.
  EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(data_.str(), false), nullptr);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "读取文件失败:" + data_.str()));
}

TEST_F(UtilJson, BadFilesGiveNothingAndAWarning) {
  const std::string good = kDefaultText;
  // Each entry is a label for failure messages and the raw bytes to write. The NUL case passes its
  // length, 17, because building the string from the literal alone would stop at the NUL after 13
  // bytes.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"garbage", "\x01\x02\xFF\xFE garbage"},
      {"array", "[1,2]"},
      {"null", "null"},
      {"string", "\"text\""},
      {"trailing", good + "x"},
      {"two objects", "{}{}"},
      {"NUL inside", std::string("{\"appName\":\"a\0b\"}", 17)},
      {"NUL after", good + std::string(1, '\0')},
      {"bad UTF-8 in a string", "{\"appName\":\"\xC3\x28\"}"},
      {"overlong in a key", "{\"\xC0\xAF\":1}"},
      {"unpaired low surrogate escape", "{\"appName\":\";\\uDC1D;\"}"},
      {"unpaired high surrogate escape", "{\"tips\":[\"\\uD83D\"]}"},
      {"comment", "{/*x*/}"},
      {"trailing comma", "{\"version\":\"1.0.1\",}"},
  };
  // Cuts at 0, 7, 14 and so on, staying below the full length, so the closing brace is always
  // missing.
  for (size_t n = 0; n < good.size(); n += 7) cases.push_back({"truncated", good.substr(0, n)});
  const std::string path = Path("bad.bytes");
  for (const auto& [what, bytes] : cases) {
    WriteBytes(path, bytes);
    engine::LogCapture cap;
    EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(path, false), nullptr) << what;
    const auto lines = cap.Lines();
    // Must be fatal, because the next checks index the first line.
    ASSERT_EQ(lines.size(), 1u) << what;
    EXPECT_EQ(lines[0].level, LogLevel::Warning) << what;
    // rfind with position 0 tests for a prefix; the parser's own wording after it is left open.
    EXPECT_EQ(lines[0].text.rfind("ReadJsonFile: " + path + ": ", 0), 0u) << lines[0].text;
  }
}

TEST_F(UtilJson, MemberRules) {
  using Check = std::function<bool(const VersionConfig&)>;
  // Pairs a text that must parse with a check on the resulting record. Members that are absent
  // keep their defaults, unknown ones are skipped whatever they hold, and of two members with the
  // same name the last wins.
  const std::pair<const char*, Check> accepted[] = {
      {R"({})", [](const VersionConfig& c) { return Text(c) == kDefaultText; }},
      {R"({"unknown":{"deep":[1,{"x":null}]},"version":"3.0.0"})",
       [](const VersionConfig& c) { return c.version == "3.0.0" && c.appName == "QEL"; }},
      {R"({"versionChannel":"cn","tips":["a","b"]})",
       [](const VersionConfig& c) { return c.versionChannel == "cn" && c.tips->size() == 2; }},
      {R"({"versionChannel":null,"tips":null,"buildInfo":null})",
       [](const VersionConfig& c) { return !c.versionChannel && !c.tips && !c.buildInfo; }},
      // A null where none cannot be held keeps the default, as a missing member does.
      {R"({"version":null,"openReporter":null,"preloadLevel":null})",
       [](const VersionConfig& c) {
         // These are the defaults from a new record, not empty or zero values.
         return c.version == "1.0.1" && c.openReporter && c.preloadLevel == 1;
       }},
      {R"({"languages":[]})", [](const VersionConfig& c) { return c.languages.empty(); }},
      {R"({"preloadLevel":-2147483648,"payWay":2147483647})",
       [](const VersionConfig& c) { return c.preloadLevel == INT32_MIN && c.payWay == INT32_MAX; }},
      {R"({"version":"1.0.2","version":"1.0.3"})",
       [](const VersionConfig& c) { return c.version == "1.0.3"; }},
      // A leading byte-order mark is skipped.
      {"\xEF\xBB\xBF{\"version\":\"1.0.4\"}",
       [](const VersionConfig& c) { return c.version == "1.0.4"; }},
      {R"({"appName":"\u4e2d\ud83d\ude00"})",
       [](const VersionConfig& c) { return c.appName == "中\xF0\x9F\x98\x80"; }},
  };
  for (const auto& [text, check] : accepted) {
    auto r = Util::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), text, false);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    // The result is type-erased and this cast checks nothing at run time; it holds because the
    // parse was given the type of VersionConfig.
    EXPECT_TRUE(check(*std::static_pointer_cast<VersionConfig>(r.value()))) << text;
  }

  // Numbers are judged by how they are written: 1.0 is refused for an int although it is whole,
  // and 3000000000 counts as an integer but exceeds 2147483647. Errors name the type and member,
  // and for a wrong list element the element type.
  const std::pair<const char*, const char*> rejected[] = {
      {R"({"version":1})", "VersionConfig.version: string expected, got integer"},
      {R"({"openReporter":"true"})", "VersionConfig.openReporter: boolean expected, got string"},
      {R"({"preloadLevel":1.5})", "VersionConfig.preloadLevel: int expected, got number"},
      {R"({"preloadLevel":1.0})", "VersionConfig.preloadLevel: int expected, got number"},
      {R"({"preloadLevel":3000000000})", "VersionConfig.preloadLevel: int expected, got integer"},
      {R"({"languages":[1]})", "VersionConfig.languages: boolean expected, got integer"},
      {R"({"languages":true})", "VersionConfig.languages: list<boolean> expected, got boolean"},
      {R"({"tips":[null]})", "VersionConfig.tips: null in a list of string"},
      {R"({"tips":"a"})", "VersionConfig.tips: list<string> expected, got string"},
      {R"({"versionChannel":5})", "VersionConfig.versionChannel: string expected, got integer"},
  };
  for (const auto& [text, error] : rejected) {
    auto r = Util::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), text, false);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), error);
  }

  // The same error must reach the log through the file reader, with the path put in front.
  const std::string path = Path("typed.bytes");
  WriteBytes(path, R"({"version":1})");
  engine::LogCapture cap;
  EXPECT_EQ(Util::ReadJsonFile<VersionConfig>(path, false), nullptr);
  EXPECT_TRUE(
      cap.Has(LogLevel::Warning,
              "ReadJsonFile: " + path + ": VersionConfig.version: string expected, got integer"));
}

TEST_F(UtilJson, DeepNestingInAnUnknownMemberIsSafe) {
  // Deep enough that a reader recursing once per bracket would be likely to exhaust the stack. The
  // unclosed variant must still fail, so skipping an unknown member does not skip checking its
  // syntax.
  const size_t depth = 200000;
  const std::string text = "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  EXPECT_TRUE(Util::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(), text, false).ok());
  EXPECT_FALSE(Util::ParseJsonRecord(engine::reflect::TypeOf<VersionConfig>(),
                                     "{\"x\":" + std::string(depth, '['), false)
                   .ok());
}

TEST_F(UtilJson, WritingInvalidTextThrowsAndKeepsTheOldFile) {
  const std::string path = Path("v.bytes");
  ASSERT_TRUE(Util::SaveJsonFile(path, VersionConfig(), false));
  VersionConfig bad;
  // The byte 0xFF cannot occur in UTF-8.
  bad.verCdn = "\xFF";
  // A try block instead of EXPECT_THROW, because the message has to be compared as well.
  try {
    (void)Util::SaveJsonFile(path, bad, false);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "VersionConfig.verCdn: text is not valid UTF-8");
  }
  // The failed save must leave the earlier file intact, so the text has to be validated before the
  // old contents are replaced.
  EXPECT_EQ(ReadBytes(path), kDefaultText);
}

struct NotRegistered {
  int x = 0;
};

// No file named x is created here, yet the read throws instead of returning nullptr: the type is
// looked up before a missing file is reported.
TEST_F(UtilJson, UnregisteredTypesAreMisuse) {
  EXPECT_THROW(Util::ReadJsonFile<NotRegistered>(Path("x"), false), std::runtime_error);
  EXPECT_THROW((void)Util::SaveJsonFile(Path("x"), NotRegistered{}, false), std::runtime_error);
}

}  // namespace
