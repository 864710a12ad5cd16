// gameshell-content hash and transform.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "UtilCommands.h"
#include "shell/util/Util.h"

using LuaFramework::AppSettings;
using LuaFramework::Util;

namespace {

// Runs the hash and transform commands in process with fixed settings and string streams, then
// checks the exit code, the text printed and the bytes written. Exit codes are 0 for success, 1
// for an input that cannot be read and 2 for bad arguments. A hash is the MD5 of the key joined to
// the name, with .ab added; a transformed file is compared with the same bytes passed directly
// through Util::EncryptionOrDecryption.
AppSettings TestSettings() {
  AppSettings s;
  s.md5FileNameKey = "TestKey0011";
  s.encryptionValue = 37;
  s.encryptionDivisor1 = 7;
  s.encryptionDivisor2 = 13;
  return s;
}

std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(UtilCommands, Hash) {
  std::ostringstream out, err;
  // printf '%s' 'TestKey0011VersionConfig.bytes' | md5sum; printf 'abcx' | md5sum
  EXPECT_EQ(RunHashCommand({"VersionConfig.bytes", "lua/lua_logic.ab"}, TestSettings(), out, err),
            0);
  EXPECT_EQ(out.str(),
            "e070c82a521ac93e5116eb5fac68fa45.ab\nb56ca457309bfdec740a4eedeaeaf73c.ab\n");
  // The command appends to the stream it is given, so the stream is emptied before the next exact
  // comparison.
  out.str("");
  EXPECT_EQ(RunHashCommand({"--key", "abc", "x"}, TestSettings(), out, err), 0);
  EXPECT_EQ(out.str(), "b1a85930d233609029cc0b18a97b2d5d.ab\n");
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"--key"}, {"--key", "k"}})
    EXPECT_EQ(RunHashCommand(bad, TestSettings(), out, err), 2);
}

TEST(UtilCommands, TransformMatchesTheClient) {
  gstest::TempDir dir;
  // The out folder does not exist yet, so the command has to create it.
  const auto in = dir.path() / "in.bin", enc = dir.path() / "out" / "enc.bin",
             back = dir.path() / "back.bin";
  std::string content;
  // 7 is odd, so the pattern runs through all 256 byte values before repeating; it passes 255 at i
  // = 36 and wraps to 6 at i = 37.
  for (int i = 0; i < 70000; ++i) content += static_cast<char>(i * 7 + 3);
  std::ofstream(in, std::ios::binary) << content;
  std::ostringstream out, err;

  ASSERT_EQ(RunTransformCommand({in.string(), enc.string()}, TestSettings(), out, err), 0)
      << err.str();
  std::string want = content;
  Util::EncryptionOrDecryption(
      std::span<uint8_t>(reinterpret_cast<uint8_t*>(want.data()), want.size()), 37, 7, 13);
  EXPECT_EQ(ReadBytes(enc), want);
  // The transform is its own inverse, so a second run restores the input.
  ASSERT_EQ(RunTransformCommand({enc.string(), back.string()}, TestSettings(), out, err), 0);
  EXPECT_EQ(ReadBytes(back), content);

  // --value replaces 37 while the divisors still come from the settings, and the earlier enc.bin
  // is overwritten.
  ASSERT_EQ(
      RunTransformCommand({"--value", "-9", in.string(), enc.string()}, TestSettings(), out, err),
      0);
  want = content;
  Util::EncryptionOrDecryption(
      std::span<uint8_t>(reinterpret_cast<uint8_t*>(want.data()), want.size()), -9, 7, 13);
  EXPECT_EQ(ReadBytes(enc), want);
}

TEST(UtilCommands, TransformFailures) {
  gstest::TempDir dir;
  std::ostringstream out, err;
  const std::string missing = (dir.path() / "missing").string(), o = (dir.path() / "o").string();
  EXPECT_EQ(RunTransformCommand({missing, o}, TestSettings(), out, err), 1);
  EXPECT_EQ(err.str(), "transform: cannot read " + missing + "\n");
  EXPECT_FALSE(std::filesystem::exists(o));
  // 99999999999 does not fit in 32 bits. A code of 2 rather than 1 shows that the arguments were
  // refused, not that a file was unreadable.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                              {"a"},
                                              {"a", "b", "c"},
                                              {"--value", "x", "a", "b"},
                                              {"--value", "99999999999", "a", "b"},
                                              {"--value"}})
    EXPECT_EQ(RunTransformCommand(bad, TestSettings(), out, err), 2);
}

}  // namespace
