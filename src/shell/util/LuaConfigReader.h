// Reads a configuration file written by LuaConfigWriter from a byte array and answers
// look-ups by key: the index is walked once, each look-up copies just one entry's text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "shell/util/LuaConfigWriter.h"

class LuaConfigReader {
 public:
  // Parses the index. A buffer whose header does not describe it (too short, a head length
  // that is negative or past the end, a record running past the head, an entry outside the
  // body) throws std::runtime_error, so a reader that exists never reads out of bounds.
  explicit LuaConfigReader(std::string buffer);

  // The entry's text, or "" when the key is absent (also after Dispose).
  std::string GetData(const LuaConfigKey& key) const;
  // The same without the copy; nullopt when absent. The view lives until Dispose.
  std::optional<std::string_view> Find(const LuaConfigKey& key) const;

  // Distinct keys in the order of their first record.
  std::vector<LuaConfigKey> Keys() const;
  size_t Count() const { return order.size(); }

  // Frees the bytes and empties the index.
  void Dispose();

 private:
  struct Range {
    uint32_t offset;
    uint32_t length;
  };
  using KeyRef = std::variant<std::string_view, uint32_t>;

  std::string_view Text(Range r) const;

  // Owned through a pointer so string keys can be views into it: a moved std::string may
  // move short contents, a heap-held one never moves.
  std::unique_ptr<const std::string> bytes;
  // The body bytes, a view into `bytes`.
  std::string_view dataStream;
  // The index, split by key kind so a look-up never builds a key object.
  struct {
    std::unordered_map<std::string_view, Range> strings;
    std::unordered_map<uint32_t, Range> numbers;
  } bodyInfo;
  std::vector<KeyRef> order;
};
