// Builds a configuration file: an index of keys (strings or numbers) followed by the entry
// texts back to back, so that a script can later fetch one entry without parsing the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/runtime/Result.h"

// A configuration key as scripts pass it: a string or a number. The string "1" and the
// number 1 are different keys.
using LuaConfigKey = std::variant<std::string, double>;

namespace engine::reflect {
class Value;
}
// A script value as a key: numbers and strings are keys; false for any other kind.
bool LuaConfigKeyFromValue(const engine::reflect::Value& v, LuaConfigKey& key);
// The text of a rejected key for the writer's error line.
std::string LuaConfigKeyText(const engine::reflect::Value& v);

class LuaConfigWriter {
 public:
  // String keys must be shorter than this many bytes; their length is stored in one byte.
  static constexpr size_t MAX_KEY_BYTES = 127;

  LuaConfigWriter() = default;

  // Appends one entry. A string key of MAX_KEY_BYTES + 1 bytes or more is logged and
  // dropped. Throws std::runtime_error when the file would outgrow its 32-bit offsets.
  void AddData(const LuaConfigKey& key, std::string_view tableStr);
  // For a script key of any other kind (a table, a boolean, ...): logs it, adds nothing.
  void AddUnsupportedKey(std::string_view keyText, std::string_view typeName);

  // Writes the file atomically (engine::WriteFileAtomically), making the parent folders
  // first. The buffers are kept, so more entries can be added and the file saved again.
  engine::Result<void> SaveToFile(const std::string& path) const;
  // The bytes SaveToFile writes.
  std::string ToBytes() const;
  size_t FileSize() const { return 4 + headMem.size() + bodyMem.size(); }

  // Frees the buffers; any later use of the writer throws.
  void Dispose();

  // The 32-bit pattern stored for a number key: truncated toward zero; negatives as their
  // two's complement (clamped at -2^31); 2^32 and above as 4294967295; NaN as 0.
  static uint32_t NumberKeyBits(double key);

 private:
  void CheckUsable() const;

  std::string headMem;
  std::string bodyMem;
  bool disposed = false;
};
