// Util: folders, hashing, the byte transform, whole files, time, size texts, reachability.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "TestSupport.h"
#include "engine/reflect/Convert.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/Util.h"

namespace fs = std::filesystem;
using LuaFramework::AppConst;
using LuaFramework::AppSettings;
using LuaFramework::Util;

namespace {

// Checks Util's static helpers against fixed answers, against a plain second implementation of the
// byte transform, and against files read back from a temporary folder. The fixture applies a known
// file name key and known transform settings before each test and restores the old ones
// afterwards, because the expected hashes and bytes depend on them. Names such as UtilPaths are
// aliases of that one fixture and only group the tests. Two tests call through the reflection
// registry, the way scripts do, to fix how arguments, defaults and results are passed.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so a caller can read the file
// back at once. An existing file is cut to the new content, and the folder has to exist already.
void WriteBytes(const fs::path& p, std::string_view data) {
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Test build settings, restored afterwards.
class UtilTest : public gstest::EngineTest {
 protected:
  // The old values are read before Apply replaces them. The expected hashes and transformed texts
  // below were worked out for exactly these settings, so changing one here makes them wrong.
  void SetUp() override {
    EngineTest::SetUp();
    saved_ = AppSettings::Current();
    savedResVer_ = AppConst::ResVerName;
    AppSettings s;
    s.md5FileNameKey = "TestKey0011";
    s.encryptionValue = 37;
    s.encryptionDivisor1 = 7;
    s.encryptionDivisor2 = 13;
    AppSettings::Apply(s);
  }
  void TearDown() override {
    AppSettings::Apply(saved_);
    AppConst::ResVerName = savedResVer_;
    EngineTest::TearDown();
  }
  AppSettings saved_;
  // Kept apart from saved_ because the version name lives in AppConst and is not part of the
  // settings object.
  std::string savedResVer_;
};

// ---- folders

using UtilPaths = UtilTest;

TEST_F(UtilPaths, DataPathIsRecreatedOnEveryRead) {
  const std::string expected = data_.str() + "/zyb/v1/";
  EXPECT_EQ(Util::DataPath(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  // Removed without Util knowing, so creating the folder once and remembering that would fail the
  // next check.
  fs::remove_all(data_.path() / "zyb");
  EXPECT_EQ(Util::DataPath(), expected);
  EXPECT_TRUE(fs::is_directory(expected));

  // DataPathNoVer creates its own folder only. The version folder went with this removal and has
  // to stay absent.
  fs::remove_all(data_.path() / "zyb");
  EXPECT_EQ(Util::DataPathNoVer(), data_.str() + "/zyb/");
  EXPECT_TRUE(fs::is_directory(data_.path() / "zyb"));
  EXPECT_FALSE(fs::exists(data_.path() / "zyb" / "v1"));

  // The name is read on each call, so a new version shows in the path at once.
  AppConst::ResVerName = "v12";
  EXPECT_EQ(Util::DataPath(), data_.str() + "/zyb/v12/");
}

TEST_F(UtilPaths, DerivedPaths) {
  // Only AppContentPath follows this value; the other paths lie in the test's data folder.
  engine::Application::SetDataPath("/opt/game");
  // printf '%s' 'TestKey0011VersionConfig.bytes' | md5sum
  EXPECT_EQ(Util::GetVersionConfigPath(),
            data_.str() + "/zyb/v1/e070c82a521ac93e5116eb5fac68fa45.ab");
  EXPECT_EQ(Util::GetRelativePath(), "file:///" + data_.str() + "/zyb/v1/");
  EXPECT_EQ(Util::AppContentPath(), "/opt/game/StreamingAssets/");
}

// ---- hashing

using UtilHash = UtilTest;

TEST_F(UtilHash, Md5IsLowercaseHexOfUtf8Bytes) {
  // The last row hashes six bytes for two characters, three for each in UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},  // printf '%s' '中文' | md5sum
  };
  for (auto [in, want] : cases) EXPECT_EQ(Util::md5(in), want) << in;
}

TEST_F(UtilHash, Md5FileNamePrefixesTheKey) {
  // printf '%s' 'TestKey0011<name>' | md5sum
  const std::pair<const char*, const char*> cases[] = {
      {"VersionConfig.bytes", "e070c82a521ac93e5116eb5fac68fa45.ab"},
      {"lua/lua_logic.ab", "b56ca457309bfdec740a4eedeaeaf73c.ab"},
      {"", "e38a0f2e45bbd002ea30235fc4863ed8.ab"},
  };
  for (auto [name, want] : cases) {
    EXPECT_EQ(Util::md5FileName(name), want) << name;
    // The key passed here equals the one in the settings, so both forms must agree.
    EXPECT_EQ(Util::md5FileName("TestKey0011", name), want) << name;
  }
  // The fixed seed makes a failure repeatable. Names are 0 to 79 arbitrary bytes long, so NUL and
  // invalid UTF-8 come up as well.
  std::mt19937 rng(7);
  for (int n = 0; n < 50; ++n) {
    std::string name(rng() % 80, 'x');
    for (char& c : name) c = static_cast<char>(rng());
    const std::string h = Util::md5FileName(name);
    ASSERT_EQ(h.size(), 35u);
    // The first character that is not a lowercase hex digit is the dot at index 32: 32 digits and
    // ".ab" make the 35 above.
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), 32u);
    EXPECT_EQ(h.substr(32), ".ab");
  }
}

TEST_F(UtilHash, Md5FileStreamsTheContent) {
  const fs::path p = data_.path() / "f.bin";
  // Larger than one read block, with NUL bytes.
  std::string content;
  // 31 is odd, so the low byte runs through all 256 values before it repeats.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 31);
  WriteBytes(p, content);
  EXPECT_EQ(Util::md5file(p.string()).value(), Util::md5(content));
  EXPECT_EQ(Util::LuaMd5File(p.string()).value(), Util::md5(content));

  // The length is given because the text holds a NUL: 5 + 1 + 5 + 1 + 3 = 15. Without it the
  // string would end after "line2".
  WriteBytes(p, std::string("line1\nline2\0end", 15));
  EXPECT_EQ(Util::md5file(p.string()).value(), "6ddfc27df1cda135f7c33f1205542ba0");
}

TEST_F(UtilHash, Md5FileFailures) {
  const std::string missing = data_.str() + "/missing.bin";
  // The two forms differ on failure: md5file returns an error with the path and the system's
  // reason, LuaMd5File an empty string that still counts as a value.
  const auto failed = Util::md5file(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "md5file() fail, error:" + missing + ": No such file or directory");
  EXPECT_EQ(Util::LuaMd5File(missing).value(), "");
  // A folder is not a file: md5file fails reading it, LuaMd5File says "".
  EXPECT_FALSE(Util::md5file(data_.str()));
  EXPECT_EQ(Util::LuaMd5File(data_.str()).value(), "");
}

// ---- byte transform

// The definition, byte by byte, in 32-bit two's complement.
void ReferenceTransform(std::vector<uint8_t>& bytes, int32_t value, int32_t d1, int32_t d2) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The sum is formed in 64 bits and then cut to 32, so t goes from INT32_MAX to INT32_MIN
    // without signed overflow.
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(int64_t{value} + int64_t(i)));
    // Each quotient is cut toward zero, and the sum is unsigned so that it may wrap. For t = -20
    // with 7 and 13 it is -2 + -1 = -3, whose low byte is 0xFD. Both divisors must be non-zero.
    const uint32_t key = static_cast<uint32_t>(t / d1) + static_cast<uint32_t>(t / d2);
    bytes[i] ^= static_cast<uint8_t>(key);
  }
}

