// Zip archives: extracts one (from a stream, bytes or a file) into a folder and creates one
// from files and folders, reporting each entry to an optional callback object; bzip2 for byte
// arrays.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "shell/zip/Stream.h"

namespace LuaFramework {

// One entry of an archive, as the callbacks see it. name is as stored in the archive.
struct ZipEntry {
  std::string name;
  bool isFile = true;
  bool isDirectory = false;
  int64_t size = 0;            // uncompressed bytes
  int64_t compressedSize = 0;  // stored bytes
  std::time_t dateTime = 0;
};

// What one extraction may write, checked against the archive's own directory before any file
// is written.
struct UnzipLimits {
  static constexpr int64_t kDefaultMaxTotalBytes = int64_t{4} << 30;
  // The most bytes the entries taken may announce together.
  int64_t maxTotalBytes = kDefaultMaxTotalBytes;
};

class ZipUtility {
 public:
  // An entry larger than this must not announce more than kMaxRatio bytes per stored byte.
  static constexpr int64_t kRatioCheckedFrom = int64_t{1} << 20;
  static constexpr int64_t kMaxRatio = 1000;

  // Deflate level of the archives Zip creates.
  static constexpr int ZIP_LEVEL = 9;

  class ZipCallback {
   public:
    virtual ~ZipCallback() = default;
    // False leaves the entry (a folder: with everything in it) out.
    virtual bool OnPreZip(const ZipEntry& /*entry*/) { return true; }
    virtual void OnPostZip(const ZipEntry& /*entry*/) {}
    virtual void OnFinished(bool /*result*/) {}

   protected:
    ZipCallback() = default;
  };

  class UnzipCallback {
   public:
    virtual ~UnzipCallback() = default;
    // False skips the entry.
    virtual bool OnPreUnzip(const ZipEntry& /*entry*/) { return true; }
    // After a file entry was written; position is how far into the input the reader has got.
    virtual void OnPostUnzip(const ZipEntry& /*entry*/, int64_t /*position*/) {}
    virtual void OnFinished(bool /*result*/) {}

   protected:
    UnzipCallback() = default;
  };

  // Extracts every entry into outputPath (created when missing), parent folders included.
  // An entry whose name would land outside outputPath fails the extraction; symbolic links are
  // skipped. Files appear under their names only once complete. Failures are logged as
  // "[ZipUtility.UnzipFile]: " + reason and give false; files written before stay. password
  // empty: none. A null stream is absent.
  // OnPreUnzip is asked for every entry first; nothing is written when the entries taken
  // overlap in the archive, announce more than limits allow or than the folder's file system
  // has free, or one of them announces a ratio over kMaxRatio. An entry whose data runs past
  // its announced size fails the extraction there.
  static bool UnzipFile(Stream* stream, const std::string& outputPath,
                        const std::string& password = {}, UnzipCallback* unzipCallback = nullptr,
                        const UnzipLimits& limits = {});
  // Over the bytes themselves, without copying them. Bytes without data are absent.
  static bool UnzipFile(std::span<const uint8_t> bytes, const std::string& outputPath,
                        const std::string& password = {}, UnzipCallback* unzipCallback = nullptr,
                        const UnzipLimits& limits = {});
  static bool UnzipFile(const std::string& filePathName, const std::string& outputPath,
                        const std::string& password = {}, UnzipCallback* unzipCallback = nullptr,
                        const UnzipLimits& limits = {});

  // Writes an archive of the files and folders (folders with everything under them, by their
  // own name at the top) at level 9, encrypted with the traditional PKWARE cipher when password
  // is not empty. Replaces outputPathName only once the archive is complete.
  static bool Zip(const std::vector<std::string>& fileOrDirectoryArray,
                  const std::string& outputPathName, const std::string& password = {},
                  ZipCallback* zipCallback = nullptr);

  // The whole array as one bzip2 stream (900 KB blocks), and back. DeCompress of bytes that are
  // not a complete bzip2 stream logs "[ZipUtility.DeCompress]: " + reason and gives nothing.
  static std::vector<uint8_t> Compress(std::span<const uint8_t> bytes);
  static std::vector<uint8_t> DeCompress(std::span<const uint8_t> bytes);
};

}  // namespace LuaFramework
