#include "shell/util/LuaConfigWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"

namespace fs = std::filesystem;

namespace {

void AppendU32(std::string& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.append(bytes, 4);
}

[[noreturn]] void ThrowFs(const std::string& what, const fs::path& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

void WriteAll(int fd, const char* data, size_t size, const fs::path& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFs("LuaConfigWriter: cannot write", path, errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Unique within the process; the pid separates processes saving into the same folder.
fs::path TemporaryPathFor(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = target;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return tmp;
}

}  // namespace

uint32_t LuaConfigWriter::NumberKeyBits(double key) {
  // NaN has no integer value; it gets 0 so the stored file is still defined.
  if (std::isnan(key)) return 0;
  if (key >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
  const double t = std::trunc(key);
  // Below the 32-bit range the value saturates like the top end does.
  if (t < -2147483648.0) return 0x80000000u;
  if (t < 0) return static_cast<uint32_t>(static_cast<int32_t>(t));
  return static_cast<uint32_t>(t);
}

void LuaConfigWriter::CheckUsable() const {
  if (disposed) throw std::runtime_error("LuaConfigWriter: used after Dispose");
}

void LuaConfigWriter::AddData(const LuaConfigKey& key, std::string_view tableStr) {
  CheckUsable();
  const std::string* strKey = std::get_if<std::string>(&key);
  if (strKey && strKey->size() > MAX_KEY_BYTES) {
    engine::Log::Error("键值超长:   " + std::to_string(strKey->size()) + "   " + *strKey);
    return;
  }
  // Offsets and lengths are 32-bit and the head length is a signed 32-bit number; past
  // those the file could not be read back, so refuse before touching the buffers.
  const size_t recordSize = strKey ? 2 + strKey->size() + 8 : 13;
  if (bodyMem.size() + tableStr.size() > std::numeric_limits<uint32_t>::max() ||
      headMem.size() + recordSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::runtime_error(
        "LuaConfigWriter: the configuration file would exceed its 4 GiB limit");
  }

  if (strKey) {
    headMem.push_back('\0');
    headMem.push_back(static_cast<char>(strKey->size()));
    headMem.append(*strKey);
  } else {
    headMem.push_back('\1');
    AppendU32(headMem, NumberKeyBits(std::get<double>(key)));
  }
  AppendU32(headMem, static_cast<uint32_t>(bodyMem.size()));
  AppendU32(headMem, static_cast<uint32_t>(tableStr.size()));
  bodyMem.append(tableStr);
}

void LuaConfigWriter::AddUnsupportedKey(std::string_view keyText, std::string_view typeName) {
  CheckUsable();
  std::string line = "不支持该类型的键值:";
  line.append(keyText);
  line.append("    ");
  line.append(typeName);
  engine::Log::Error(line);
}

std::string LuaConfigWriter::ToBytes() const {
  CheckUsable();
  std::string out;
  out.reserve(FileSize());
  AppendU32(out, static_cast<uint32_t>(headMem.size()));
  out.append(headMem);
  out.append(bodyMem);
  return out;
}

void LuaConfigWriter::SaveToFile(const std::string& path) const {
  CheckUsable();
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());

  const fs::path tmp = TemporaryPathFor(target);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFs("LuaConfigWriter: cannot create", tmp, errno);
  int err = 0;
  try {
    std::string headLength;
    AppendU32(headLength, static_cast<uint32_t>(headMem.size()));
    WriteAll(fd, headLength.data(), headLength.size(), tmp);
    WriteAll(fd, headMem.data(), headMem.size(), tmp);
    WriteAll(fd, bodyMem.data(), bodyMem.size(), tmp);
    // The data must be on disk before the rename makes it the file, or a crash could
    // leave a complete-looking name over an empty file.
    if (::fsync(fd) != 0) ThrowFs("LuaConfigWriter: cannot flush", tmp, errno);
  } catch (...) {
    ::close(fd);
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw;
  }
  if (::close(fd) != 0) err = errno;
  if (err != 0) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    ThrowFs("LuaConfigWriter: cannot close", tmp, err);
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw fs::filesystem_error("LuaConfigWriter: cannot replace", target, ec);
  }
}

void LuaConfigWriter::Dispose() {
  headMem = std::string();
  bodyMem = std::string();
  disposed = true;
}

// Keys cross as strings or numbers; anything else is logged and dropped by the writer.
bool LuaConfigKeyFromValue(const engine::reflect::Value& v, LuaConfigKey& key) {
  if (v.IsNumber()) {
    key = v.AsNumber();
    return true;
  }
  if (auto s = v.As<std::string>()) {
    key = *s;
    return true;
  }
  return false;
}

std::string LuaConfigKeyText(const engine::reflect::Value& v) {
  if (auto b = v.As<bool>()) return *b ? "true" : "false";
  return v.KindName();
}

GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  using engine::reflect::Value;
  ClassBuilder<LuaConfigWriter>("LuaConfigWriter")
      .Doc("Builds a configuration file: an index of keys, then the entry texts back to back")
      .Constructor<>()
      .Doc("An empty writer")
      .InstanceMethod("AddData",
                      [](LuaConfigWriter& w, Value key, std::string tableStr) {
                        LuaConfigKey k;
                        if (LuaConfigKeyFromValue(key, k))
                          w.AddData(k, tableStr);
                        else
                          w.AddUnsupportedKey(LuaConfigKeyText(key), key.KindName());
                      },
                      {"key", "tableStr"})
      .Doc("Appends one entry under a string or number key; other keys are logged and dropped")
      .Method("SaveToFile", &LuaConfigWriter::SaveToFile, {"path"})
      .Doc("Writes the file atomically, making its folders; the writer can go on afterwards")
      .Method("Dispose", &LuaConfigWriter::Dispose)
      .Doc("Frees the buffers; any later use of the writer raises an error");
}