// The generator is passed by reference, so each call continues its sequence and gives other bytes.
std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

using UtilTransform = UtilTest;

TEST_F(UtilTransform, MatchesTheDefinition) {
  struct Case {
    int32_t value, d1, d2;
    size_t size;
  };
  // Rows lie around divisor 256 and where t changes sign or wraps. In the third row t reaches zero
  // at byte 5000; t / 7 is 0 from -6 to 6, a run of 13 bytes instead of 7. In the fourth, byte 100
  // still has INT32_MAX and byte 101 has INT32_MIN.
  const Case cases[] = {
      {37, 7, 13, 50000},  // small divisors: period tables
      {0, 1, 1, 3000},
      {-5000, 7, 13, 12000},           // negative t, crossing zero
      {INT32_MAX - 100, 7, 13, 5000},  // t wraps to INT32_MIN
      {INT32_MAX, 3, 5, 10},           // wraps after the first byte
      {INT32_MIN, 256, 257, 70000},    // table and run forms side by side
      {12345, 300, 1000, 70000},       // both divisors large: runs
      {INT32_MAX - 10000, 257, 100000, 40000},
      {-1, 1, 65536, 300000},
      {-70000, 255, 9999, 150000},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.size);
    // want is copied from data before either is transformed, so both sides start from the same
    // bytes.
    std::vector<uint8_t> data = RandomBytes(c.size, rng), want = data;
    ReferenceTransform(want, c.value, c.d1, c.d2);
    Util::EncryptionOrDecryption(data, c.value, c.d1, c.d2);
    EXPECT_EQ(data, want) << c.value << " " << c.d1 << " " << c.d2;
  }
}

