/*
 * Provides folders, hashed file names, a byte transform, file access, JSON records, interval
 * timing, size texts and network checks. Whole-file reads go through ReadAll, which puts the
 * calling operation's name in the failure, and writes go through SaveFile, which makes the folders
 * and replaces the file atomically. JSON records stack on these: serialize, optionally transform,
 * save, and the reverse when reading. The interval functions share one process-wide start time.
 * Most file functions return a Result, which the script registration at the end turns into a
 * raised error.
 */
#include "shell/util/Util.h"

#include "engine/runtime/Text.h"

// The one-shot EVP interface costs several times the digest itself on short names; the
// plain MD5 context does not, so use it despite its deprecation in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/AppSettings.h"
#include "shell/util/ByteTransform.h"
#include "shell/util/JsonRecord.h"

namespace LuaFramework {

namespace fs = std::filesystem;

namespace {

// A folder that cannot be made is still named: whatever then writes into it reports the
// failure on its own path (and retries when it does), instead of every reader of the name
// failing.
std::string EnsureFolder(std::string path) {
  std::error_code ec;
  // The error_code overload does not throw on a file system error, and ec is dropped on purpose.
  fs::create_directories(path, ec);
  return path;
}

std::string Hex(const unsigned char (&digest)[MD5_DIGEST_LENGTH], std::string_view suffix = {}) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Sized for the digits and the suffix at once, so a hashed file name costs at most one
  // allocation.
  std::string out(2 * MD5_DIGEST_LENGTH + suffix.size(), '\0');
  for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) {
    // The high half of each byte comes first: 0x3F becomes "3f".
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
  // An empty suffix may hold a null pointer, as the default one does, and memcpy must not be given
  // null even for zero bytes.
  if (!suffix.empty())
    std::memcpy(out.data() + 2 * MD5_DIGEST_LENGTH, suffix.data(), suffix.size());
  return out;
}

// Feeding a and then b gives the digest of the two joined, without building the joined string. The
// suffix is not hashed, just appended to the digits.
std::string Md5Hex(std::string_view a, std::string_view b, std::string_view suffix) {
  MD5_CTX ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, a.data(), a.size());
  MD5_Update(&ctx, b.data(), b.size());
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5_Final(digest, &ctx);
  return Hex(digest, suffix);
}

// False for a missing path, for a folder, and also when the status cannot be read, since the error
// is dropped.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The bytes of the file at path; who names the caller in the failure's text.
engine::Result<std::string> ReadAll(const std::string& path, const char* who) {
  engine::Result<std::string> bytes = engine::ReadFileBytes(path);
  if (bytes) return bytes;
  std::error_code ec;
  // Looked up only after the read has failed, so it affects the wording alone: "cannot read" for a
  // path that exists, "cannot open" otherwise.
  const char* what = fs::exists(path, ec) ? ": cannot read " : ": cannot open ";
  return engine::Result<std::string>::Fail(std::string(who) + what + path + ": " + bytes.error());
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is not one; *consumed is
// then the maximal ill-formed prefix (at least 1), which becomes one U+FFFD.
size_t Utf8Sequence(std::string_view s, size_t i, size_t* consumed) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  *consumed = 1;
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms. A continuation byte
  // standing alone falls through to the last branch.
  if (c >= 0xC2 && c <= 0xDF)
    len = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // The second byte has a narrower range after some lead bytes. The E0 and F0 limits shut out
    // overlong forms, the ED limit shuts out surrogates, and the F4 limit stops at U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    // The text ends inside a sequence; consumed then covers the bytes that were present and valid.
    if (i + k >= s.size()) return 0;
    const unsigned char x = byte(i + k);
    // Only the byte after the lead uses the narrowed range. For E2 82 41 the second byte passes
    // and the third fails, so consumed is 2: E2 82 becomes one replacement character and decoding
    // resumes at 41.
    if (x < (k == 1 ? lo : 0x80) || x > (k == 1 ? hi : 0xBF)) return 0;
    *consumed = k + 1;
  }
  return len;
}

std::string DecodeUtf8(std::string bytes) {
  std::string_view s(bytes);
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  size_t i = 0, consumed;
  // The first pass only validates, so well-formed text is copied once and not built up piece by
  // piece.
  while (i < s.size()) {
    const size_t len = Utf8Sequence(s, i, &consumed);
    if (!len) break;
    i += len;
  }
  if (i == s.size()) return std::string(s);
  // Everything before the first bad byte is known to be good and is taken over in one go.
  std::string out(s.substr(0, i));
  while (i < s.size()) {
    const size_t len = Utf8Sequence(s, i, &consumed);
    if (len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // consumed is at least 1, so the loop advances even on bytes that cannot begin a sequence.
      i += consumed;
    }
  }
  return out;
}

