/*
 * Reads whole files, and replaces them through a temporary name. A write clears leftovers of dead
 * processes, creates a fresh temporary, writes and syncs it, renames it over the target and then
 * syncs the folder. Those write steps go through one process-wide FileOps pointer that SetFileOps
 * swaps atomically, while ReadFileBytes and SyncFileSystem call the system directly.
 */
#include "engine/runtime/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {

namespace fs = std::filesystem;

namespace {

FileOps& SystemOps() {
  static FileOps ops;
  return ops;
}

// Never holds null: it starts at the system's ops and SetFileOps turns nullptr into them, so
// callers dereference it unchecked.
std::atomic<FileOps*>& CurrentOps() {
  static std::atomic<FileOps*> ops{&SystemOps()};
  return ops;
}

Result<void> Failed(const char* what, const fs::path& path, int error) {
  return Result<void>::Fail(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }

FileOps* SetFileOps(FileOps* ops) {
  FileOps* previous = CurrentOps().exchange(ops ? ops : &SystemOps());
  // The system's ops are reported as nullptr, so handing the result back to SetFileOps restores
  // the earlier state. The pointer is not owned; ops must outlive its use here.
  return previous == &SystemOps() ? nullptr : previous;
}

Result<std::string> ReadFileBytes(const fs::path& path) {
  using R = Result<std::string>;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return R::Fail(std::strerror(errno));
  int error = 0;
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // A folder opens too, but has no bytes to give (and no meaningful size).
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    // An empty file skips the loop and gives an empty string. Bytes appended after the fstat are
    // not read.
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size() && error == 0) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (n == 0)
        error = EIO;  // the file shrank since the stat
      else if (errno != EINTR)
        error = errno;
    }
  }
  ::close(fd);
  if (error) return R::Fail(std::strerror(error));
  return data;
}

fs::path TemporaryPathIn(const fs::path& folder, std::string_view tag) {
  // The pid is asked each time: a forked child writes under its own.
  static std::atomic<unsigned> counter{0};
  // Appended piece by piece, which g++ 12 does not misreport as -Wrestrict.
  std::string name = ".";
  name += tag;
  name += '-';
  name += std::to_string(::getpid());
  name += '-';
  // One counter serves all tags and threads. With tag "write", pid 812 and a first call the name
  // is ".write-812-1.tmp".
  name += std::to_string(++counter);
  name += ".tmp";
  return folder.empty() ? fs::path(name) : folder / name;
}

bool IsStaleTemporary(std::string_view fileName) {
  // .<tag>-<pid>-<n>.tmp, the tag made of lower-case letters.
  if (fileName.size() < 2 || fileName[0] != '.') return false;
  size_t i = 1;
  while (i < fileName.size() && fileName[i] >= 'a' && fileName[i] <= 'z') ++i;
  if (i == 1) return false;
  const std::string rest(fileName.substr(i));
  unsigned long pid = 0, n = 0;
  int used = 0;
  // %n is not counted in sscanf's result, hence 2. It tells where the match ended: "-812-3.tmp"
  // sets used to 10, its full length, while "-812-3.tmpx" also gives 10 but is 11 long and is
  // refused. Without ".tmp" used stays 0. A pid of 0 would make kill address the caller's own
  // group, and one above the limit would not fit a positive pid_t.
  if (std::sscanf(rest.c_str(), "-%lu-%lu.tmp%n", &pid, &n, &used) != 2 ||
      used != static_cast<int>(rest.size()) || pid == 0 || pid > 0x7fffffffUL)
    return false;
  // Signal 0 sends nothing and only tests for the process. EPERM means it lives under another
  // user, so only ESRCH marks the file stale.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::vector<fs::path> RemoveStaleTemporaries(const fs::path& folder, bool recursive) {
  std::error_code ec;
  // Paths are gathered first and unlinked after the walk, so the folder is not changed under the
  // iterator.
  std::vector<fs::path> stale;
  auto consider = [&](const fs::directory_entry& e) {
    if (IsStaleTemporary(e.path().filename().native()) && e.is_regular_file(ec))
      stale.push_back(e.path());
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      consider(*it);
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      consider(*it);
  }
  std::vector<fs::path> removed;
  for (const fs::path& p : stale)
    if (CurrentOps().load()->Unlink(p.c_str()) == 0) removed.push_back(p);
  return removed;
}

Result<void> SyncFolder(const fs::path& folder) {
  FileOps& ops = *CurrentOps().load();
  // The conditional yields a temporary path, which the reference keeps alive until the function
  // returns.
  const fs::path& name = folder.empty() ? fs::path(".") : folder;
  const int fd = ops.Open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return Failed("cannot sync", name, errno);
  // errno is saved at once because Close may overwrite it.
  const int error = ops.Fsync(fd) == 0 ? 0 : errno;
  ops.Close(fd);
  if (error) return Failed("cannot sync", name, error);
  return {};
}

Result<void> SyncFileSystem(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed("cannot sync", path, errno);
  const int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error) return Failed("cannot sync", path, error);
  return {};
}

Result<void> WriteFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
  return WriteFileAtomically(path, std::span<const std::string_view>(&bytes, 1), mode);
}

Result<void> WriteFileAtomically(const fs::path& path, std::span<const std::string_view> parts,
                                 mode_t mode) {
  FileOps& ops = *CurrentOps().load();
  const fs::path folder = path.parent_path();
  RemoveStaleTemporaries(folder.empty() ? fs::path(".") : folder, false);

  fs::path temp;
  int fd = -1;
  // A name can be taken by a file an earlier process with the same id left (ids come back
  // after a restart): the next number is tried then.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    // Each attempt takes a new number, and O_EXCL makes Open fail rather than reuse an existing
    // file. Any error but EEXIST ends the attempts, since another name would not help.
    temp = TemporaryPathIn(folder, "write");
    fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failed("cannot write", path, errno);
  int error = 0;
  for (std::string_view bytes : parts) {
    // Write may take fewer bytes than asked, so the loop resumes at done. After an error the
    // remaining parts fall through without writing.
    for (size_t done = 0; done < bytes.size() && !error;) {
      const ssize_t n = ops.Write(fd, bytes.data() + done, bytes.size() - done);
      if (n >= 0)
        done += static_cast<size_t>(n);
      else if (errno != EINTR)
        error = errno;
    }
  }
  // The data must be on the disk before the rename makes it the file, or a power cut could
  // leave the new name over an empty file.
  if (!error && ops.Fsync(fd) != 0) error = errno;
  // Close can report a late write error, so it counts as a failure, but an earlier error is kept
  // as the reason.
  if (ops.Close(fd) != 0 && !error) error = errno;
  if (error) {
    ops.Unlink(temp.c_str());
    return Failed("cannot write", path, error);
  }
  if (ops.Rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ops.Unlink(temp.c_str());
    return Failed("cannot replace", path, error);
  }
  return SyncFolder(folder);
}

}  // namespace engine
