// Hostile archives: bombs, entries sharing data, sizes that lie, archives larger than the disk.
// Each is refused before anything is written, the same way every time it is tried.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppSettings.h"
#include "shell/zip/ZipTestSupport.h"
#include "shell/zip/ZipUtility.h"

using LuaFramework::UnzipLimits;
using LuaFramework::ZipUtility;
using namespace ziptest;

namespace {

// Bytes that deflate about 2:1: letters from a small alphabet in no order.
std::string Murky(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>('a' + ((seed >> 16) & 15));
  }
  return s;
}

// A deflated archive (level 9, by our own writer) of the files, given by name and bytes.
std::string DeflatedZip(const std::vector<std::pair<std::string, std::string>>& files) {
  gstest::TempDir dir;
  std::vector<std::string> paths;
  for (const auto& [name, data] : files) {
    WriteFile(dir.path() / name, data);
    paths.push_back((dir.path() / name).string());
  }
  const std::string out = (dir.path() / "out.zip").string();
  EXPECT_TRUE(ZipUtility::Zip(paths, out));
  return ReadFile(out);
}

// Where a name's central record and local header sit in a stored archive of MakeStoredZip.
size_t Central(const StoredZip& z, size_t i) { return z.centralOffsets[i]; }

struct Outcome {
  bool ok;
  std::string error;  // the one error line, when it failed
};

Outcome Extract(const std::string& bytes, const std::filesystem::path& out,
                const UnzipLimits& limits = {}) {
  engine::LogCapture cap;
  bool ok = ZipUtility::UnzipFile(AsBytes(bytes), out.string(), "", nullptr, limits);
  std::string error;
  for (const auto& l : cap.Lines())
    if (l.level == engine::LogLevel::Error) error += l.text;
  return {ok, error};
}

// A tmpfs of its own, unmounted when the test ends; absent when the system allows no mount.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size) {
    mounted_ = ::mount("tmpfs", dir_.str().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.str().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::filesystem::path path() const { return dir_.path(); }

 private:
  gstest::TempDir dir_;
  bool mounted_ = false;
};

}  // namespace

TEST(ZipLimitsTest, HostileArchivesAreRefusedBeforeAnyFileIsWritten) {
  const std::string text = "first file's data";
  StoredZip shared = MakeStoredZip({{"a.txt", text}, {"b.txt", text}, {"c.txt", "third"}});
  // b's record points at a's data: two names, one stream.
  PutU32(shared.bytes, Central(shared, 1) + 42, static_cast<uint32_t>(shared.headerOffsets[0]));

  StoredZip reaching = MakeStoredZip({{"a.txt", text}, {"b.txt", "second"}});
  // a's stored size runs over b's header, in both of a's records.
  for (size_t at : {Central(reaching, 0) + 20, Central(reaching, 0) + 24,
                    reaching.headerOffsets[0] + 18, reaching.headerOffsets[0] + 22})
    PutU32(reaching.bytes, at, static_cast<uint32_t>(text.size() + 10));

  StoredZip boastful = MakeStoredZip({{"small.txt", "ok"}, {"bomb.bin", "0123456789"}});
  PutU32(boastful.bytes, Central(boastful, 1) + 24, 2u << 20);  // 2 MiB from 10 bytes

  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // a fragment of the error line
    UnzipLimits limits;
  };
  const Case cases[] = {
      {"two names sharing one entry's data", shared.bytes, "entries share data", {}},
      {"an entry's data running into the next", reaching.bytes, "entries share data", {}},
      {"an announced ratio of 200,000:1", boastful.bytes, "expands more than 1000 times", {}},
      {"a deflated run of zeros (about 1,030:1)",
       DeflatedZip({{"fine.txt", "small"}, {"zeros.bin", std::string(8 << 20, '\0')}}),
       "expands more than 1000 times: zeros.bin",
       {}},
      {"more than maxExtractBytes together",
       MakeStoredZip({{"a.bin", std::string(60, 'a')}, {"b.bin", std::string(60, 'b')}}).bytes,
       "more than maxExtractBytes (100 bytes)", UnzipLimits{100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gstest::TempDir root;
    // Tried again after a failure, it fails the same way, still writing nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Outcome o = Extract(c.bytes, root.path() / "out", c.limits);
      EXPECT_FALSE(o.ok);
      EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
      EXPECT_TRUE(FilesUnder(root.path()).empty());
    }
  }
}

TEST(ZipLimitsTest, AnOverlapOnlyAnEntrysOwnHeaderShowsIsRefusedWhenItComes) {
  // a's header claims 10 bytes of extra field that are not there: its data, read from 10
  // bytes further on, takes in the start of b's header. The directory alone cannot show it.
  const std::string text = "first file's data";
  StoredZip z = MakeStoredZip({{"a.txt", text}, {"b.txt", "second"}});
  const std::string shifted = text.substr(10) + z.bytes.substr(z.headerOffsets[1], 10);
  z.bytes[z.headerOffsets[0] + 28] = 10;
  PutU32(z.bytes, z.headerOffsets[0] + 14, Crc32(shifted));
  PutU32(z.bytes, Central(z, 0) + 16, Crc32(shifted));
  gstest::TempDir root;
  Outcome o = Extract(z.bytes, root.path());
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "[ZipUtility.UnzipFile]: entries share data in the archive: b.txt");
  EXPECT_EQ(FilesUnder(root.path()), (std::map<std::string, std::string>{{"a.txt", shifted}}));
}

