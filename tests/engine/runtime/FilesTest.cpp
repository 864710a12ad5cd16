// Whole-file reads, and replacements that survive a kill and a power cut: the bytes are synced
// before the rename makes them the file, the folder after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/runtime/Files.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Sorted because directory iteration has no fixed order; callers compare the whole list, so a
// leftover temporary shows up as an extra name.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilesTest, ReadsRegularFilesWholeAndRefusesWhatIsNotOne) {
  gstest::TempDir dir;
  // The explicit length 5 keeps the zero byte and what follows it; from the bare literal the
  // string would end after "a". The zero and the CR LF would expose a read that stops early or
  // translates line ends.
  const std::string bytes = std::string("a\0b\r\n", 5) + std::string(100000, 'x');
  { std::ofstream(dir.path() / "data.bin", std::ios::binary) << bytes; }
  { std::ofstream(dir.path() / "empty.txt"); }
  // Both streams closed at the end of their blocks, so the bytes are in the files before they are
  // read.
  EXPECT_EQ(ReadFileBytes(dir.path() / "data.bin").value(), bytes);
  EXPECT_EQ(ReadFileBytes(dir.path() / "empty.txt").value(), std::string());
  struct Case {
    fs::path path;
    int error;
  } cases[] = {{dir.path() / "missing", ENOENT}, {dir.path(), EISDIR}};
  for (const Case& c : cases) {
    Result<std::string> r = ReadFileBytes(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), std::strerror(c.error)) << c.path;
  }
}

// A writer killed at any moment leaves the old content or the new one, and the temporary
// it may leave behind goes with the next write into the folder.
TEST(FilesTest, AKillLeavesTheOldFileOrTheNewOne) {
  gstest::TempDir dir;
  const fs::path file = dir.path() / "record.json";
  // Large enough that a write takes several system calls.
  const std::string a(768 * 1024, 'a'), b(512 * 1024, 'b');
  // Gives the first round an old file to find if its child dies before finishing a single
  // replacement.
  ASSERT_TRUE(WriteFileAtomically(file, a));
  std::mt19937 random(12345);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Starts with b over the initial a and then alternates, so successive writes change the
      // content. The loop is bounded, so a child that is never killed still ends, and it leaves
      // through _exit without running on into the parent's checks.
      for (int i = 0; i < 100000; ++i) (void)WriteFileAtomically(file, i % 2 ? a : b);
      ::_exit(0);
    }
    // From 0 to 19999 microseconds, drawn from a fixed seed, so kills land at varied points of a
    // write while the sequence of delays stays the same between runs.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped, no writer is left to change the file during the read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    Result<std::string> now = ReadFileBytes(file);
    ASSERT_TRUE(now) << now.error();
    // The contents differ in length (786432 and 524288 bytes), so the size in the message tells a
    // cut-off file from a complete one.
    ASSERT_TRUE(*now == a || *now == b) << "round " << round << ": " << now->size() << " bytes";
  }
  // This process is alive and writes last, so its call has to clear whatever the killed children
  // left; the listing below checks that.
  ASSERT_TRUE(WriteFileAtomically(file, "done"));
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"record.json"});
  EXPECT_EQ(ReadFileBytes(file).value(), "done");
}

// Records the calls in order (by the path each descriptor was opened on) and fails the one
// named in failAt.
class RecordingOps : public FileOps {
 public:
  std::vector<std::string> calls;
  std::string failAt;

