// The folder watcher over real inotify: changes settle into one batch once writes go quiet,
// a file still being written never settles, and bad trees (link loops, folders deleted and
// made) neither hang nor lose the changes after them. Times are the caller's clock, so the
// quiet periods are exact and nothing sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "TestSupport.h"
#include "engine/runtime/FolderWatch.h"

namespace fs = std::filesystem;
using engine::FolderWatch;

namespace {

bool Holds(const std::vector<fs::path>& v, const fs::path& p) {
  return std::find(v.begin(), v.end(), p) != v.end();
}

constexpr double kQuiet = 0.1;

}  // namespace

TEST(FolderWatch, ABurstOfChangesSettlesIntoOneBatchOnceQuiet) {
  gstest::TempDir tmp;
  fs::create_directories(tmp.path() / "lua");
  auto w = FolderWatch::Open(tmp.path());
  ASSERT_TRUE(w) << w.error();
  FolderWatch& watch = *w.value();
  for (int i = 0; i < 1000; ++i)
    std::ofstream(tmp.path() / "lua" / ("m" + std::to_string(i) + ".lua")) << "return " << i;
  EXPECT_EQ(watch.SettlesAt(kQuiet), std::numeric_limits<double>::infinity());
  watch.Drain(10.0);
  EXPECT_TRUE(watch.pending());
  // The moment it names is the first at which the batch is given.
  const double settles = watch.SettlesAt(kQuiet);
  EXPECT_DOUBLE_EQ(settles, 10.0 + kQuiet);
  EXPECT_TRUE(watch.TakeSettled(std::nextafter(settles, 0.0), kQuiet).empty())
      << "taken before quiet";
  std::vector<fs::path> batch = watch.TakeSettled(settles, kQuiet);
  EXPECT_EQ(batch.size(), 1000u);
  EXPECT_TRUE(Holds(batch, tmp.path() / "lua" / "m999.lua"));
  // Taken once: nothing is left for a second reload.
  watch.Drain(11.0);
  EXPECT_FALSE(watch.pending());
  EXPECT_EQ(watch.SettlesAt(kQuiet), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(watch.TakeSettled(20.0, kQuiet).empty());
}

TEST(FolderWatch, AFileStillBeingWrittenDoesNotSettleUntilClosed) {
  gstest::TempDir tmp;
  auto w = FolderWatch::Open(tmp.path());
  ASSERT_TRUE(w) << w.error();
  FolderWatch& watch = *w.value();
  const fs::path file = tmp.path() / "Game.lua";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("function Game.Half(", f);
  std::fflush(f);
  watch.Drain(1.0);
  // Quiet for far longer than the quiet period, but the writer has not closed it.
  EXPECT_TRUE(watch.TakeSettled(2.0, kQuiet).empty());
  std::fputs(") end\n", f);
  std::fclose(f);
  watch.Drain(2.5);
  std::vector<fs::path> batch = watch.TakeSettled(2.5 + 2 * kQuiet, kQuiet);
  EXPECT_TRUE(Holds(batch, file));
  // A writer that never closes still counts as done after the stuck-open time.
  std::FILE* g = std::fopen(file.c_str(), "a");
  ASSERT_NE(g, nullptr);
  std::fputs("-- more\n", g);
  std::fflush(g);
  watch.Drain(3.0);
  EXPECT_EQ(watch.SettlesAt(kQuiet, 3.0), 6.0);  // the stuck-open time, not the quiet time
  EXPECT_TRUE(watch.TakeSettled(3.5, kQuiet, 3.0).empty());
  EXPECT_TRUE(Holds(watch.TakeSettled(6.0, kQuiet, 3.0), file));
  std::fclose(g);
}

TEST(FolderWatch, LinkLoopsAndDeletedFoldersNeitherHangNorHideLaterChanges) {
  gstest::TempDir tmp;
  const fs::path a = tmp.path() / "a", b = a / "b";
  fs::create_directories(b);
  fs::create_directory_symlink(tmp.path(), b / "up");  // a loop back to the root
  fs::create_directory_symlink(b, a / "again");
  auto w = FolderWatch::Open(tmp.path());
  ASSERT_TRUE(w) << w.error();
  FolderWatch& watch = *w.value();
  EXPECT_EQ(watch.folders(), 3u);  // root, a, b: the links add nothing

  fs::remove_all(a);
  watch.Drain(1.0);
  EXPECT_TRUE(Holds(watch.TakeSettled(2.0, kQuiet), a));
  EXPECT_EQ(watch.folders(), 1u);

  // A folder made afterwards, with a file already in it when it is seen, and one after.
  fs::create_directories(tmp.path() / "c" / "d");
  std::ofstream(tmp.path() / "c" / "d" / "early.png") << "x";
  watch.Drain(3.0);
  std::ofstream(tmp.path() / "c" / "d" / "late.png") << "y";
  watch.Drain(3.01);
  std::vector<fs::path> batch = watch.TakeSettled(4.0, kQuiet);
  EXPECT_TRUE(Holds(batch, tmp.path() / "c" / "d" / "early.png"));
  EXPECT_TRUE(Holds(batch, tmp.path() / "c" / "d" / "late.png"));

  // Removed again: its watches go, the root's stays.
  fs::remove_all(tmp.path() / "c");
  watch.Drain(5.0);
  EXPECT_TRUE(Holds(watch.TakeSettled(6.0, kQuiet), tmp.path() / "c"));
  EXPECT_EQ(watch.folders(), 1u);
}
