#include "shell/zip/ZipUtility.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"

namespace fs = std::filesystem;

namespace LuaFramework {
namespace {

// Entry data goes to disk through this buffer: large enough that a 150 MB package costs a few
// thousand write calls, small enough to stay in cache.
constexpr size_t kCopyBufferSize = 64 * 1024;

const char* const kUnzipPrefix = "[ZipUtility.UnzipFile]: ";

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// ---- libzip reads the archive through the caller's stream.

struct StreamSource {
  Stream* stream;
  zip_error_t error;
  uint64_t reads = 0;   // read calls so far
  int64_t readEnd = 0;  // where the latest one ended
};

zip_int64_t StreamSourceCallback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<StreamSource*>(user);
  Stream& s = *src->stream;
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      if (!s.Seek(0)) {
        zip_error_set(&src->error, ZIP_ER_SEEK, EINVAL);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      int64_t n = s.Read(data, static_cast<size_t>(len));
      if (n < 0) {
        zip_error_set(&src->error, ZIP_ER_READ, EIO);
        return -1;
      }
      ++src->reads;
      src->readEnd = s.Position();
      return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) {
        zip_error_set(&src->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = static_cast<zip_uint64_t>(s.Length());
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&src->error, data, len);
    case ZIP_SOURCE_SEEK: {
      zip_int64_t to = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(s.Position()),
                                                      static_cast<zip_uint64_t>(s.Length()), data,
                                                      len, &src->error);
      if (to < 0) return -1;
      if (!s.Seek(to)) {
        zip_error_set(&src->error, ZIP_ER_SEEK, EINVAL);
        return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_TELL: return s.Position();
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;  // zero bytes are not an archive: an empty download must not pass as one
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                            ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default: zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
  void operator()(zip_file_t* zf) const { zip_fclose(zf); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

// The reason a libzip call on the archive failed. When the stream itself failed to read, libzip
// only sees missing bytes; the stream knows why.
std::string ArchiveError(zip_error_t* error, const Stream& stream) {
  if (!stream.Error().empty()) return stream.Error();
  return zip_error_strerror(error);
}

// ---- entry names

// The path under the output folder an entry is written to, or the reason it would land
// outside it. One leading "/" is the archive's convention for a top-level entry; anything
// else absolute, any ".." step and any drive letter is refused, backslashes counting as "/".
engine::Result<std::string> RelativePathOf(std::string_view name) {
  std::string rel(name);
  if (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  auto refuse = [&](const char* reason) {
    return engine::Result<std::string>::Fail(std::string(reason) + ": " + std::string(name));
  };
  if (!rel.empty() && rel.front() == '/') return refuse("absolute entry name");
  if (rel.size() >= 2 && rel[1] == ':' && std::isalpha(static_cast<unsigned char>(rel[0])))
    return refuse("entry name with a drive letter");
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0) return refuse("entry name leaving the folder");
    start = end + 1;
  }
  return rel;
}

std::string JoinPath(const std::string& folder, const std::string& rel) {
  if (folder.empty() || folder.back() == '/') return folder + rel;
  return folder + "/" + rel;
}

bool IsSymbolicLink(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// ---- where each entry's data lies. libzip does not say, so the central directory is read
// again here; it must list what libzip lists, or the archive is refused.

bool ReadExactly(Stream& s, int64_t offset, void* out, size_t size) {
  if (offset < 0 || offset > s.Length() || !s.Seek(offset)) return false;
  auto* p = static_cast<uint8_t*>(out);
  while (size > 0) {
    int64_t n = s.Read(p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t{U16(p + 2)} << 16); }
uint64_t U64(const uint8_t* p) { return U32(p) | (uint64_t{U32(p + 4)} << 32); }

struct DirectoryRecord {
  std::string name;
  uint64_t compressedSize = 0;
  uint64_t headerOffset = 0;
};

// The archive's last bytes, read once: the directory of most archives lies within them.
struct Tail {
  std::vector<uint8_t> bytes;
  int64_t start = 0;  // offset of bytes[0]
};

// size bytes at offset, from the tail when it holds them.
bool ReadRange(Stream& s, const Tail& tail, uint64_t offset, void* out, size_t size) {
  const auto length = static_cast<uint64_t>(s.Length());
  if (offset > length || size > length - offset) return false;
  if (size == 0) return true;  // an empty tail has no bytes to point into
  if (offset >= static_cast<uint64_t>(tail.start)) {
    std::memcpy(out, tail.bytes.data() + (offset - static_cast<uint64_t>(tail.start)), size);
    return true;
  }
  return ReadExactly(s, static_cast<int64_t>(offset), out, size);
}

// The records of the directory an end record at eocd (an index into the tail) points to;
// nothing when they cannot be read.
std::optional<std::vector<DirectoryRecord>> ReadDirectoryAt(Stream& s, const Tail& tail,
                                                            size_t eocd) {
  const uint8_t* e = tail.bytes.data() + eocd;
  uint64_t count = U16(e + 10), size = U32(e + 12), offset = U32(e + 16);
  const int64_t eocdAt = tail.start + static_cast<int64_t>(eocd);
  uint8_t locator[20];
  if (eocdAt >= 20 && ReadRange(s, tail, static_cast<uint64_t>(eocdAt - 20), locator, 20) &&
      std::memcmp(locator, "PK\x06\x07", 4) == 0) {
    uint8_t record[56];
    if (!ReadRange(s, tail, U64(locator + 8), record, sizeof record) ||
        std::memcmp(record, "PK\x06\x06", 4) != 0)
      return std::nullopt;
    count = U64(record + 32);
    size = U64(record + 40);
    offset = U64(record + 48);
  }
  const auto length = static_cast<uint64_t>(s.Length());
  if (offset > length || size > length - offset || count > size / 46) return std::nullopt;
  std::vector<uint8_t> cd(static_cast<size_t>(size));
  if (!ReadRange(s, tail, offset, cd.data(), cd.size())) return std::nullopt;
  std::vector<DirectoryRecord> out;
  out.reserve(static_cast<size_t>(count));
  size_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (cd.size() - pos < 46 || std::memcmp(cd.data() + pos, "PK\x01\x02", 4) != 0)
      return std::nullopt;
    const uint8_t* r = cd.data() + pos;
    size_t nameLen = U16(r + 28), extraLen = U16(r + 30), commentLen = U16(r + 32);
    if (cd.size() - pos - 46 < nameLen + extraLen + commentLen) return std::nullopt;
    DirectoryRecord rec;
    rec.name.assign(reinterpret_cast<const char*>(r + 46), nameLen);
    uint64_t uncompressed = U32(r + 24);
    rec.compressedSize = U32(r + 20);
    rec.headerOffset = U32(r + 42);
    // Fields too large for their place are in the zip64 extra field, in this order.
    const uint8_t* x = r + 46 + nameLen;
    for (size_t xp = 0; xp + 4 <= extraLen;) {
      uint16_t tag = U16(x + xp), len = U16(x + xp + 2);
      if (xp + 4 + len > extraLen) break;
      if (tag == 0x0001) {
        const uint8_t* f = x + xp + 4;
        size_t left = len;
        for (uint64_t* field : {&uncompressed, &rec.compressedSize, &rec.headerOffset}) {
          if (*field != 0xFFFFFFFFu) continue;
          if (left < 8) return std::nullopt;
          *field = U64(f);
          f += 8;
          left -= 8;
        }
        break;
      }
      xp += 4 + len;
    }
    out.push_back(std::move(rec));
    pos += 46 + nameLen + extraLen + commentLen;
  }
  return out;
}

// The directory with `expected` records: the end record nearest the end that leads to one.
engine::Result<std::vector<DirectoryRecord>> ReadDirectory(Stream& s, uint64_t expected) {
  using R = engine::Result<std::vector<DirectoryRecord>>;
  const int64_t length = s.Length();
  Tail tail;
  tail.start = std::max<int64_t>(0, length - (22 + 0xFFFF));
  tail.bytes.resize(static_cast<size_t>(length - tail.start));
  if (tail.bytes.size() < 22 || !ReadExactly(s, tail.start, tail.bytes.data(), tail.bytes.size()))
    return R::Fail("Not a zip archive");
  for (size_t at = tail.bytes.size() - 22;; --at) {
    if (std::memcmp(tail.bytes.data() + at, "PK\x05\x06", 4) == 0)
      if (auto records = ReadDirectoryAt(s, tail, at); records && records->size() == expected)
        return std::move(*records);
    if (at == 0) break;
  }
  return R::Fail("Zip archive inconsistent: its directory cannot be read again");
}

// What the entries taken need, checked before anything is written.
struct Plan {
  std::vector<bool> take;                // by index: written (files and folders) or passed over
  std::vector<DirectoryRecord> records;  // by index, when a file is taken
  std::map<uint64_t, uint64_t> spans;    // the archive bytes of each file written: start, end
};

// Refuses an entry whose bytes in the archive (its header and data) overlap those of a file
// already written: names sharing one stream would write its bytes again and again. Read when
// the entry comes, as libzip reads the header then; the stream is left where it was.
std::string ClaimSpan(Stream& stream, const DirectoryRecord& rec, Plan* plan) {
  const int64_t position = stream.Position();
  uint8_t local[30];
  bool read = ReadExactly(stream, static_cast<int64_t>(rec.headerOffset), local, sizeof local);
  if (!stream.Seek(position)) return "cannot seek in the archive";
  if (!read || std::memcmp(local, "PK\x03\x04", 4) != 0)
    return "Zip archive inconsistent: no entry header for " + rec.name;
  const uint64_t start = rec.headerOffset;
  const uint64_t end = start + 30 + U16(local + 26) + U16(local + 28) + rec.compressedSize;
  auto next = plan->spans.lower_bound(start);
  bool overlaps = next != plan->spans.end() && next->first < end;
  if (next != plan->spans.begin() && std::prev(next)->second > start) overlaps = true;
  if (overlaps) return "entries share data in the archive: " + rec.name;
  plan->spans.emplace(start, end);
  return {};
}

int64_t RoundUp(int64_t n, int64_t block) {
  return block <= 1 ? n : (n + block - 1) / block * block;
}

// Asks the callback about every entry once and checks that the files taken fit: in the
// limits, on the disk, each with a believable ratio, and none sharing bytes of the archive
// with another. Empty reason when they do.
std::string PlanExtraction(zip_t* za, Stream& stream, const std::string& outputPath,
                           ZipUtility::UnzipCallback* cb, const UnzipLimits& limits, Plan* plan) {
  const auto count =
      static_cast<zip_uint64_t>(std::max<zip_int64_t>(0, zip_get_num_entries(za, 0)));
  struct statvfs fsInfo {};
  if (::statvfs(outputPath.c_str(), &fsInfo) != 0) return ErrnoText("cannot inspect", outputPath);
  const auto block = static_cast<int64_t>(fsInfo.f_frsize);
  plan->take.assign(count, false);
  std::vector<zip_uint64_t> files;
  int64_t announced = 0;  // bytes the files taken hold
  int64_t growth = 0;     // what they add to the disk beyond the files they replace
  int64_t overlap = 0;    // the largest replaced file, which lives on beside its replacement
  for (zip_uint64_t index = 0; index < count; ++index) {
    zip_stat_t st;
    if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return ArchiveError(zip_get_error(za), stream);
    ZipEntry entry;
    entry.name = st.name;
    if (entry.name.empty() || IsSymbolicLink(za, index)) continue;
    entry.isDirectory = entry.name.back() == '/' || entry.name.back() == '\\';
    entry.isFile = !entry.isDirectory;
    if (st.valid & ZIP_STAT_SIZE) entry.size = static_cast<int64_t>(st.size);
    if (st.valid & ZIP_STAT_COMP_SIZE) entry.compressedSize = static_cast<int64_t>(st.comp_size);
    if (st.valid & ZIP_STAT_MTIME) entry.dateTime = st.mtime;
    if (cb && !cb->OnPreUnzip(entry)) continue;
    plan->take[index] = true;
    if (entry.isDirectory) continue;
    if (entry.size < 0 || entry.compressedSize < 0)
      return "entry with an impossible size: " + entry.name;
    if (entry.size > ZipUtility::kRatioCheckedFrom &&
        (entry.size - 1) / ZipUtility::kMaxRatio >= entry.compressedSize)
      return "entry expands more than " + std::to_string(ZipUtility::kMaxRatio) +
             " times: " + entry.name + " (" + std::to_string(entry.compressedSize) + " bytes to " +
             std::to_string(entry.size) + ")";
    if (entry.size > limits.maxTotalBytes - announced)
      return "the archive announces more than maxExtractBytes (" +
             std::to_string(limits.maxTotalBytes) + " bytes)";
    announced += entry.size;
    int64_t old = 0;
    if (engine::Result<std::string> rel = RelativePathOf(entry.name); rel) {
      struct stat existing {};
      if (::stat(JoinPath(outputPath, *rel).c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        old = RoundUp(existing.st_size, block);
    }
    const int64_t need = RoundUp(entry.size, block);
    growth += std::max<int64_t>(0, need - old);
    overlap = std::max(overlap, std::min(need, old));
    files.push_back(index);
  }
  if (!files.empty()) {
    const int64_t position = stream.Position();
    engine::Result<std::vector<DirectoryRecord>> records = ReadDirectory(stream, count);
    if (!stream.Seek(position)) return "cannot seek in the archive";
    if (!records) return records.error();
    for (zip_uint64_t index : files) {
      const DirectoryRecord& rec = (*records)[index];
      zip_stat_t st;
      if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0 || rec.name != st.name ||
          ((st.valid & ZIP_STAT_COMP_SIZE) && rec.compressedSize != st.comp_size))
        return "Zip archive inconsistent: its directory reads two ways";
    }
    // Before anything is written, from the directory alone: a header holds at least the name
    // the directory gives, so these spans lie within the true ones (ClaimSpan sees the rest).
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (zip_uint64_t index : files) {
      const DirectoryRecord& rec = (*records)[index];
      spans.emplace_back(rec.headerOffset,
                         rec.headerOffset + 30 + rec.name.size() + rec.compressedSize);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
      if (spans[i].first < spans[i - 1].second)
        return "entries share data in the archive: at offset " + std::to_string(spans[i].first);
    plan->records = std::move(*records);
  }
  const auto free = static_cast<int64_t>(
      std::min<uint64_t>(uint64_t{fsInfo.f_bavail} * fsInfo.f_frsize, INT64_MAX));
  if (growth + overlap > free)
    return "the archive needs " + std::to_string(growth + overlap) + " bytes, more than the " +
           std::to_string(free) + " free in " + outputPath;
  return {};
}

// ---- writing one file: to a temporary name beside it (engine::TemporaryPathIn: short
// whatever the final name's length, and carrying the pid so a later run can tell what a killed
// extraction left), synced and renamed over it once complete.

std::string TemporaryNameFor(const std::string& path) {
  return engine::TemporaryPathIn(fs::path(path).parent_path(), "unzip").string();
}

// Removes what killed extractions left in the folder tree, so an interrupted extraction
// that is run again leaves exactly the archive's files.
void RemoveStaleTemporaries(const std::string& folder) {
  for (const fs::path& p : engine::RemoveStaleTemporaries(folder, true))
    engine::Log::Warning("[ZipUtility.UnzipFile]: removed a file an interrupted extraction left: " +
                         p.string());
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// WinZip AES entries of the second kind store a CRC of 0 (their HMAC vouches for the data), yet
// libzip 1.7 checks the CRC after decompressing them. Those are read decrypted but still
// compressed, and decompressed here.
bool StoresNoCrc(const zip_stat_t& st) {
  constexpr auto kNeeded = ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if ((st.valid & kNeeded) != kNeeded || st.crc != 0) return false;
  if (st.encryption_method != ZIP_EM_AES_128 && st.encryption_method != ZIP_EM_AES_192 &&
      st.encryption_method != ZIP_EM_AES_256)
    return false;
  return st.comp_method != ZIP_CM_STORE;  // nothing to decompress: libzip copes
}

// An entry's data: straight from libzip, or (see StoresNoCrc) decompressed from what libzip
// gives, deflate or bzip2.
class EntryReader {
 public:
  EntryReader(zip_file_t* zf, int method, int64_t size) : zf_(zf), method_(method), size_(size) {
    if (method_ == ZIP_CM_DEFLATE) {
      inflating_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
    } else if (method_ == ZIP_CM_BZIP2) {
      bunzipping_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK;
    }
    if (method_ != kDirect) in_.resize(kCopyBufferSize);
  }
  ~EntryReader() {
    if (inflating_) inflateEnd(&z_);
    if (bunzipping_) BZ2_bzDecompressEnd(&b_);
  }
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  static constexpr int kDirect = -1;

  // Up to size bytes; 0 at the end of the data; -1 with the reason in *error.
  int64_t Read(uint8_t* out, size_t size, std::string* error) {
    if (method_ == kDirect) {
      zip_int64_t n = zip_fread(zf_, out, size);
      if (n < 0) *error = zip_file_strerror(zf_);
      return n;
    }
    if (!inflating_ && !bunzipping_) {
      *error = "Compression method not supported";
      return -1;
    }
    size_t produced = 0;
    while (!ended_ && produced == 0) {
      if (inPos_ == inLen_ && !inputEnded_) {
        zip_int64_t n = zip_fread(zf_, in_.data(), in_.size());
        if (n < 0) {
          *error = zip_file_strerror(zf_);
          return -1;
        }
        inputEnded_ = n == 0;
        inPos_ = 0;
        inLen_ = static_cast<size_t>(n);
      }
      size_t inBefore = inLen_ - inPos_;
      size_t outRoom = size - produced;
      size_t inLeft, outLeft;
      bool streamEnd, failed;
      if (inflating_) {
        z_.next_in = in_.data() + inPos_;
        z_.avail_in = static_cast<uInt>(inBefore);
        z_.next_out = out + produced;
        z_.avail_out = static_cast<uInt>(outRoom);
        int ret = inflate(&z_, Z_NO_FLUSH);
        inLeft = z_.avail_in;
        outLeft = z_.avail_out;
        streamEnd = ret == Z_STREAM_END;
        failed = ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR;
        if (failed) *error = std::string("Zlib error: ") + (z_.msg ? z_.msg : "damaged data");
      } else {
        b_.next_in = reinterpret_cast<char*>(in_.data() + inPos_);
        b_.avail_in = static_cast<unsigned>(inBefore);
        b_.next_out = reinterpret_cast<char*>(out + produced);
        b_.avail_out = static_cast<unsigned>(outRoom);
        int ret = BZ2_bzDecompress(&b_);
        inLeft = b_.avail_in;
        outLeft = b_.avail_out;
        streamEnd = ret == BZ_STREAM_END;
        failed = ret != BZ_OK && ret != BZ_STREAM_END;
        if (failed) *error = "bzip2 error: damaged data";
      }
      if (failed) return -1;
      inPos_ += inBefore - inLeft;
      produced += outRoom - outLeft;
      if (streamEnd) {
        ended_ = true;
      } else if (inputEnded_ && inPos_ == inLen_ && outLeft == outRoom) {
        *error = "Premature end of file";
        return -1;
      }
    }
    total_ += static_cast<int64_t>(produced);
    if (ended_ && produced == 0) {
      // Reading on to the end of the entry is what makes libzip check its HMAC.
      for (;;) {
        zip_int64_t n = zip_fread(zf_, in_.data(), in_.size());
        if (n < 0) {
          *error = zip_file_strerror(zf_);
          return -1;
        }
        if (n == 0) break;
      }
      if (total_ != size_) {
        *error = "Zip archive inconsistent";
        return -1;
      }
    }
    return static_cast<int64_t>(produced);
  }

 private:
  zip_file_t* zf_;
  int method_;
  int64_t size_;
  int64_t total_ = 0;
  z_stream z_{};
  bz_stream b_{};
  bool inflating_ = false, bunzipping_ = false;
  std::vector<uint8_t> in_;
  size_t inPos_ = 0, inLen_ = 0;
  bool inputEnded_ = false, ended_ = false;
};

// Copies an entry's data to path. Empty on success, else the reason.
std::string ExtractEntry(EntryReader& reader, const std::string& path, int64_t announced,
                         std::vector<uint8_t>& buffer) {
  std::string temp;
  int fd = -1;
  // A name can be taken by a file an earlier process with the same id left (ids come back
  // after a restart): the next number is tried then.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = TemporaryNameFor(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return ErrnoText("cannot create", path);
  std::string failure;
  int64_t produced = 0;
  for (;;) {
    int64_t n = reader.Read(buffer.data(), buffer.size(), &failure);
    if (n <= 0) break;
    // The sizes were checked against the disk and the limits: no byte beyond them is written.
    if (n > announced - produced) {
      failure =
          "entry holds more than the " + std::to_string(announced) + " bytes it announces: " + path;
      break;
    }
    produced += n;
    if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
      failure = ErrnoText("cannot write", path);
      break;
    }
  }
  // The disk starts on the bytes now, while the next entry is decompressed; the extraction
  // waits for all of them once, at its end (a wait per file would cost a journal commit each).
  if (failure.empty()) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd) != 0 && failure.empty()) failure = ErrnoText("cannot write", path);
  if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
    failure = ErrnoText("cannot create", path);
  if (!failure.empty()) ::unlink(temp.c_str());
  return failure;
}

bool Fail(ZipUtility::UnzipCallback* cb, const std::string& why) {
  engine::Log::Error(kUnzipPrefix + why);
  if (cb) cb->OnFinished(false);
  return false;
}

}  // namespace

// ---- extraction

bool ZipUtility::UnzipFile(Stream* stream, const std::string& outputPath,
                           const std::string& password, UnzipCallback* unzipCallback,
                           const UnzipLimits& limits) {
  UnzipCallback* cb = unzipCallback;
  if (!stream || outputPath.empty()) {
    if (cb) cb->OnFinished(false);
    return false;
  }
  std::error_code ec;
  fs::create_directories(outputPath, ec);
  if (ec) return Fail(cb, "cannot create " + outputPath + ": " + ec.message());
  RemoveStaleTemporaries(outputPath);

  StreamSource source{stream, {}};
  zip_error_init(&source.error);
  zip_error_t openError;
  zip_error_init(&openError);
  struct ErrorsFini {
    zip_error_t* a;
    zip_error_t* b;
    ~ErrorsFini() {
      zip_error_fini(a);
      zip_error_fini(b);
    }
  } finiErrors{&source.error, &openError};

  zip_source_t* src = zip_source_function_create(StreamSourceCallback, &source, &openError);
  if (!src) return Fail(cb, zip_error_strerror(&openError));
  ArchivePtr za(zip_open_from_source(src, ZIP_RDONLY, &openError));
  if (!za) {
    zip_source_free(src);
    return Fail(cb, ArchiveError(&openError, *stream));
  }
  if (!password.empty() && zip_set_default_password(za.get(), password.c_str()) != 0)
    return Fail(cb, zip_strerror(za.get()));

  Plan plan;
  if (std::string refused = PlanExtraction(za.get(), *stream, outputPath, cb, limits, &plan);
      !refused.empty())
    return Fail(cb, stream->Error().empty() ? refused : stream->Error());

  std::vector<uint8_t> buffer(kCopyBufferSize);
  int64_t position = 0;
  std::string madeFolder;
  // Every folder a file was renamed into; synced once each at the end, so whoever is told
  // of the success (and records it) finds the names on the disk.
  std::set<std::string> written;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    // Names are taken as stored, which every tool writing these archives stores as UTF-8.
    if (zip_stat_index(za.get(), index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return Fail(cb, ArchiveError(zip_get_error(za.get()), *stream));
    ZipEntry entry;
    entry.name = st.name;
    if (entry.name.empty()) continue;
    entry.isDirectory = entry.name.back() == '/' || entry.name.back() == '\\';
    entry.isFile = !entry.isDirectory;
    if (st.valid & ZIP_STAT_SIZE) entry.size = static_cast<int64_t>(st.size);
    if (st.valid & ZIP_STAT_COMP_SIZE) entry.compressedSize = static_cast<int64_t>(st.comp_size);
    if (st.valid & ZIP_STAT_MTIME) entry.dateTime = st.mtime;

    // A link could point anywhere; later entries written "through" it would follow.
    if (IsSymbolicLink(za.get(), index)) {
      engine::Log::Warning(std::string(kUnzipPrefix) +
                           "symbolic link not extracted: " + entry.name);
      continue;
    }
    if (!plan.take[index]) continue;

    engine::Result<std::string> rel = RelativePathOf(entry.name);
    if (!rel) return Fail(cb, rel.error());
    std::string path = JoinPath(outputPath, *rel);

    if (entry.isDirectory) {
      fs::create_directories(path, ec);
      if (ec) return Fail(cb, "cannot create " + path + ": " + ec.message());
      continue;
    }
    // Tools that write archives from a file list give no folder entries; the folders a file
    // needs are made here.
    std::string folder = fs::path(path).parent_path().string();
    if (folder != madeFolder) {  // archives list a folder's files together
      fs::create_directories(folder, ec);
      if (ec) return Fail(cb, "cannot create " + path + ": " + ec.message());
      madeFolder = folder;
    }
    // libzip 1.7 leaks when asked to open an entry it cannot decode: refuse those first.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE &&
        !zip_encryption_method_supported(st.encryption_method, 0))
      return Fail(cb, "Encryption method not supported");
    if ((st.valid & ZIP_STAT_COMP_METHOD) &&
        !zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0))
      return Fail(cb, "Compression method not supported");
    if (std::string refused = ClaimSpan(*stream, plan.records[index], &plan); !refused.empty())
      return Fail(cb, stream->Error().empty() ? refused : stream->Error());
    bool raw = StoresNoCrc(st);
    uint64_t readsBefore = source.reads;
    EntryPtr zf(zip_fopen_index(za.get(), index, raw ? ZIP_FL_COMPRESSED : 0));
    if (!zf) return Fail(cb, ArchiveError(zip_get_error(za.get()), *stream));
    EntryReader reader(zf.get(), raw ? st.comp_method : EntryReader::kDirect, entry.size);
    std::string failure = ExtractEntry(reader, path, entry.size, buffer);
    if (!failure.empty()) return Fail(cb, stream->Error().empty() ? failure : stream->Error());
    written.insert(fs::path(folder).lexically_normal().string());
    zf.reset();
    // How far the reader has got: the end of this entry's data, or where the previous one
    // left it when this one needed no reading (an empty file).
    if (source.reads != readsBefore) position = std::max(position, source.readEnd);
    if (cb) cb->OnPostUnzip(entry, position);
  }
  za.reset();
  // The folders made on the way hold entries of their own: each parent up to the output folder.
  fs::path top = fs::path(outputPath).lexically_normal();
  if (!top.has_filename()) top = top.parent_path();
  for (std::set<std::string> made = written; const std::string& folder : made)
    for (fs::path p = fs::path(folder).lexically_normal(); p != top && p.has_relative_path();) {
      p = p.parent_path();
      if (!written.insert(p.string()).second) break;
    }
  // Everything written, then every folder entry, is on the disk before the success is told
  // (and recorded by whoever is told): the files in one wait, the folders once each.
  // One wait for the whole file system: a wait per file costs a cache flush each, which
  // makes the extraction many times slower.
  if (!written.empty())
    if (engine::Result<void> synced = engine::SyncFileSystem(outputPath); !synced)
      return Fail(cb, synced.error());
  for (const std::string& folder : written)
    if (engine::Result<void> synced = engine::SyncFolder(folder); !synced)
      return Fail(cb, synced.error());
  if (cb) cb->OnFinished(true);
  return true;
}

bool ZipUtility::UnzipFile(std::span<const uint8_t> bytes, const std::string& outputPath,
                           const std::string& password, UnzipCallback* unzipCallback,
                           const UnzipLimits& limits) {
  if (!bytes.data() || outputPath.empty()) {
    if (unzipCallback) unzipCallback->OnFinished(false);
    return false;
  }
  MemoryStream stream(bytes);
  return UnzipFile(&stream, outputPath, password, unzipCallback, limits);
}

bool ZipUtility::UnzipFile(const std::string& filePathName, const std::string& outputPath,
                           const std::string& password, UnzipCallback* unzipCallback,
                           const UnzipLimits& limits) {
  if (filePathName.empty() || outputPath.empty()) {
    if (unzipCallback) unzipCallback->OnFinished(false);
    return false;
  }
  engine::Result<std::unique_ptr<FileStream>> stream = FileStream::Open(filePathName);
  if (!stream) return Fail(unzipCallback, stream.error());
  return UnzipFile(stream->get(), outputPath, password, unzipCallback, limits);
}

// ---- creation

namespace {

class ArchiveWriter {
 public:
  ArchiveWriter(zip_t* za, const std::string& password, ZipUtility::ZipCallback* cb)
      : za_(za), password_(password), cb_(cb), now_(std::time(nullptr)) {}

  bool ZipFile(const fs::path& file, const std::string& parentRelPath) {
    ZipEntry entry;
    entry.name = JoinName(parentRelPath, file.filename().string());
    entry.dateTime = now_;
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    entry.size = ec ? 0 : static_cast<int64_t>(size);
    if (cb_ && !cb_->OnPreZip(entry)) return true;
    // The data is read when the archive is written out; a file that cannot even be opened
    // is reported now, against its own name.
    if (auto opened = FileStream::Open(file.string()); !opened) return FileError(opened.error());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_file_create(file.c_str(), 0, -1, &error);
    if (!src) {
      std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      return FileError(text);
    }
    zip_error_fini(&error);
    zip_int64_t index = zip_file_add(za_, entry.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      return FileError(zip_strerror(za_));
    }
    auto idx = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za_, idx, ZIP_CM_DEFLATE, ZipUtility::ZIP_LEVEL) != 0 ||
        zip_file_set_mtime(za_, idx, now_, 0) != 0 ||
        (!password_.empty() &&
         zip_file_set_encryption(za_, idx, ZIP_EM_TRAD_PKWARE, password_.c_str()) != 0))
      return FileError(zip_strerror(za_));
    if (cb_) cb_->OnPostZip(entry);
    return true;
  }

  bool ZipDirectory(const fs::path& folder, const std::string& parentRelPath) {
    std::string rel = JoinName(parentRelPath, FolderName(folder));
    ZipEntry entry;
    entry.name = rel + "/";
    entry.isFile = false;
    entry.isDirectory = true;
    entry.dateTime = now_;
    if (cb_ && !cb_->OnPreZip(entry)) return true;

    std::vector<fs::path> files, folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // A linked folder is not descended into: a link to an ancestor would never end.
      if (it->is_symlink(ec) && it->is_directory(ec)) continue;
      if (it->is_directory(ec))
        folders.push_back(it->path());
      else if (it->is_regular_file(ec))
        files.push_back(it->path());
    }
    if (ec) return DirectoryError("cannot list " + folder.string() + ": " + ec.message());
    zip_int64_t index = zip_dir_add(za_, rel.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_file_set_mtime(za_, static_cast<zip_uint64_t>(index), now_, 0) != 0)
      return DirectoryError(zip_strerror(za_));

    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& f : files) ZipFile(f, rel);
    for (const fs::path& d : folders)
      if (!ZipDirectory(d, rel)) return false;
    if (cb_) cb_->OnPostZip(entry);
    return true;
  }

