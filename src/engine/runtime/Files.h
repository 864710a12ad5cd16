// Whole files: read at once, and replaced so that a kill or a power cut leaves either the old
// content or the new one under the name, never a mix or an empty file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/Result.h"

namespace engine {

// The bytes of a regular file. A folder or another non-regular file is refused; the error is
// the system's text for why (strerror).
Result<std::string> ReadFileBytes(const std::filesystem::path& path);

// Replaces the file at path with bytes: written under a temporary name in the same folder,
// synced, renamed over path, and the folder synced after the rename so the new entry
// survives a power cut too. The folder must exist. On failure the old file is untouched and
// no temporary is left; the error reads "cannot write <path>: <reason>" (or "cannot replace").
// Temporaries that dead processes left in the folder are removed first.
// A new file gets mode (less the umask): 0600 keeps a secret from other users from the start.
Result<void> WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 mode_t mode = 0644);
// The same with the content given in parts, written one after another.
Result<void> WriteFileAtomically(const std::filesystem::path& path,
                                 std::span<const std::string_view> parts, mode_t mode = 0644);

// Flushes a folder's entries (names made, renamed or removed in it) to the disk.
Result<void> SyncFolder(const std::filesystem::path& folder);
// Flushes everything written to the file system that holds path: one wait for many files
// (the other processes' writes to it included).
Result<void> SyncFileSystem(const std::filesystem::path& path);

// ---- temporary names, shared by every writer that renames a finished file into place

// folder/.<tag>-<pid>-<n>.tmp, unique within this process: short whatever the final name's
// length, and carrying the pid so a later writer can tell whether its owner is still alive.
std::filesystem::path TemporaryPathIn(const std::filesystem::path& folder, std::string_view tag);
// A name TemporaryPathIn makes, whose process is gone: nothing will ever rename it.
bool IsStaleTemporary(std::string_view fileName);
// Removes the stale temporaries in folder (and below it when recursive); gives their paths.
std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& folder,
                                                          bool recursive);

// ---- the system calls the writes make, replaceable by tests that inject faults or record
// their order. The default forwards to the system.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
};
// Installs ops (nullptr: the system again); gives the ones it replaces.
FileOps* SetFileOps(FileOps* ops);

}  // namespace engine