  int Open(const char* path, int flags, mode_t mode) override {
    if (Fails("open", Short(path))) return -1;
    const int fd = FileOps::Open(path, flags, mode);
    // Only successful opens are named. A number reused after a close gets the new path here, which
    // is why Close can leave its old entry in place.
    if (fd >= 0) names_[fd] = Short(path);
    return fd;
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (Fails("write", names_[fd])) return -1;
    return FileOps::Write(fd, data, size);
  }
  int Fsync(int fd) override {
    if (Fails("fsync", names_[fd])) return -1;
    return FileOps::Fsync(fd);
  }
  int Close(int fd) override {
    // Close and Unlink are recorded but never made to fail, so cleanup after a failed step really
    // happens on disk.
    calls.push_back("close " + names_[fd]);
    return FileOps::Close(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (Fails("rename", Short(from) + " " + Short(to))) return -1;
    return FileOps::Rename(from, to);
  }
  int Unlink(const char* path) override {
    calls.push_back("unlink " + Short(path));
    return FileOps::Unlink(path);
  }
  // Must be set before a write is recorded, and spelled as the writer will open it, or the folder
  // is logged by its own name instead of ".".
  fs::path folder;

 private:
  // Temporaries read as "tmp", the folder as ".", the file by its name.
  std::string Short(const fs::path& p) const {
    if (p == folder) return ".";
    const std::string name = p.filename();
    // Temporary names contain a process id, so they are folded to one word to let the expected
    // list be constant: ".write-41-3.tmp" becomes "tmp", while "prefs.json" stays as it is.
    return name.size() > 4 && name.substr(name.size() - 4) == ".tmp" ? "tmp" : name;
  }
  // Records the call before deciding, so a failed step also appears in the list. Setting errno
  // mimics a failing system call, and the error text is later compared with the one for EIO.
  bool Fails(const std::string& op, const std::string& on) {
    calls.push_back(op + " " + on);
    if (failAt != op) return false;
    errno = EIO;
    return true;
  }
  std::map<int, std::string> names_;
};

TEST(FilesTest, TheFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  gstest::TempDir dir;
  const fs::path file = dir.path() / "prefs.json";
  ASSERT_TRUE(WriteFileAtomically(file, "old"));
  RecordingOps ops;
  ops.folder = dir.path();
  FileOps* before = SetFileOps(&ops);
  Result<void> r = WriteFileAtomically(file, "new");
  // Put back straight after the write: ops is a local that must not stay installed past its scope,
  // and the read below should not go through it.
  SetFileOps(before);
  ASSERT_TRUE(r) << r.error();
  const std::vector<std::string> expected = {
      "open tmp", "write tmp", "fsync tmp", "close tmp", "rename tmp prefs.json",
      "open .",   "fsync .",   "close ."};
  EXPECT_EQ(ops.calls, expected);
  EXPECT_EQ(ReadFileBytes(file).value(), "new");
}

TEST(FilesTest, AFailedStepLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* failAt;
    const char* error;  // after the path
    // Still "old" in each case, since even the last failing step, the rename, stops before the new
    // bytes take the file's name.
    const char* content;
  } cases[] = {
      {"open", "cannot write", "old"},
      {"write", "cannot write", "old"},
      {"fsync", "cannot write", "old"},
      {"rename", "cannot replace", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    // A fresh folder and recorder for each case keep one failure's leftovers from affecting the
    // next.
    gstest::TempDir dir;
    const fs::path file = dir.path() / "prefs.json";
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    RecordingOps ops;
    ops.folder = dir.path();
    ops.failAt = c.failAt;
    FileOps* before = SetFileOps(&ops);
    Result<void> r = WriteFileAtomically(file, "new");
    SetFileOps(before);
    ASSERT_FALSE(r);
    // The message names the file the caller asked for, not the temporary on which the step failed.
    EXPECT_EQ(r.error(), std::string(c.error) + " " + file.string() + ": " + std::strerror(EIO));
    EXPECT_EQ(ReadFileBytes(file).value(), c.content);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"prefs.json"});
  }
}

TEST(FilesTest, OnlyTemporariesOfDeadProcessesAreStale) {
  // Yields the pid of a process that has ended. The wait matters: a child that has exited but is
  // not yet reaped still holds its pid and would look alive.
  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string live = std::to_string(::getpid()), gone = std::to_string(dead);
  // A stale name is a dot, a lower-case word, a dead process's pid, a number and a final ".tmp".
  // Each false case breaks one part: a live pid, text after ".tmp", no number, no leading dot, an
  // empty word, a capital letter.
  struct Case {
    std::string name;
    bool stale;
  } cases[] = {
      {".write-" + gone + "-3.tmp", true},  {".unzip-" + gone + "-12.tmp", true},
      {".write-" + live + "-3.tmp", false}, {".write-" + gone + "-3.tmp.bak", false},
      {".write-" + gone + ".tmp", false},   {"write-" + gone + "-3.tmp", false},
      {".-" + gone + "-3.tmp", false},      {".Write-" + gone + "-3.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStaleTemporary(c.name), c.stale) << c.name;
}

}  // namespace