 private:
  // Top-level entries carry no leading "/": such names are absolute to other tools.
  static std::string JoinName(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
  }
  static std::string FolderName(const fs::path& folder) {
    fs::path p = folder;
    while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
    return p.filename().string();
  }
  static bool FileError(const std::string& why) {
    engine::Log::Error("[ZipUtility.ZipFile]: " + why);
    return false;
  }
  static bool DirectoryError(const std::string& why) {
    engine::Log::Error("[ZipUtility.ZipDirectory]: " + why);
    return false;
  }

  zip_t* za_;
  const std::string& password_;
  ZipUtility::ZipCallback* cb_;
  std::time_t now_;
};

// libzip writes nothing for an archive without entries; an empty archive is its end record.
bool WriteEmptyArchive(const std::string& path) {
  static const uint8_t kEndRecord[22] = {'P', 'K', 5, 6};
  std::string temp = TemporaryNameFor(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, kEndRecord, sizeof kEndRecord);
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool ZipUtility::Zip(const std::vector<std::string>& fileOrDirectoryArray,
                     const std::string& outputPathName, const std::string& password,
                     ZipCallback* zipCallback) {
  auto finish = [&](bool result) {
    if (zipCallback) zipCallback->OnFinished(result);
    return result;
  };
  if (fileOrDirectoryArray.empty() || outputPathName.empty()) return finish(false);

  int code = 0;
  ArchivePtr za(zip_open(outputPathName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!za) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    engine::Log::Error("[ZipUtility.Zip]: " + outputPathName + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return finish(false);
  }
  ArchiveWriter writer(za.get(), password, zipCallback);
  for (const std::string& path : fileOrDirectoryArray) {
    std::error_code ec;
    bool added;
    if (fs::is_directory(path, ec))
      added = writer.ZipDirectory(path, "");
    else if (fs::is_regular_file(path, ec))
      added = writer.ZipFile(path, "");
    else {
      engine::Log::Error("[ZipUtility.Zip]: no such file or folder: " + path);
      added = false;
    }
    if (!added) return finish(false);
  }
  if (zip_get_num_entries(za.get(), 0) == 0) {
    if (!WriteEmptyArchive(outputPathName)) {
      engine::Log::Error(ErrnoText("[ZipUtility.Zip]: cannot create", outputPathName));
      return finish(false);
    }
    return finish(true);
  }
  if (zip_close(za.get()) != 0) {
    engine::Log::Error("[ZipUtility.ZipFile]: " + std::string(zip_strerror(za.get())));
    return finish(false);
  }
  za.release();  // closed
  return finish(true);
}

// ---- bzip2

std::vector<uint8_t> ZipUtility::Compress(std::span<const uint8_t> bytes) {
  engine::Log::Info("Compress start " + std::to_string(bytes.size()));
  bz_stream s{};
  if (BZ2_bzCompressInit(&s, 9, 0, 0) != BZ_OK) throw std::bad_alloc();
  std::vector<uint8_t> out(bytes.size() + bytes.size() / 100 + 600);
  size_t inDone = 0, outDone = 0;
  int ret;
  do {
    // bzip2 counts in unsigned ints: feed and drain in slices that fit.
    constexpr size_t kSlice = size_t{1} << 30;
    size_t inNow = std::min(kSlice, bytes.size() - inDone);
    if (out.size() - outDone < 4096) out.resize(out.size() + out.size() / 2 + 4096);
    size_t outNow = std::min(kSlice, out.size() - outDone);
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data() + inDone));
    s.avail_in = static_cast<unsigned>(inNow);
    s.next_out = reinterpret_cast<char*>(out.data() + outDone);
    s.avail_out = static_cast<unsigned>(outNow);
    ret = BZ2_bzCompress(&s, inDone + inNow == bytes.size() ? BZ_FINISH : BZ_RUN);
    inDone += inNow - s.avail_in;
    outDone += outNow - s.avail_out;
  } while (ret == BZ_RUN_OK || ret == BZ_FINISH_OK);
  BZ2_bzCompressEnd(&s);
  if (ret != BZ_STREAM_END) throw std::runtime_error("bzip2 compression failed");
  out.resize(outDone);
  engine::Log::Info("Compress end " + std::to_string(out.size()));
  return out;
}