// The shortest fixed-point text that reads back as v: 1.5, 0.99, 12, 0.
std::string ShortNumber(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  // The buffer suffices for GetSizeStr's values: their magnitude stays below about 1e16 and the
  // shortest form has few digits.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

using LocalClock = std::chrono::system_clock;
// The minimum value marks that no interval has started; GetIntervelTime tests for it and
// ClearIntervelTime restores it.
LocalClock::time_point lastSaveTime = LocalClock::time_point::min();

}  // namespace

// ---- folders

std::string Util::DataPath() {
  return EnsureFolder(engine::Application::persistentDataPath() + "/" +
                      engine::AsciiLower(AppConst::AppName) + "/" + AppConst::ResVerName + "/");
}

std::string Util::DataPathNoVer() {
  return EnsureFolder(engine::Application::persistentDataPath() + "/" +
                      engine::AsciiLower(AppConst::AppName) + "/");
}

// The file name is hashed like other content names, so changing the key or the extension also
// moves this path. Calling it creates the data folder, as DataPath does.
std::string Util::GetVersionConfigPath() { return DataPath() + md5FileName("VersionConfig.bytes"); }

std::string Util::GetRelativePath() { return "file:///" + DataPath(); }

std::string Util::AppContentPath() { return engine::Application::dataPath() + "/StreamingAssets/"; }

// ---- hashing

std::string Util::md5(std::string_view source) { return Md5Hex(source, {}, {}); }

// The key is hashed before the name. Changing the key, this order or the extension gives each
// content file a different stored name.
std::string Util::md5FileName(std::string_view name) {
  return Md5Hex(AppConst::MD5FileNameKey, name, AppConst::ExtName);
}

std::string Util::md5FileName(std::string_view key, std::string_view name) {
  return Md5Hex(key, name, AppConst::ExtName);
}

// Reads in 64 KiB pieces, so memory use does not grow with the file. An empty file gives the MD5
// of no bytes.
engine::Result<std::string> Util::md5file(const std::string& path) {
  using R = engine::Result<std::string>;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return R::Fail("md5file() fail, error:" + path + ": " + std::strerror(errno));
  MD5_CTX ctx;
  MD5_Init(&ctx);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) MD5_Update(&ctx, buf, n);
  // fread returns 0 both at the end of the file and on an error, so only ferror can tell a
  // complete digest from a partial one.
  const bool failed = std::ferror(f);
  // Saved before fclose, which may overwrite errno.
  const int err = errno;
  std::fclose(f);
  if (failed) return R::Fail("md5file() fail, error:" + path + ": " + std::strerror(err));
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5_Final(digest, &ctx);
  return Hex(digest);
}

engine::Result<std::string> Util::LuaMd5File(const std::string& path) {
  // No regular file at path, a folder included, is a success with empty text. A file that exists
  // but cannot be read still fails in md5file.
  if (!IsFile(path)) return std::string();
  return md5file(path);
}

// ---- byte transform

void Util::EncryptionOrDecryption(std::span<uint8_t> bytes, int32_t value, int32_t d1, int32_t d2) {
  TransformBytes(bytes.data(), bytes.size(), value, d1, d2);
}

void Util::EncryptionOrDecryption(std::span<uint8_t> bytes) {
  // The divisors come from the current settings on each call. Bytes transformed under one set of
  // values must be restored under the same set.
  const AppSettings& s = AppSettings::Current();
  TransformBytes(bytes.data(), bytes.size(), AppConst::EncryptionValue, s.encryptionDivisor1,
                 s.encryptionDivisor2);
}

// Changes the vector in place and returns the same object, so the call can be used inside an
// expression.
std::vector<uint8_t>& Util::EncryptionOrDecryption(std::vector<uint8_t>& bytes) {
  EncryptionOrDecryption(std::span<uint8_t>(bytes));
  return bytes;
}

