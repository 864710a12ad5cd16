// Changes under a folder tree, seen through inotify: files written, moved in or out, made and
// removed, in the folder and every folder below it (folders made later are watched as they
// appear). The descriptor becomes readable when something changed, so a frame loop that waits
// on it pays nothing while nothing does.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/runtime/Result.h"

namespace engine {

class FolderWatch {
 public:
  // At most this many folders are watched (a deeper or wider tree is watched in part, with a
  // warning): the kernel's own limit is per user and shared with every other program.
  static constexpr size_t kMaxFolders = 4096;
  static constexpr int kMaxDepth = 64;

  // Watches root and the folders below it. Symbolic links are never followed, so a link
  // that points back up the tree adds nothing.
  static Result<std::unique_ptr<FolderWatch>> Open(const std::filesystem::path& root);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Non-blocking, readable when events are queued.
  int fd() const { return fd_; }
  // Takes what the kernel has queued (never blocks). now is the caller's clock in seconds.
  void Drain(double now);
  // The paths changed since the last take, once writes have settled: nothing new for quiet
  // seconds, and no file written to but not yet closed (a writer that keeps a file open
  // longer than stuckOpen seconds after its last write counts as done). Empty before then.
  std::vector<std::filesystem::path> TakeSettled(double now, double quiet, double stuckOpen = 3.0);
  // When (the caller's clock) the changes taken so far settle if nothing more happens: the
  // first time TakeSettled with the same quiet and stuckOpen gives them. Infinite when none
  // wait.
  double SettlesAt(double quiet, double stuckOpen = 3.0) const;
  // Whether changes wait to settle.
  bool pending() const { return !changed_.empty(); }
  // The kernel dropped events (its queue overflowed): whatever is taken next stands for
  // "anything may have changed".
  bool overflowed() const { return overflowed_; }
  size_t folders() const { return folders_.size(); }

 private:
  FolderWatch(int fd, std::filesystem::path root);
  void AddTree(const std::filesystem::path& dir, int depth);
  void AddFolder(const std::filesystem::path& dir, int depth);

  int fd_ = -1;
  std::filesystem::path root_;
  struct Folder {
    std::filesystem::path path;
    int depth = 0;
  };
  std::map<int, Folder> folders_;            // by watch descriptor
  std::set<std::filesystem::path> changed_;  // since the last take
  std::set<std::filesystem::path> open_;     // written to, not closed yet
  double lastEvent_ = 0;
  bool overflowed_ = false;
  bool warnedFull_ = false;
};

}  // namespace engine