std::vector<uint8_t> ZipUtility::DeCompress(std::span<const uint8_t> bytes) {
  engine::Log::Info("DeCompress start " + std::to_string(bytes.size()));
  bz_stream s{};
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) throw std::bad_alloc();
  constexpr size_t kChunk = 4096;
  std::vector<uint8_t> out;
  size_t inDone = 0;
  int ret = BZ_OK;
  while (ret == BZ_OK) {
    size_t inNow = std::min<size_t>(size_t{1} << 30, bytes.size() - inDone);
    size_t outDone = out.size();
    out.resize(outDone + kChunk);
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data() + inDone));
    s.avail_in = static_cast<unsigned>(inNow);
    s.next_out = reinterpret_cast<char*>(out.data() + outDone);
    s.avail_out = kChunk;
    ret = BZ2_bzDecompress(&s);
    inDone += inNow - s.avail_in;
    out.resize(outDone + (kChunk - s.avail_out));
    // No input left and no room used: the stream stopped before its end.
    if (ret == BZ_OK && inDone == bytes.size() && s.avail_out == kChunk) ret = BZ_UNEXPECTED_EOF;
  }
  BZ2_bzDecompressEnd(&s);
  if (ret != BZ_STREAM_END) {
    const char* why = ret == BZ_DATA_ERROR_MAGIC ? "not bzip2 data"
                      : ret == BZ_DATA_ERROR     ? "damaged bzip2 data"
                      : ret == BZ_MEM_ERROR      ? "out of memory"
                                                 : "unexpected end of bzip2 data";
    engine::Log::Error(std::string("[ZipUtility.DeCompress]: ") + why);
    return {};
  }
  engine::Log::Info("DeCompress end " + std::to_string(out.size()));
  return out;
}

}  // namespace LuaFramework