TEST_F(UtilTransform, RandomLengthsAndSettings) {
  std::mt19937 rng(2024);
  for (int n = 0; n < 200; ++n) {
    // Any 32-bit start may come up, negative ones and ones close to the wrap included.
    const int32_t value = static_cast<int32_t>(rng());
    // Odd rounds draw d1 from 1 to 40, even rounds from 1 to 5000. Adding 1 after the remainder
    // keeps both divisors off zero.
    const int32_t d1 = 1 + static_cast<int32_t>(rng() % (n % 2 ? 40 : 5000));
    const int32_t d2 = 1 + static_cast<int32_t>(rng() % 600);
    // The length may be zero, so empty input is within the range tried.
    std::vector<uint8_t> data = RandomBytes(rng() % 9000, rng), want = data;
    ReferenceTransform(want, value, d1, d2);
    Util::EncryptionOrDecryption(data, value, d1, d2);
    ASSERT_EQ(data, want) << value << " " << d1 << " " << d2 << " " << data.size();
  }
}

TEST_F(UtilTransform, CurrentSettingsAndInverse) {
  std::mt19937 rng(5);
  const std::vector<uint8_t> original = RandomBytes(10000, rng);
  std::vector<uint8_t> data = original, want = original;
  // These are the numbers SetUp applied, which the form without arguments has to pick up.
  ReferenceTransform(want, 37, 7, 13);
  std::vector<uint8_t>& same = Util::EncryptionOrDecryption(data);
  // The work is done in place: the returned reference is the caller's own vector.
  EXPECT_EQ(&same, &data);
  EXPECT_EQ(data, want);
  // The key depends only on the position, and XOR with the same key twice gives the original back,
  // so one call serves both directions.
  Util::EncryptionOrDecryption(data);
  EXPECT_EQ(data, original);

  // Strings have an overload of their own. The line feed at index 5 has t = 42: 42/7 + 42/13 = 6 +
  // 3 = 9, and 10 ^ 9 = 3.
  std::string text = "hello\n";
  Util::EncryptionOrDecryption(text);
  EXPECT_EQ(text, "obddg\x03");  // t = 37: 37/7 + 37/13 = 7, 'h' ^ 7 = 'o'

  std::vector<uint8_t> empty;
  EXPECT_TRUE(Util::EncryptionOrDecryption(empty).empty());
  // A zero divisor is reported as an exception before it can reach a division.
  EXPECT_THROW(Util::EncryptionOrDecryption(data, 0, 0, 13), std::runtime_error);
}

TEST_F(UtilTransform, ScriptsPassByteStrings) {
  const auto* util = engine::reflect::Registry::Instance().Find("LuaFramework.Util");
  ASSERT_NE(util, nullptr);
  auto methods = util->FindMethods("EncryptionOrDecryption");
  // Scripts see a single method under this name, although C++ has several overloads.
  ASSERT_EQ(methods.size(), 1u);
  const engine::reflect::Value arg(std::string("hello\n"));
  const engine::reflect::Value out = methods[0]->invoke(nullptr, {&arg, 1});
  // A plain string goes in, but the result comes back as Bytes, since transformed data need not be
  // valid text.
  ASSERT_NE(out.As<engine::reflect::Bytes>(), nullptr);
  EXPECT_EQ(out.As<engine::reflect::Bytes>()->data, "obddg\x03");
}

// ---- files

using UtilFiles = UtilTest;

