// An extraction tells of its success only once its files' folder entries are on the disk:
// each folder written into (and each one made on the way) is synced once, before OnFinished.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/runtime/Files.h"
#include "shell/zip/ZipTestSupport.h"
#include "shell/zip/ZipUtility.h"

namespace fs = std::filesystem;
using LuaFramework::ZipUtility;

namespace {

// Records, in order, the folders synced and the moment the extraction reports its end.
struct Journal : engine::FileOps, ZipUtility::UnzipCallback {
  fs::path top;
  std::vector<std::string> events;
  std::map<int, std::string> folders;

  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = FileOps::Open(path, flags, mode);
    if (fd >= 0 && (flags & O_DIRECTORY))
      folders[fd] = fs::path(path).lexically_relative(top).generic_string();
    return fd;
  }
  int Fsync(int fd) override {
    if (folders.count(fd)) events.push_back("sync " + folders[fd]);
    return FileOps::Fsync(fd);
  }
  void OnFinished(bool result) override { events.push_back(result ? "finished" : "failed"); }
};

TEST(ZipDurabilityTest, EachFolderIsSyncedOnceBeforeTheSuccessIsTold) {
  gstest::TempDir dir;
  Journal journal;
  journal.top = dir.path();
  const auto zip = ziptest::MakeStoredZip(
      {{"a.ab", "1"}, {"Res/b.ab", "2"}, {"Res/c.ab", "3"}, {"Res/deep/er/d.ab", "4"}});
  engine::FileOps* before = engine::SetFileOps(&journal);
  const bool ok = ZipUtility::UnzipFile(ziptest::AsBytes(zip.bytes), dir.str(), "", &journal);
  engine::SetFileOps(before);
  ASSERT_TRUE(ok);
  ASSERT_FALSE(journal.events.empty());
  EXPECT_EQ(journal.events.back(), "finished");
  std::multiset<std::string> synced;
  for (size_t i = 0; i + 1 < journal.events.size(); ++i) synced.insert(journal.events[i]);
  const std::multiset<std::string> expected = {"sync .", "sync Res", "sync Res/deep",
                                               "sync Res/deep/er"};
  EXPECT_EQ(synced, expected);
}

}  // namespace