std::string& Util::EncryptionOrDecryption(std::string& bytes) {
  // Views the string's own storage as bytes, so the text is changed in place and keeps its length.
  EncryptionOrDecryption(
      std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

// ---- files

namespace {

engine::Result<void> MakeFolders(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists leaves ec clear, so repeated calls succeed.
  fs::create_directories(dir, ec);
  if (ec)
    return engine::Result<void>::Fail(
        fs::filesystem_error("cannot create directories", dir, ec).what());
  return {};
}

}  // namespace

engine::Result<void> Util::CreateDirectory(const std::string& dir) { return MakeFolders(dir); }

engine::Result<void> Util::OpenFile(const std::string& path,
                                    std::function<void(std::optional<std::string>)> callback) {
  std::optional<std::string> bytes;
  // A missing file is not a failure: bytes stays empty and the callback is told so. A failed read
  // returns the error without calling the callback.
  if (IsFile(path)) {
    engine::Result<std::string> read = ReadAll(path, "OpenFile");
    if (!read) return engine::Result<void>::Fail(read.error());
    bytes = std::move(*read);
  }
  // Checked after the read, so a read failure is reported even when no callback was given.
  if (!callback) return {};
  // Released right after its one call, so a script reference does not outlive it.
  auto once = std::move(callback);
  // Runs before OpenFile returns, on the caller's thread.
  once(std::move(bytes));
  return {};
}

engine::Result<void> Util::SaveFile(const std::string& path, std::string_view bytes) {
  const fs::path target(path);
  // A bare file name has no parent folder to make. If making the folders fails, nothing is
  // written.
  if (target.has_parent_path())
    if (engine::Result<void> made = MakeFolders(target.parent_path()); !made) return made;
  engine::Result<void> saved = engine::WriteFileAtomically(target, bytes);
  if (!saved) return engine::Result<void>::Fail("SaveFile: " + saved.error());
  return {};
}

engine::Result<void> Util::SaveFile(const std::string& path, std::span<const uint8_t> bytes) {
  return SaveFile(path,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

engine::Result<std::string> Util::GetFileText(const std::string& path) {
  engine::Result<std::string> bytes = ReadAll(path, "GetFileText");
  if (!bytes) return bytes;
  // Malformed bytes do not cause a failure; DecodeUtf8 replaces them with U+FFFD, so only the read
  // itself can fail.
  return DecodeUtf8(std::move(*bytes));
}

// ---- JSON records

engine::Result<std::shared_ptr<void>> Util::ParseJsonRecord(const engine::reflect::TypeInfo& type,
                                                            std::string_view bytes,
                                                            bool needDecrypt) {
  // The qualified name reaches the free function; unqualified, the call would find this member
  // instead.
  if (!needDecrypt) return LuaFramework::ParseJsonRecord(type, bytes);
  // The transform works in place and the input is a read-only view, so it needs its own copy.
  // Plain input skips that cost.
  std::string plain(bytes);
  EncryptionOrDecryption(plain);
  return LuaFramework::ParseJsonRecord(type, plain);
}

std::string Util::ToJsonText(const engine::reflect::TypeInfo& type, const void* record) {
  return WriteJsonRecord(type, record);
}

std::shared_ptr<void> Util::ReadJsonRecord(const engine::reflect::TypeInfo& type,
                                           const std::string& path, bool needDecrypt) {
  // Checked before the path, so an unsuitable type throws even when the file is missing.
  RequireJsonRecordType(type);
  // A missing file is logged as information, while an unreadable or unparsable one is a warning.
  // All three return null, so the caller can tell them apart only by the log.
  if (!IsFile(path)) {
    engine::Log::Info("读取文件失败:" + path);
    return nullptr;
  }
  engine::Result<std::string> bytes = ReadAll(path, "ReadJsonFile");
  if (!bytes) {
    engine::Log::Warning(bytes.error());
    return nullptr;
  }
  auto parsed = ParseJsonRecord(type, *bytes, needDecrypt);
  if (!parsed) {
    engine::Log::Warning("ReadJsonFile: " + path + ": " + parsed.error());
    return nullptr;
  }
  return parsed.value();
}

engine::Result<void> Util::SaveJsonRecord(const engine::reflect::TypeInfo& type,
                                          const std::string& path, const void* record,
                                          bool encrypt) {
  // The whole text exists before the file is touched, so a value that JSON cannot carry throws and
  // leaves the old file as it was.
  std::string text = WriteJsonRecord(type, record);
  if (encrypt) EncryptionOrDecryption(text);
  return SaveFile(path, text);
}

// ---- time

int64_t Util::GetTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double Util::GetIntervelTime() {
  const auto now = LocalClock::now();
  // Tested before the subtraction, which would overflow with the minimum time point as its start.
  if (lastSaveTime == LocalClock::time_point::min()) {
    lastSaveTime = now;
    return 0;
  }
  const double seconds = std::chrono::duration<double>(now - lastSaveTime).count();
  // The clock is read anew, so the next interval starts here and not at the time taken on entry.
  lastSaveTime = LocalClock::now();
  return seconds;
}

void Util::ClearIntervelTime() { lastSaveTime = LocalClock::time_point::min(); }

// ---- size texts, network

std::string Util::GetSizeStr(int64_t size, int64_t pro) {
  // The total picks the unit for both parts: size 1048576 with pro 524288 gives "0.5MB/1MB", not a
  // mix of KB and MB.
  const bool kb = size < 1048576;
  const double divisor = kb ? 1024.0 : 1048576.0;
  const char* unit = kb ? "KB" : "MB";
  const auto shown = [&](int64_t bytes) {
    // Cuts to two decimals without rounding up: 1048575 bytes show as 1023.99KB, and a single byte
    // shows as 0KB.
    return ShortNumber(std::trunc(static_cast<double>(bytes) / divisor * 100) / 100);
  };
  // Only -1 drops the progress part; a pro of 0 still gives "0KB/" before the total.
  if (pro == -1) return shown(size) + unit;
  return shown(pro) + unit + "/" + shown(size) + unit;
}

bool Util::NetAvailable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

bool Util::IsWifi() {
  return engine::Application::internetReachability() ==
         engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

// Functions that return a Result are wrapped in OrThrow, so a script sees a raised error.
// Overloaded ones such as md5FileName go through a lambda, since a bare member address would not
// say which overload is meant.
GS_REGISTRATION {
  using engine::reflect::Bytes;
  engine::reflect::ClassBuilder<Util>("Util")
      .Module("LuaFramework")
      .Doc("Content folders, hashed file names, the resource byte transform, files and time")
      .Constructor<>()
      .Doc("An instance for scripts that want one; every member is static")
      .StaticProperty("DataPath", [] { return Util::DataPath(); })
      .Doc("The writable data folder of this resource version, created on every read")
      .StaticProperty("DataPathNoVer", [] { return Util::DataPathNoVer(); })
      .Doc("The writable data folder without the resource version part")
      .StaticProperty("GetVersionConfigPath", [] { return Util::GetVersionConfigPath(); })
      .Doc("Where the data folder keeps the version record")
      .StaticProperty("NetAvailable", [] { return Util::NetAvailable(); })
      .Doc("Whether the device has a network connection")
      .StaticProperty("IsWifi", [] { return Util::IsWifi(); })
      .Doc("Whether the network connection is a local (Wi-Fi) one")
      .Method("GetRelativePath", &Util::GetRelativePath)
      .Doc("The data folder as a file URL")
      .Method("AppContentPath", &Util::AppContentPath)
      .Doc("The packaged-content folder")
      .Method("md5", [](std::string source) { return Util::md5(source); }, {"source"})
      .Doc("MD5 of the bytes as 32 lowercase hex digits")
      .Method("md5FileName", [](std::string name) { return Util::md5FileName(name); }, {"name"})
      .Doc("The stored name of a content file: MD5 of the file-name key and name, plus \".ab\"")
      .Method("md5file", [](std::string path) { return engine::OrThrow(Util::md5file(path)); },
              {"path"})
      .ReachesScripts()
      .Doc("MD5 of a file's content; raises an error when it cannot be read")
      .Method("LuaMd5File",
              [](std::string path) { return engine::OrThrow(Util::LuaMd5File(path)); }, {"path"})
      .ReachesScripts()
      .Doc("MD5 of a file's content, or \"\" when no file is at path")
      .Method("EncryptionOrDecryption",
              [](Bytes bytes) {
                Util::EncryptionOrDecryption(bytes.data);
                return bytes;
              },
              {"bytes"})
      .Doc("The bytes scrambled (or unscrambled: it is its own inverse) with the resource key")
      .Method("CreateDirectory",
              [](std::string dir) { engine::OrThrow(Util::CreateDirectory(dir)); }, {"dir"})
      .ReachesScripts()
      .Doc("Creates the folder and its parents when missing")
      .Method("OpenFile",
              [](std::string path, std::function<void(std::optional<std::string>)> callback) {
                engine::OrThrow(Util::OpenFile(path, std::move(callback)));
              },
              {"path", {"callback", nullptr}})
      .Doc("Calls callback once with the file's bytes, or with nothing when no file is at path")
      .Method(
          "SaveFile",
          [](std::string path, Bytes bytes) { engine::OrThrow(Util::SaveFile(path, bytes.data)); },
          {"path", "bytes"})
      .Doc("Writes the bytes as the whole file, so a kill leaves the old or the new content")
      .Method("GetFileText",
              [](std::string path) { return engine::OrThrow(Util::GetFileText(path)); }, {"path"})
      .ReachesScripts()
      .Doc("The file as UTF-8 text, a leading byte-order mark dropped")
      .Method("CleanAllFileCache", &Util::CleanAllFileCache)
      .Doc("Nothing to clean on this platform; safe to call")
      .Method("GetTime", &Util::GetTime)
      .Doc("Milliseconds since 1970-01-01 UTC")
      .Method("GetIntervelTime", &Util::GetIntervelTime)
      .Doc("Seconds since the previous call; 0 on the first call and after ClearIntervelTime")
      .Method("ClearIntervelTime", &Util::ClearIntervelTime)
      .Doc("Restarts GetIntervelTime so its next call gives 0")
      .Method("GetSizeStr", &Util::GetSizeStr, {"size", "pro"})
      .Doc("A size text such as \"1.5KB\" or \"0.5MB/1MB\"; pro -1 for no progress part");
}

}  // namespace LuaFramework
