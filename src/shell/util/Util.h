// Static helpers shared by the shell and the scripts: where content lives, hashed content file
// names, the resource byte transform, whole-file and JSON record files, time, size texts and
// network reachability.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Result.h"

namespace LuaFramework {

class Util {
 public:
  // ---- folders

  // persistent folder + "/" + lower-case AppName + "/" + ResVerName + "/", created (with its
  // parents) on every read when it can be; the writes into it report when it cannot.
  static std::string DataPath();
  // The same without the resource version part.
  static std::string DataPathNoVer();
  // DataPath + md5FileName("VersionConfig.bytes").
  static std::string GetVersionConfigPath();
  // The data folder as a file URL: "file:///" + DataPath.
  static std::string GetRelativePath();
  // The packaged-content folder: application data folder + "/StreamingAssets/".
  static std::string AppContentPath();

  // ---- hashing

  // MD5 of the bytes as 32 lowercase hex digits.
  static std::string md5(std::string_view source);
  // md5(AppConst::MD5FileNameKey + name) + ".ab".
  static std::string md5FileName(std::string_view name);
  // The same with an explicit key (the content tool).
  static std::string md5FileName(std::string_view key, std::string_view name);
  // MD5 of a file's content, streamed. Fails with "md5file() fail, error:" + path + ": " +
  // reason when the file cannot be opened or read.
  static engine::Result<std::string> md5file(const std::string& path);
  // "" when no file is at path, else md5file(path).
  static engine::Result<std::string> LuaMd5File(const std::string& path);

  // ---- resource byte transform (its own inverse)

  // byte[i] ^= low 8 bits of (t / d1 + t / d2), t = i + value in 32-bit two's complement,
  // divisions truncating toward zero. In place, no allocation. Throws when a divisor is < 1.
  static void EncryptionOrDecryption(std::span<uint8_t> bytes, int32_t value, int32_t d1,
                                     int32_t d2);
  // With AppConst::EncryptionValue and the current settings' divisors.
  static void EncryptionOrDecryption(std::span<uint8_t> bytes);
  static std::vector<uint8_t>& EncryptionOrDecryption(std::vector<uint8_t>& bytes);
  static std::string& EncryptionOrDecryption(std::string& bytes);

  // ---- files (the scripts' forms raise a failure as a script error)

  // Creates dir and its parents when missing.
  static engine::Result<void> CreateDirectory(const std::string& dir);
  // Calls callback (when given) once before returning: with the file's bytes when a file is
  // at path, with nothing otherwise. A read failure of an existing file fails, uncalled.
  static engine::Result<void> OpenFile(const std::string& path,
                                       std::function<void(std::optional<std::string>)> callback);
  // Replaces the whole file with bytes (engine::WriteFileAtomically: the old or the new
  // content survives a kill or a power cut). Creates the parent folder.
  static engine::Result<void> SaveFile(const std::string& path, std::string_view bytes);
  static engine::Result<void> SaveFile(const std::string& path, std::span<const uint8_t> bytes);
  // The file as UTF-8 text (a leading byte-order mark dropped, malformed sequences become
  // U+FFFD).
  static engine::Result<std::string> GetFileText(const std::string& path);

  // A record of registered type T read from a JSON file, transformed first when needDecrypt.
  // A missing file logs the info line "读取文件失败:" + path; any other failure logs a
  // warning; both give nothing.
  template <class T>
  static std::shared_ptr<T> ReadJsonFile(const std::string& path, bool needDecrypt) {
    return std::static_pointer_cast<T>(
        ReadJsonRecord(engine::reflect::TypeOf<T>(), path, needDecrypt));
  }
  // Writes data as one compact JSON object (serialized fields in declaration order,
  // absent optionals as null), transformed when encrypt, as SaveFile does. Text that is not
  // valid UTF-8 throws (the record is malformed); file-system failures fail.
  template <class T>
  static engine::Result<void> SaveJsonFile(const std::string& path, const T& data, bool encrypt) {
    return SaveJsonRecord(engine::reflect::TypeOf<T>(), path, &data, encrypt);
  }

  // The untyped forms. A record type must be registered and default-constructible.
  static std::shared_ptr<void> ReadJsonRecord(const engine::reflect::TypeInfo& type,
                                              const std::string& path, bool needDecrypt);
  static engine::Result<void> SaveJsonRecord(const engine::reflect::TypeInfo& type,
                                             const std::string& path, const void* record,
                                             bool encrypt);
  // Parses file bytes (transformed first when needDecrypt) as strict UTF-8 JSON into a new
  // record of type: members set fields by name, unknown members are ignored, missing ones
  // keep the defaults, a member of the wrong JSON type fails.
  static engine::Result<std::shared_ptr<void>> ParseJsonRecord(
      const engine::reflect::TypeInfo& type, std::string_view bytes, bool needDecrypt);
  // The compact JSON text of a record.
  static std::string ToJsonText(const engine::reflect::TypeInfo& type, const void* record);

  // Nothing to clean on this platform; scripts call it unconditionally.
  static void CleanAllFileCache() {}

  // ---- time

  // Milliseconds since 1970-01-01 UTC.
  static int64_t GetTime();
  // Seconds since the previous call; 0 on the first call and after ClearIntervelTime.
  static double GetIntervelTime();
  static void ClearIntervelTime();

  // ---- progress texts and network

  // "1.5KB", "0.99KB", "0.5MB/1MB": the unit follows size alone; values truncated to two
  // decimals; pro -1 for no progress part.
  static std::string GetSizeStr(int64_t size, int64_t pro);

  static bool NetAvailable();
  static bool IsWifi();
};

}  // namespace LuaFramework