TEST(ZipLimitsTest, ArchivesJustInsideTheLimitsExtract) {
  struct Case {
    const char* what;
    std::string bytes;
    std::map<std::string, std::string> files;
    UnzipLimits limits;
  };
  const std::string murky = Murky(3 << 20, 7);
  const std::string zeros(1 << 20, '\0');  // exactly 1 MiB: not checked for its ratio
  const Case cases[] = {
      {"3 MiB that deflate 2:1", DeflatedZip({{"murky.bin", murky}}), {{"murky.bin", murky}}, {}},
      {"1 MiB of zeros", DeflatedZip({{"zeros.bin", zeros}}), {{"zeros.bin", zeros}}, {}},
      {"exactly maxExtractBytes",
       MakeStoredZip({{"a.bin", std::string(60, 'a')}, {"b.bin", std::string(40, 'b')}}).bytes,
       {{"a.bin", std::string(60, 'a')}, {"b.bin", std::string(40, 'b')}},
       UnzipLimits{100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gstest::TempDir root;
    Outcome o = Extract(c.bytes, root.path(), c.limits);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(FilesUnder(root.path()), c.files);
  }
}

TEST(ZipLimitsTest, AnEntryHoldingMoreThanItAnnouncesFailsWithoutWritingTheRest) {
  const std::string big = Murky(100 << 10, 3);
  struct Case {
    const char* what;
    std::string bytes;
    size_t local, central;  // where the entry's sizes sit
  };
  std::string deflated = DeflatedZip({{"big.bin", big}});
  StoredZip stored = MakeStoredZip({{"big.bin", big}});
  // Our writer puts one entry first: its local header at 0, its central record after the data.
  const size_t deflatedCentral = deflated.find("PK\x01\x02");
  const Case cases[] = {
      {"deflated", deflated, 0, deflatedCentral},
      {"stored", stored.bytes, stored.headerOffsets[0], stored.centralOffsets[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes;
    PutU32(bytes, c.local + 22, 10);  // announced: 10 bytes
    PutU32(bytes, c.central + 24, 10);
    gstest::TempDir root;
    Outcome o = Extract(bytes, root.path());
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find("more than the 10 bytes it announces"), std::string::npos) << o.error;
    // Neither the file nor a temporary of it is left.
    EXPECT_TRUE(FilesUnder(root.path()).empty());
  }
}

TEST(ZipLimitsTest, TheDiskMustHoldWhatTheArchiveAddsBeforeAnythingIsWritten) {
  SmallFileSystem disk("1m");
  GS_NEED(disk.mounted(), "a tmpfs mount (root)");
  const std::string block(200 << 10, 'x');
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) WriteFile(disk.path() / name, block);
  // Over 400 KiB free: three new 200 KiB files do not fit, three replacing files do.
  const auto murky = [](uint32_t seed) { return Murky(200 << 10, seed); };
  std::string fresh = DeflatedZip({{"d.bin", murky(1)}, {"e.bin", murky(2)}, {"f.bin", murky(3)}});
  std::string replacing =
      DeflatedZip({{"a.bin", murky(4)}, {"b.bin", murky(5)}, {"c.bin", murky(6)}});
  for (int attempt = 0; attempt < 2; ++attempt) {
    Outcome o = Extract(fresh, disk.path());
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find(" free in " + disk.path().string()), std::string::npos) << o.error;
    EXPECT_EQ(FilesUnder(disk.path()).size(), 3u);
  }
  Outcome o = Extract(replacing, disk.path());
  EXPECT_TRUE(o.ok) << o.error;
  std::map<std::string, std::string> expected{
      {"a.bin", murky(4)}, {"b.bin", murky(5)}, {"c.bin", murky(6)}};
  EXPECT_EQ(FilesUnder(disk.path()), expected);
}

TEST(ZipLimitsTest, MaxExtractBytesIsReadFromTheSettings) {
  struct Case {
    const char* json;
    int64_t expected;  // -1: the settings fail to load
  };
  const Case cases[] = {
      {"{}", UnzipLimits::kDefaultMaxTotalBytes},
      {R"({"maxExtractBytes": 123456789012})", 123456789012},
      {R"({"maxExtractBytes": "big"})", -1},
      {R"({"maxExtractBytes": 0})", -1},
      {R"({"maxExtractBytes": 1.5})", -1},
  };
  EXPECT_EQ(UnzipLimits::kDefaultMaxTotalBytes, int64_t{4} << 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    gstest::TempDir dir;
    WriteFile(dir.path() / "gameshell.json", c.json);
    auto s = LuaFramework::AppSettings::Load(dir.str());
    if (c.expected < 0) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->maxExtractBytes, c.expected);
  }
}
