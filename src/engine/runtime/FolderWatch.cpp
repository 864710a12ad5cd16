/*
 * Gathers changed paths from inotify and holds them until the tree has gone quiet. Open watches
 * the tree. Drain turns queued events into paths through the folder kept for each watch
 * descriptor, and extends the watch to new folders. TakeSettled hands the paths over once the time
 * from SettlesAt is reached, so it and Drain need times from the same clock.
 */
#include "engine/runtime/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/runtime/Log.h"

namespace fs = std::filesystem;

namespace engine {

namespace {
// The last three are flags, not events: watch only folders, do not follow a link, and report
// nothing more for entries already unlinked.
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR |
                                   IN_DONT_FOLLOW | IN_EXCL_UNLINK;
}

Result<std::unique_ptr<FolderWatch>> FolderWatch::Open(const fs::path& root) {
  using R = Result<std::unique_ptr<FolderWatch>>;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return R::Fail("no folder at " + root.string());
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return R::Fail(std::string("inotify: ") + std::strerror(errno));
  std::unique_ptr<FolderWatch> w(new FolderWatch(fd, root));
  w->AddTree(root, 0);
  if (w->folders_.empty()) return R::Fail("cannot watch " + root.string());
  return w;
}

FolderWatch::FolderWatch(int fd, fs::path root) : fd_(fd), root_(std::move(root)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) close(fd_);
}

void FolderWatch::AddFolder(const fs::path& dir, int depth) {
  if (folders_.size() >= kMaxFolders) {
    if (!warnedFull_)
      Log::Warning("FolderWatch: more than " + std::to_string(kMaxFolders) + " folders under " +
                   root_.string() + "; the rest are not watched");
    warnedFull_ = true;
    return;
  }
  int wd = inotify_add_watch(fd_, dir.c_str(), kFolderEvents);
  // The same folder reached twice (through a bind mount, say) gives the same descriptor.
  if (wd >= 0) folders_[wd] = Folder{dir, depth};
}

void FolderWatch::AddTree(const fs::path& dir, int depth) {
  if (depth > kMaxDepth) return;
  // Watched before it is listed, so a subfolder made during the walk shows up in the listing, as
  // an event, or both.
  AddFolder(dir, depth);
  std::error_code ec;
  // Links are never followed: a loop through one is no walk at all.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code probe;
    if (it->is_symlink(probe) || !it->is_directory(probe)) continue;
    AddTree(it->path(), depth + 1);
  }
}

void FolderWatch::Drain(double now) {
  alignas(inotify_event) char buf[16384];
  // Bounded: every read takes a buffer's worth, and the kernel's queue is finite.
  for (int reads = 0; reads < 4096; ++reads) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      // Records vary in length: a fixed header, then len bytes of padded name.
      at += ssize_t(sizeof(inotify_event)) + e->len;
      lastEvent_ = now;
      // Tested before the lookup because an overflow event carries no watch descriptor. The root
      // stands for the whole tree.
      if (e->mask & IN_Q_OVERFLOW) {
        overflowed_ = true;
        changed_.insert(root_);
        continue;
      }
      auto folder = folders_.find(e->wd);
      if (folder == folders_.end()) continue;
      if (e->mask & IN_IGNORED) {  // the folder went (deleted or unmounted)
        folders_.erase(folder);
        continue;
      }
      // Copied, since AddTree below may write to folders_.
      const fs::path dir = folder->second.path;
      const int depth = folder->second.depth;
      if (e->mask & IN_DELETE_SELF) {
        changed_.insert(dir);
        continue;
      }
      // No name means the event is about the watched folder itself.
      fs::path path = e->len ? dir / e->name : dir;
      if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && (e->mask & IN_ISDIR)) {
        // A folder made or moved in: watched from now on, its files already there count.
        AddTree(path, depth + 1);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
          if (it.depth() > kMaxDepth) break;
          changed_.insert(it->path());
        }
      }
      if (e->mask & IN_MODIFY) open_.insert(path);
      // A file that is closed, deleted or moved away no longer holds back settling.
      if (e->mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM)) open_.erase(path);
      changed_.insert(std::move(path));
    }
  }
}

double FolderWatch::SettlesAt(double quiet, double stuckOpen) const {
  if (changed_.empty()) return std::numeric_limits<double>::infinity();
  // With the last event at 10, quiet 0.5 and stuckOpen 3, changes settle at 10.5, or at 13 while a
  // written file is still open.
  return lastEvent_ + (open_.empty() ? quiet : std::max(quiet, stuckOpen));
}

std::vector<fs::path> FolderWatch::TakeSettled(double now, double quiet, double stuckOpen) {
  // The same sum SettlesAt gives, so a caller woken at that time finds the changes settled.
  if (now < SettlesAt(quiet, stuckOpen)) return {};
  std::vector<fs::path> out(changed_.begin(), changed_.end());
  changed_.clear();
  // A file still open after stuckOpen is forgotten here; its next write enters it again.
  open_.clear();
  overflowed_ = false;
  return out;
}

}  // namespace engine
