/*
 * Checks a binary table of Lua texts by writing it, reading it back and damaging it. A file is a
 * little-endian 32-bit head length, a head of records and a body of texts. A record is a kind
 * byte, the key, then the offset and length of its text within the body; kind 0 has a length byte
 * and a string, kind 1 a 32-bit number. The plain tests pass the writer's bytes to the reader in
 * memory. Those on the LuaConfigFiles fixture save real files and run the build and get commands
 * on them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "ConfigCommands.h"
#include "engine/runtime/Log.h"
#include "shell/util/LuaConfigReader.h"
#include "shell/util/LuaConfigWriter.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a caller that needs the file to exist
// checks the save or the command first.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the missing parent folders first, so tests can name nested paths directly. The size is
// passed on, which lets data with zero bytes, such as U32(100), through whole.
void WriteFile(const fs::path& path, std::string_view data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Lowest byte first, whatever the byte order of the machine: U32(35) is the bytes 23 00 00 00 in
// hex.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Gives a test its own folder, named after the process and the test so that runs side by side do
// not meet. SetUp clears leftovers but does not create the folder; whatever writes first has to do
// that.
class LuaConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           ("gs-luaconfig-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

}  // namespace

// A table without entries is still four bytes long, and the reader must take it as valid, whereas
// a buffer of no bytes at all is malformed.
TEST(LuaConfigWriter, EmptyFileIsAZeroHeadLength) {
  LuaConfigWriter writer;
  EXPECT_EQ(writer.ToBytes(), std::string(4, '\0'));
  LuaConfigReader reader(writer.ToBytes());
  EXPECT_EQ(reader.Count(), 0u);
  EXPECT_EQ(reader.GetData("a"), "");
}

// The three records take 12, 13 and 10 bytes, so the head length is 35; it does not count its own
// four bytes. Offsets start at the body: "xy" is at 0, "z" at 2, and the empty text at 3, the very
// end of the body, which is allowed. The key 7.9 is stored as 7.
TEST(LuaConfigWriter, ExactBytesOfASmallFile) {
  LuaConfigWriter writer;
  writer.AddData("ab", "xy");
  writer.AddData(7.9, "z");
  writer.AddData(std::string(), "");
  const std::string head = std::string("\0\2ab", 4) + U32(0) + U32(2) +       // "ab" -> "xy"
                           std::string("\1", 1) + U32(7) + U32(2) + U32(1) +  // 7 -> "z"
                           std::string("\0\0", 2) + U32(3) + U32(0);          // "" -> ""
  EXPECT_EQ(writer.ToBytes(), U32(35) + head + "xyz");
  EXPECT_EQ(writer.FileSize(), 4u + 35u + 3u);
}

TEST(LuaConfigWriter, StringKeyOf127BytesIsAcceptedAnd128Rejected) {
  // Length counts UTF-8 bytes, not characters: 42 three-byte characters + 2 = 128 bytes.
  std::string longKey;
  for (int i = 0; i < 42; ++i) longKey += "键";
  longKey += "ab";
  // Cutting one byte removes the final "b", an ASCII letter, so the key at the limit is still
  // valid UTF-8.
  const std::string okKey = longKey.substr(0, 127);

  engine::LogCapture cap;
  LuaConfigWriter writer;
  writer.AddData(okKey, "ok");
  const std::string before = writer.ToBytes();
  writer.AddData(longKey, "dropped");
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "键值超长:   128   " + longKey));
  // A rejected key must leave neither a record in the head nor its text in the body, so the
  // complete output is compared.
  EXPECT_EQ(writer.ToBytes(), before);

  LuaConfigReader reader(writer.ToBytes());
  EXPECT_EQ(reader.GetData(okKey), "ok");
  EXPECT_EQ(reader.Count(), 1u);
}

// A key that is neither string nor number is reported in the log instead of raising an error, and
// the table stays as it was.
TEST(LuaConfigWriter, UnsupportedKeyIsLoggedAndAddsNothing) {
  engine::LogCapture cap;
  LuaConfigWriter writer;
  writer.AddUnsupportedKey("table: 0x55d0", "table");
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "不支持该类型的键值:table: 0x55d0    table"));
  EXPECT_EQ(writer.ToBytes(), std::string(4, '\0'));
}

// A key is cut towards zero, held between -2147483648 and 4294967295, and stored in 32 bits, where
// a negative one wraps. So -7.9 becomes -7 and is stored as 4294967289, while -3e9 stops at the
// lower bound and is stored as 2147483648. NaN becomes 0.
TEST(LuaConfigWriter, NumberKeysAreStoredAs32BitIntegers) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double key;
    uint32_t stored;
  } cases[] = {
      {0.0, 0},
      {7.9, 7},
      {-0.5, 0},
      {-1.0, 4294967295u},
      {-7.9, 4294967289u},
      {-2147483648.0, 2147483648u},
      {-3e9, 2147483648u},
      {-inf, 2147483648u},
      {2147483648.0, 2147483648u},
      {4294967295.0, 4294967295u},
      {4294967295.9, 4294967295u},
      {4294967296.0, 4294967295u},
      {1e300, 4294967295u},
      {inf, 4294967295u},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    LuaConfigWriter writer;
    writer.AddData(c.key, "t");
    const std::string bytes = writer.ToBytes();
    // Bytes 0 to 3 are the head length and byte 4 is the kind, so the number key starts at 5.
    EXPECT_EQ(bytes.substr(5, 4), U32(c.stored));
    LuaConfigReader reader(bytes);
    // The reader sees the stored value as unsigned: an entry written under -1 is found under
    // 4294967295.
    EXPECT_EQ(reader.GetData(static_cast<double>(c.stored)), "t");
  }
}

// The writer rounds its keys but the reader does not round what it is asked for: the entry written
// as 7.9 is found under 7.0 and not under 7.9. Strings and numbers are separate kinds, so "1" and
// 1.0 can both be present with different texts.
TEST(LuaConfigReader, LooksUpByKindAndExactValue) {
  LuaConfigWriter writer;
  writer.AddData("1", "string one");
  writer.AddData(1.0, "number one");
  writer.AddData(7.9, "seven");
  writer.AddData(0.0, "zero");
  writer.AddData(4294967295.0, "max");
  LuaConfigReader reader(writer.ToBytes());

  EXPECT_EQ(reader.GetData("1"), "string one");
  EXPECT_EQ(reader.GetData(1.0), "number one");
  EXPECT_EQ(reader.GetData(7.0), "seven");
  EXPECT_EQ(reader.GetData(7.9), "");
  EXPECT_EQ(reader.GetData("7"), "");
  EXPECT_EQ(reader.GetData(-0.0), "zero");
  EXPECT_EQ(reader.GetData(4294967295.0), "max");
  EXPECT_EQ(reader.GetData(4294967296.0), "");
  EXPECT_EQ(reader.GetData(std::nan("")), "");
  // Keys come back in the order in which they were added, with numbers in their stored form.
  EXPECT_EQ(reader.Keys(), (std::vector<LuaConfigKey>{"1", 1.0, 7.0, 0.0, 4294967295.0}));
}

TEST(LuaConfigReader, EmptyTextSameTextTwiceAndRepeatedKey) {
  LuaConfigWriter writer;
  writer.AddData("empty", "");
  writer.AddData("a", "T");
  writer.AddData("b", "T");
  writer.AddData("a", "second");  // the first record of a key wins
  const std::string bytes = writer.ToBytes();
  // Equal texts are not shared and a repeated key still writes its text, so the body ends in T, T
  // and second, eight bytes in all.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), "TTsecond");

  LuaConfigReader reader(bytes);
  // Find tells an entry with an empty text from a missing one; GetData returns an empty string for
  // both.
  ASSERT_TRUE(reader.Find("empty").has_value());
  EXPECT_EQ(reader.Find("empty")->size(), 0u);
  EXPECT_FALSE(reader.Find("missing").has_value());
  EXPECT_EQ(reader.GetData("a"), "T");
  EXPECT_EQ(reader.GetData("b"), "T");
  EXPECT_EQ(reader.Count(), 3u);
}

// Keys and texts are counted bytes, not C strings, so a zero byte or an invalid UTF-8 byte passes
// through unchanged, and "k" differs from "k" followed by a zero.
TEST(LuaConfigReader, KeepsBinaryTextAndTrailingBytes) {
  const std::string text("a\0b\xff", 4);
  LuaConfigWriter writer;
  writer.AddData(std::string("k\0", 2), text);
  // Bytes after the last text belong to no record and are ignored.
  LuaConfigReader reader(writer.ToBytes() + "extra");
  EXPECT_EQ(reader.GetData(std::string("k\0", 2)), text);
  EXPECT_EQ(reader.GetData("k"), "");
}

// The constructor checks the complete head, so damage shows up at once and not at a later lookup.
// In the wrapping case offset 1 plus length 0xFFFFFFFF is 0 in 32 bits, which would pass a
// careless comparison with the body size. In the last case the first record is good and the
// second, 11 bytes after the first 13, asks for 9 bytes of a one-byte body.
TEST(LuaConfigReader, MalformedBuffersThrow) {
  const std::string entry = U32(0) + U32(1);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short head length", std::string("\0\0\0", 3)},
      {"negative head length", U32(0xFFFFFFFFu)},
      {"head past the end", U32(5) + "1234"},
      {"lone string tag", U32(1) + std::string("\0", 1) + "body"},
      {"key length past the head", U32(10) + std::string("\0\x09", 2) + "12345678"},
      {"string record cut in its entry", U32(9) + std::string("\0\0", 2) + "1234567"},
      {"number record of 12 bytes", U32(12) + "\x01" + "12345678901"},
      {"offset past the body", U32(13) + "\x01" + U32(1) + U32(2) + U32(0) + "x"},
      {"length past the body", U32(13) + "\x01" + U32(1) + U32(0) + U32(2) + "x"},
      {"offset plus length wraps", U32(13) + "\x01" + U32(1) + U32(1) + U32(0xFFFFFFFFu) + "x"},
      {"second record bad", U32(24) + std::string("\1", 1) + U32(1) + entry +
                                std::string("\0\1k", 3) + U32(0) + U32(9) + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(LuaConfigReader{c.bytes}, std::runtime_error);
  }
  try {
    // The head length is read as a signed number, so four FF bytes are reported as -1.
    LuaConfigReader reader(U32(0xFFFFFFFFu));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "LuaConfigReader: malformed configuration data: negative head length -1");
  }
}

// A cut may fall in the length, in the head or in the body. The last text is not empty, so even
// losing the final byte leaves a record that points past the end.
TEST(LuaConfigReader, EveryTruncationOfAValidFileThrows) {
  LuaConfigWriter writer;
  writer.AddData("name", "{ a = 1 }");
  writer.AddData(12.0, "");
  writer.AddData("长", "return { x = 2 }");
  const std::string bytes = writer.ToBytes();
  // The braces matter: with parentheses this statement would declare a new variable called bytes
  // instead of reading the buffer.
  ASSERT_NO_THROW(LuaConfigReader{bytes});
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(LuaConfigReader{bytes.substr(0, n)}, std::runtime_error);
  }
}

// After Dispose the two classes differ: the reader answers as an empty table, while the writer
// throws.
TEST(LuaConfigDispose, ReaderEmptiesAndWriterRefusesFurtherUse) {
  LuaConfigWriter writer;
  writer.AddData("k", "v");
  LuaConfigReader reader(writer.ToBytes());
  LuaConfigReader moved = std::move(reader);  // string keys survive a move of the reader
  EXPECT_EQ(moved.GetData("k"), "v");
  moved.Dispose();
  EXPECT_EQ(moved.GetData("k"), "");
  EXPECT_EQ(moved.Count(), 0u);

  writer.Dispose();
  EXPECT_THROW(writer.AddData("x", "y"), std::runtime_error);
  // Saving with a disposed writer throws, unlike a file system error, which comes back in the
  // result.
  EXPECT_THROW(writer.SaveToFile("/nonexistent/never"), std::runtime_error);
}

TEST_F(LuaConfigFiles, SaveCreatesFoldersAndCanBeRepeated) {
  const fs::path file = root / "a" / "b" / "config.bytes";
  LuaConfigWriter writer;
  writer.AddData("first", "1");
  ASSERT_TRUE(writer.SaveToFile(file.string()));
  EXPECT_EQ(ReadFile(file), writer.ToBytes());

  writer.AddData(2.0, "2");
  // Saving does not use up the writer: the second save replaces the file with one holding both the
  // old and the new entry.
  ASSERT_TRUE(writer.SaveToFile(file.string()));
  const std::string saved = ReadFile(file);
  EXPECT_EQ(saved, writer.ToBytes());
  LuaConfigReader reader(saved);
  EXPECT_EQ(reader.GetData("first"), "1");
  EXPECT_EQ(reader.GetData(2.0), "2");
  // Nothing but the file itself is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(LuaConfigFiles, FileSystemErrorsReachTheCaller) {
  WriteFile(root / "plain", "x");
  fs::create_directories(root / "dir");
  LuaConfigWriter writer;
  writer.AddData("k", "v");
  const engine::Result<void> underAFile = writer.SaveToFile((root / "plain" / "c.bytes").string());
  ASSERT_FALSE(underAFile);
  // Just the system's reason is looked for, since the rest of the message depends on the step that
  // failed.
  EXPECT_NE(underAFile.error().find("Not a directory"), std::string::npos) << underAFile.error();
  // Here the new data can be written out, and it is putting it in place of an existing folder that
  // fails.
  const engine::Result<void> overAFolder = writer.SaveToFile((root / "dir").string());
  ASSERT_FALSE(overAFolder);
  EXPECT_EQ(overAFolder.error(),
            "LuaConfigWriter: cannot replace " + (root / "dir").string() + ": Is a directory");
  // The failed rename leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(LuaConfigFiles, BuildAndGetCommands) {
  const fs::path src = root / "src";
  WriteFile(src / "a.lua", "return { a = 1 }");
  WriteFile(src / "12.lua", "return { id = 12 }");
  WriteFile(src / "sub" / "12.lua", "return { sub = 12 }");
  WriteFile(src / "sub" / "deep" / "x.lua", "");
  WriteFile(src / "readme.txt", "not a table");
  const std::string out1 = (root / "out" / "one.bytes").string();
  const std::string out2 = (root / "two.bytes").string();

  std::ostringstream out, err;
  ASSERT_EQ(RunConfigCommand({"build", src.string(), out1}, out, err), 0) << err.str();
  const std::string bytes = ReadFile(out1);
  EXPECT_EQ(out.str(), "config build: 4 entries, " + std::to_string(bytes.size()) + " bytes -> " +
                           out1 + "\n");
  LuaConfigReader reader(bytes);
  EXPECT_EQ(reader.Keys(), (std::vector<LuaConfigKey>{12.0, "a", "sub/12", "sub/deep/x"}));
  EXPECT_EQ(reader.GetData("sub/12"), "return { sub = 12 }");

  ASSERT_EQ(RunConfigCommand({"build", src.string(), out2}, out, err), 0);
  // The same sources must give the same bytes, so the order of entries may not depend on how the
  // system happens to list a folder.
  EXPECT_EQ(ReadFile(out2), bytes);

  const struct {
    std::string key;
    int code;
    std::string text;
  } gets[] = {
      {"12", 0, "return { id = 12 }"},
      {"sub/12", 0, "return { sub = 12 }"},
      {"sub/deep/x", 0, ""},
      {"a", 0, "return { a = 1 }"},
      {"13", 1, ""},
      {"readme", 1, ""},
  };
  for (const auto& g : gets) {
    SCOPED_TRACE(g.key);
    std::ostringstream gout, gerr;
    // The exit code separates an empty text from a missing entry: sub/deep/x and 13 both print
    // nothing, but the first returns 0 and the second 1 with a message.
    EXPECT_EQ(RunConfigCommand({"get", out1, g.key}, gout, gerr), g.code);
    // The text is printed exactly as stored, with no line break added.
    EXPECT_EQ(gout.str(), g.text);
    if (g.code != 0) {
      EXPECT_EQ(gerr.str(), "config get: no entry \"" + g.key + "\" in " + out1 + "\n");
    }
  }
}

// An argument is always text, so "6" could mean either kind. The number is tried first and wins
// where both exist; "5" has no number entry and falls back to the string.
TEST_F(LuaConfigFiles, GetTriesTheNumberKeyFirstThenTheString) {
  LuaConfigWriter writer;
  writer.AddData("5", "string five");
  writer.AddData("6", "string six");
  writer.AddData(6.0, "number six");
  const std::string file = (root / "c.bytes").string();
  ASSERT_TRUE(writer.SaveToFile(file));
  const std::pair<std::string, std::string> cases[] = {{"5", "string five"}, {"6", "number six"}};
  for (const auto& [key, text] : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunConfigCommand({"get", file, key}, out, err), 0);
    EXPECT_EQ(out.str(), text);
  }
}

// Wrong usage returns 2 and a failed command 1. The folders hold names that cannot become keys:
// 1.lua and 01.lua are both the number 1, 4294967296 is one above the largest 32-bit number, and
// the long name has 128 bytes where 127 is the limit. The file bad.bytes promises a head of 100
// bytes that is not there.
TEST_F(LuaConfigFiles, CommandFailuresAndUsage) {
  WriteFile(root / "dup" / "1.lua", "a");
  WriteFile(root / "dup" / "01.lua", "b");
  WriteFile(root / "big" / "4294967296.lua", "a");
  WriteFile(root / "good" / "x.lua", "a");
  WriteFile(root / "bad.bytes", U32(100));
  const std::string longName(128, 'k');
  WriteFile(root / "long" / (longName + ".lua"), "a");

  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"build", "only-one"}, 2},
      {{"get", "a", "b", "c"}, 2},
      {{"frob", "a", "b"}, 2},
      {{"build", (root / "missing").string(), (root / "o").string()}, 1},
      {{"build", (root / "dup").string(), (root / "o").string()}, 1},
      {{"build", (root / "big").string(), (root / "o").string()}, 1},
      {{"build", (root / "long").string(), (root / "o").string()}, 1},
      {{"build", (root / "good").string(), (root / "bad.bytes" / "o").string()}, 1},
      {{"get", (root / "missing.bytes").string(), "k"}, 1},
      {{"get", (root / "bad.bytes").string(), "k"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out, err;
    EXPECT_EQ(RunConfigCommand(c.args, out, err), c.code);
    // Errors go to the error stream alone, so a script reading the output does not take a message
    // for a text.
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(err.str().empty());
    if (c.code == 2) {
      EXPECT_EQ(err.str().rfind("usage: ", 0), 0u);
    }
  }
  // The three builds aimed at this path failed because of their input, and none of them may leave
  // a file behind.
  EXPECT_FALSE(fs::exists(root / "o"));
}
