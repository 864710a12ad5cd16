/*
 * Gathers key records and entry texts in two growing buffers and writes them as one file: the
 * head's length in four bytes, the head, then the body. AddData extends both buffers together and
 * stores the body's size before the append as the entry's offset. Saving only reads the buffers,
 * so entries can be added afterwards. Dispose empties them and sets a flag that adding and saving
 * check first. The free functions at the end turn script values into keys or into log text.
 */
#include "shell/util/LuaConfigWriter.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"

namespace fs = std::filesystem;

namespace {

// Lowest byte first on any host, the order LuaConfigReader's ReadU32 expects: 300 becomes 2C 01 00
// 00.
void AppendU32(std::string& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  // The count is explicit because the bytes may be zero and the array has no terminator.
  out.append(bytes, 4);
}

}  // namespace

uint32_t LuaConfigWriter::NumberKeyBits(double key) {
  // NaN has no integer value; it gets 0 so the stored file is still defined.
  if (std::isnan(key)) return 0;
  // The range checks precede the casts because converting an out-of-range double to an integer is
  // undefined. Positive infinity ends here too.
  if (key >= 4294967296.0) return std::numeric_limits<uint32_t>::max();
  // Drops the fraction, so 7.9 is stored as 7. -0.5 becomes negative zero, which is not below 0
  // and is stored as 0.
  const double t = std::trunc(key);
  // Below the 32-bit range the value saturates like the top end does.
  if (t < -2147483648.0) return 0x80000000u;
  // Goes through the signed type because casting a negative double straight to unsigned is
  // undefined; -1 becomes 4294967295.
  if (t < 0) return static_cast<uint32_t>(static_cast<int32_t>(t));
  return static_cast<uint32_t>(t);
}

void LuaConfigWriter::CheckUsable() const {
  if (disposed) throw std::runtime_error("LuaConfigWriter: used after Dispose");
}

void LuaConfigWriter::AddData(const LuaConfigKey& key, std::string_view tableStr) {
  CheckUsable();
  // Null for a number key, so the pointer doubles as the test for the key's kind below.
  const std::string* strKey = std::get_if<std::string>(&key);
  if (strKey && strKey->size() > MAX_KEY_BYTES) {
    engine::Log::Error("键值超长:   " + std::to_string(strKey->size()) + "   " + *strKey);
    return;
  }
  // Offsets and lengths are 32-bit and the head length is a signed 32-bit number; past
  // those the file could not be read back, so refuse before touching the buffers.
  const size_t recordSize = strKey ? 2 + strKey->size() + 8 : 13;
  // A 5-byte string key takes 15 head bytes, a number key 13. Passing this check means that the
  // offset and length casts below lose nothing.
  if (bodyMem.size() + tableStr.size() > std::numeric_limits<uint32_t>::max() ||
      headMem.size() + recordSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::runtime_error(
        "LuaConfigWriter: the configuration file would exceed its 4 GiB limit");
  }

  if (strKey) {
    headMem.push_back('\0');
    // The key has at most MAX_KEY_BYTES bytes here, so its length fits one char even where char is
    // signed.
    headMem.push_back(static_cast<char>(strKey->size()));
    headMem.append(*strKey);
  } else {
    headMem.push_back('\1');
    AppendU32(headMem, NumberKeyBits(std::get<double>(key)));
  }
  // Must be written before the text is appended: with 10 body bytes and a 4-byte text the record
  // holds 10 and 4. Repeated keys are not looked for, so each call adds another record.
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
  // FileSize is the exact total, so the appends below need no reallocation.
  out.reserve(FileSize());
  AppendU32(out, static_cast<uint32_t>(headMem.size()));
  out.append(headMem);
  out.append(bodyMem);
  return out;
}

engine::Result<void> LuaConfigWriter::SaveToFile(const std::string& path) const {
  CheckUsable();
  const fs::path target(path);
  std::error_code ec;
  // A bare file name has no parent and skips this, leaving ec clear. A folder that already exists
  // is not an error.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec)
    return engine::Result<void>::Fail(
        fs::filesystem_error("LuaConfigWriter: cannot create", target.parent_path(), ec).what());
  std::string headLength;
  AppendU32(headLength, static_cast<uint32_t>(headMem.size()));
  // Three views instead of one joined string, which spares a second copy of the whole file.
  // headLength has to stay alive until the write returns.
  const std::string_view parts[] = {headLength, headMem, bodyMem};
  engine::Result<void> saved = engine::WriteFileAtomically(target, parts);
  if (!saved) return engine::Result<void>::Fail("LuaConfigWriter: " + saved.error());
  return {};
}

void LuaConfigWriter::Dispose() {
  // Assigns fresh strings because clear() would normally keep the capacity. The flag then tells a
  // disposed writer from a new, empty one.
  headMem = std::string();
  bodyMem = std::string();
  disposed = true;
}

// Keys cross as strings or numbers; anything else is logged and dropped by the writer.
bool LuaConfigKeyFromValue(const engine::reflect::Value& v, LuaConfigKey& key) {
  // Numbers are settled first, so 1 stays a number key. When false is returned, key is left as it
  // was.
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

// A boolean shows its value and other kinds just their kind name; the caller passes the kind name
// separately, so a rejected true is logged with both.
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
      .InstanceMethod(
          "SaveToFile",
          [](LuaConfigWriter& w, std::string path) { engine::OrThrow(w.SaveToFile(path)); },
          {"path"})
      .ReachesScripts()
      .Doc("Writes the file atomically, making its folders; the writer can go on afterwards")
      .Method("Dispose", &LuaConfigWriter::Dispose)
      .Doc("Frees the buffers; any later use of the writer raises an error");
}
