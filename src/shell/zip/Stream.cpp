/*
 * Serves bytes to archive readers from memory or from a file behind one seek-and-read interface.
 * The memory side copies out of a span and holds its shared owner, if given one. The file side
 * fixes its length when opened; Read then copies from a cached block and calls ReadAt when the
 * block lacks the wanted offset. Each stream has one unlocked position, so concurrent readers need
 * their own.
 */
#include "shell/zip/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace LuaFramework {

// A null pointer gives an empty stream: length 0, and Read returns 0.
MemoryStream::MemoryStream(std::shared_ptr<const std::vector<uint8_t>> bytes)
    : owner_(bytes),
      bytes_(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>()) {}

MemoryStream::MemoryStream(std::shared_ptr<const std::string> bytes) : owner_(bytes) {
  if (bytes)
    bytes_ =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

MemoryStream::MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

bool MemoryStream::Seek(int64_t offset) {
  // The end itself is allowed, which keeps pos_ within the span, so the subtraction in Read cannot
  // wrap.
  if (offset < 0 || offset > Length()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

int64_t MemoryStream::Read(void* buffer, size_t size) {
  size_t n = std::min(size, bytes_.size() - pos_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

struct FileStream::Opened {};

engine::Result<std::unique_ptr<FileStream>> FileStream::Open(const std::string& path) {
  auto fail = [](const std::string& why) {
    return engine::Result<std::unique_ptr<FileStream>>::Fail(why);
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved first because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return fail("cannot open " + path + ": " +
                (S_ISDIR(st.st_mode) ? "Is a directory" : std::strerror(e)));
  }
  return std::make_unique<FileStream>(Opened{}, fd, st.st_size, path);
}

FileStream::~FileStream() { ::close(fd_); }

bool FileStream::Seek(int64_t offset) {
  if (offset < 0 || offset > length_) return false;
  // The cached block stays valid, as it is tagged with its own file offset.
  pos_ = offset;
  return true;
}

// Loops over short reads, so on success *got falls below size only at the end of the file.
bool FileStream::ReadAt(int64_t offset, char* buffer, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = ::pread(fd_, buffer + *got, size - *got, offset + static_cast<int64_t>(*got));
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = "cannot read " + path_ + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;  // the file shrank under us: report what was there
    *got += static_cast<size_t>(n);
  }
  return true;
}

int64_t FileStream::Read(void* buffer, size_t size) {
  size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), length_ - pos_));
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < want) {
    int64_t at = pos_ + static_cast<int64_t>(done);
    // With a block covering 0 to 262144, a 100-byte read at 262100 copies 44 bytes here, then
    // refills at 262144 for the other 56.
    if (at >= blockStart_ && at < blockStart_ + static_cast<int64_t>(blockSize_)) {
      size_t from = static_cast<size_t>(at - blockStart_);
      size_t n = std::min(want - done, blockSize_ - from);
      std::memcpy(out + done, block_.data() + from, n);
      done += n;
      continue;
    }
    size_t got;
    if (want - done >= kBlock) {  // large reads go straight to the caller
      if (!ReadAt(at, out + done, want - done, &got)) return -1;
      done += got;
      break;
    }
    block_.resize(kBlock);
    if (!ReadAt(at, block_.data(), kBlock, &got)) return -1;
    blockStart_ = at;
    blockSize_ = got;
    // Without this, a file cut short would keep the loop refilling forever.
    if (got == 0) break;
  }
  pos_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
}

}  // namespace LuaFramework