TEST_F(UtilFiles, SaveFileReplacesAtomically) {
  // Neither a nor b exists yet, so SaveFile has to create the folders on the way.
  const fs::path p = data_.path() / "a" / "b" / "f.bin";
  ASSERT_TRUE(Util::SaveFile(p.string(), std::string_view("first")));
  EXPECT_EQ(ReadBytes(p), "first");
  // Shorter than the first content and with a NUL inside, so leftover bytes or a cut at the NUL
  // would show.
  const std::string second("x\0y", 3);
  ASSERT_TRUE(Util::SaveFile(p.string(), second));
  EXPECT_EQ(ReadBytes(p), second);
  // No temporary file is left next to it.
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(p.parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

TEST_F(UtilFiles, SaveFileFailureKeepsTheOldAndFails) {
  const fs::path dir = data_.path() / "taken";
  // A folder that is not empty cannot give way to a file, which makes the replacing step fail.
  fs::create_directories(dir / "inner");
  const auto failed = Util::SaveFile(dir.string(), std::string_view("data"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "SaveFile: cannot replace " + dir.string() + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / "inner"));
  size_t entries = 0;
  // The target's parent is scanned, where a temporary file left by the failed save would show.
  for (auto& e : fs::directory_iterator(data_.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 0u);
}

TEST_F(UtilFiles, OpenFileCallsBackOnceBeforeReturning) {
  const fs::path p = data_.path() / "f.bin";
  const std::string content("ab\0cd", 5);
  WriteBytes(p, content);
  int calls = 0;
  std::optional<std::string> got;
  // The callback refers to locals of the test, which works because it runs before OpenFile
  // returns.
  ASSERT_TRUE(Util::OpenFile(p.string(), [&](std::optional<std::string> bytes) {
    ++calls;
    got = std::move(bytes);
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, content);

  calls = 0;
  // Neither possible outcome, so the nullopt below must come from the callback.
  got = "unset";
  // A missing file does not make the call itself fail; only the callback learns of it, through an
  // empty optional.
  ASSERT_TRUE(
      Util::OpenFile((data_.path() / "missing").string(), [&](std::optional<std::string> bytes) {
        ++calls;
        got = std::move(bytes);
      }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, std::nullopt);

  // A null callback is accepted whether the file exists or not.
  EXPECT_TRUE(Util::OpenFile((data_.path() / "missing").string(), nullptr));
  EXPECT_TRUE(Util::OpenFile(p.string(), nullptr));
}

// A script function arrives through the registry; it is called with no value for a
// missing file and released right after.
TEST_F(UtilFiles, OpenFileFromScripts) {
  struct Recorder : engine::reflect::Callable {
    std::vector<engine::reflect::Value> args;
    int calls = 0;
    engine::reflect::Value Call(std::span<const engine::reflect::Value> a) override {
      ++calls;
      // Copied, because the span is a view of the caller's arguments and is not to be used after
      // the call.
      args.assign(a.begin(), a.end());
      return {};
    }
  };
  auto rec = std::make_shared<Recorder>();
  const auto* util = engine::reflect::Registry::Instance().Find("LuaFramework.Util");
  const auto* open = util->FindMethods("OpenFile").at(0);
  // The callback may be left out: scripts then pass its nil default.
  EXPECT_EQ(open->requiredParams, 1u);
  ASSERT_EQ(open->paramInfo.size(), 2u);
  EXPECT_EQ(open->paramInfo[1].name, "callback");
  const engine::reflect::Value* leftOut = open->DefaultOf(1);
  ASSERT_NE(leftOut, nullptr);
  EXPECT_TRUE(leftOut->IsNil());
  const engine::reflect::Value args[] = {engine::reflect::Value((data_.path() / "none").string()),
                                         engine::reflect::Value(engine::reflect::CallablePtr(rec))};
  open->invoke(nullptr, args);
  EXPECT_EQ(rec->calls, 1);
  // One argument that holds nil, not an empty argument list.
  ASSERT_EQ(rec->args.size(), 1u);
  EXPECT_TRUE(rec->args[0].IsNil());
  EXPECT_EQ(rec.use_count(), 2);  // the test's and the argument array's: the callback let go

  WriteBytes(data_.path() / "some", "abc");
  const engine::reflect::Value args2[] = {
      engine::reflect::Value((data_.path() / "some").string()),
      engine::reflect::Value(engine::reflect::CallablePtr(rec))};
  open->invoke(nullptr, args2);
  ASSERT_EQ(rec->calls, 2);
  EXPECT_EQ(rec->args.at(0), engine::reflect::Value("abc"));
  const engine::reflect::Value justPath((data_.path() / "some").string());
  EXPECT_NO_THROW(open->invoke(nullptr, {&justPath, 1}));
  const engine::reflect::Value pathAndDefault[] = {justPath, *leftOut};
  EXPECT_NO_THROW(open->invoke(nullptr, pathAndDefault));
  // The two calls without a callback leave the recorder's count at two.
  EXPECT_EQ(rec->calls, 2);
}

TEST_F(UtilFiles, GetFileTextDecodesUtf8) {
  const fs::path p = data_.path() / "t.txt";
  // A leading byte order mark is dropped, and invalid input becomes U+FFFD, which is EF BF BD. C0
  // can never start a sequence and A0 may not follow ED, so in those rows each byte is replaced by
  // itself: two marks and three. E4 B8 is a valid beginning cut short and gives just one.
  const std::pair<std::string, std::string> cases[] = {
      {"plain 中文", "plain 中文"},
      {"\xEF\xBB\xBFwith bom", "with bom"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xE4\xB8", "cut \xEF\xBF\xBD"},  // a truncated sequence is one U+FFFD
      {"\xC0\xAF overlong", "\xEF\xBF\xBD\xEF\xBF\xBD overlong"},
      {"\xED\xA0\x80 surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
  };
  for (const auto& [raw, want] : cases) {
    WriteBytes(p, raw);
    EXPECT_EQ(Util::GetFileText(p.string()).value(), want) << raw;
  }
  const std::string missing = (data_.path() / "missing").string();
  const auto failed = Util::GetFileText(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "GetFileText: cannot open " + missing + ": No such file or directory");
}

TEST_F(UtilFiles, CreateDirectory) {
  const fs::path dir = data_.path() / "x" / "y" / "z";
  ASSERT_TRUE(Util::CreateDirectory(dir.string()));
  EXPECT_TRUE(fs::is_directory(dir));
  // Asking for a folder that is already there counts as success.
  EXPECT_TRUE(Util::CreateDirectory(dir.string()));
  WriteBytes(data_.path() / "file", "x");
  // A plain file in the middle of the path cannot hold a folder, so creation fails.
  EXPECT_FALSE(Util::CreateDirectory((data_.path() / "file" / "sub").string()));
}

// ---- time, size texts, reachability

TEST_F(UtilTest, GetTimeIsUtcMilliseconds) {
  using namespace std::chrono;
  // The value must lie between two readings of the same clock; equality is allowed because all
  // three may fall in one millisecond.
  const int64_t before =
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const int64_t t = Util::GetTime();
  const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_LE(before, t);
  EXPECT_LE(t, after);
}

TEST_F(UtilTest, IntervelTimeStartsAtZero) {
  Util::ClearIntervelTime();
  // Compared exactly: the first read after a clear gives 0, not the small time passed since the
  // clear.
  EXPECT_EQ(Util::GetIntervelTime(), 0.0);
  const double second = Util::GetIntervelTime();
  EXPECT_GE(second, 0.0);
  EXPECT_LT(second, 5.0);
  Util::ClearIntervelTime();
  EXPECT_EQ(Util::GetIntervelTime(), 0.0);
}

TEST(UtilSizeStr, Table) {
  // The fields are total, progress and text, with -1 for no progress. Digits after the second
  // decimal are cut, not rounded: 1023 / 1024 = 0.999 gives 0.99. The total picks the unit for
  // both parts: 1048575 reads 1023.99KB beside an equal total but 0.99MB beside 5.5MB. Nothing
  // goes above MB.
  const std::tuple<int64_t, int64_t, const char*> cases[] = {
      {1023, -1, "0.99KB"},
      {1536, -1, "1.5KB"},
      {12288, -1, "12KB"},
      {0, -1, "0KB"},
      {1048576, 524288, "0.5MB/1MB"},
      {2048, 0, "0KB/2KB"},
      {1048575, 1048575, "1023.99KB/1023.99KB"},
      {13107200, -1, "12.5MB"},
      {1048576LL * 1000000, -1, "1000000MB"},
      {5767168, 1048575, "0.99MB/5.5MB"},
  };
  for (auto [size, pro, want] : cases)
    EXPECT_EQ(Util::GetSizeStr(size, pro), want) << size << " " << pro;
}

TEST_F(UtilTest, Reachability) {
  using engine::NetworkReachability;
  const std::tuple<NetworkReachability, bool, bool> cases[] = {
      {NetworkReachability::NotReachable, false, false},
      {NetworkReachability::ReachableViaCarrierDataNetwork, true, false},
      {NetworkReachability::ReachableViaLocalAreaNetwork, true, true},
  };
  for (auto [r, available, wifi] : cases) {
    // Set by hand, so the answers do not depend on the network of the machine running the test.
    engine::Application::SetInternetReachability(r);
    EXPECT_EQ(Util::NetAvailable(), available);
    EXPECT_EQ(Util::IsWifi(), wifi);
  }
}

}  // namespace
