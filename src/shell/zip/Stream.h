// A readable, seekable byte source that archives are read from: bytes held in memory (shared
// with whoever downloaded them, never copied) or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/runtime/Result.h"

namespace LuaFramework {

class Stream {
 public:
  virtual ~Stream() = default;

  // Total length in bytes.
  virtual int64_t Length() const = 0;
  // Offset of the next byte Read returns.
  virtual int64_t Position() const = 0;
  // Moves to an absolute offset in [0, Length]. False (position unchanged) otherwise.
  virtual bool Seek(int64_t offset) = 0;
  // Reads up to size bytes; the count read, 0 at the end, -1 on a read error (see Error).
  virtual int64_t Read(void* buffer, size_t size) = 0;
  // The text of the last read error.
  virtual std::string Error() const { return {}; }
};

// Bytes in memory. The stream keeps its owner alive, so a worker may go on reading after the
// caller has let go of the buffer.
class MemoryStream : public Stream {
 public:
  explicit MemoryStream(std::shared_ptr<const std::vector<uint8_t>> bytes);
  explicit MemoryStream(std::shared_ptr<const std::string> bytes);
  // Borrows the bytes: the caller keeps them alive while the stream is used.
  explicit MemoryStream(std::span<const uint8_t> bytes);

  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return static_cast<int64_t>(pos_); }
  bool Seek(int64_t offset) override;
  int64_t Read(void* buffer, size_t size) override;

  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// A file opened for reading. Small reads are served from a read-ahead block, so an archive
// reader asking for headers a few bytes at a time costs no system call each.
class FileStream : public Stream {
 public:
  // Fails with "cannot open " + path + ": " + reason when the file cannot be opened.
  static engine::Result<std::unique_ptr<FileStream>> Open(const std::string& path);
  struct Opened;  // only Open makes one
  FileStream(const Opened&, int fd, int64_t length, std::string path)
      : fd_(fd), length_(length), path_(std::move(path)) {}
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int64_t Length() const override { return length_; }
  int64_t Position() const override { return pos_; }
  bool Seek(int64_t offset) override;
  int64_t Read(void* buffer, size_t size) override;
  std::string Error() const override { return error_; }

 private:
  bool ReadAt(int64_t offset, char* buffer, size_t size, size_t* got);

  static constexpr size_t kBlock = 256 * 1024;
  int fd_;
  int64_t length_;
  int64_t pos_ = 0;
  std::string path_;
  std::string error_;
  std::vector<char> block_;
  int64_t blockStart_ = 0;  // file offset of block_[0]
  size_t blockSize_ = 0;    // valid bytes in block_
};

}  // namespace LuaFramework
