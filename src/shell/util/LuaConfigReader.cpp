/*
 * Decodes a configuration buffer (a four-byte head length, a head of key records, then a body of
 * entry texts) and answers look-ups by key. The constructor walks the head once, bounds-checks
 * each record and stores ranges into the body in two hash maps, plus a list of the keys in order.
 * Find, GetData and Keys work from that index and do not read the head again. String keys and the
 * body are views into one heap-held buffer, so they last only until Dispose.
 */
#include "shell/util/LuaConfigReader.h"

#include <cmath>
#include <stdexcept>

#include "engine/reflect/Bind.h"

namespace {

// Assembles the number lowest byte first on any host, with no alignment needed: 2C 01 00 00 gives
// 300. The caller must already know that four bytes are readable.
uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

[[noreturn]] void Malformed(const std::string& why) {
  throw std::runtime_error("LuaConfigReader: malformed configuration data: " + why);
}

// A number key only matches a whole number in the stored 32-bit range, so 7.9 never finds 7.
std::optional<uint32_t> StoredNumber(double key) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too. The
  // cast below therefore only sees whole numbers that fit.
  if (!(key >= 0.0 && key < 4294967296.0) || std::trunc(key) != key) return std::nullopt;
  return static_cast<uint32_t>(key);
}

}  // namespace

LuaConfigReader::LuaConfigReader(std::string buffer)
    : bytes(std::make_unique<const std::string>(std::move(buffer))) {
  const size_t size = bytes->size();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  if (size < 4) Malformed(std::to_string(size) + " bytes, shorter than the head length field");
  const auto headLength = static_cast<int32_t>(ReadU32(data));
  if (headLength < 0) Malformed("negative head length " + std::to_string(headLength));
  const size_t h = static_cast<size_t>(headLength);
  // Compared by subtraction, which cannot wrap because size is at least 4 here. A 10-byte buffer
  // allows a head of up to 6 bytes, and exactly 6 leaves an empty body.
  if (h > size - 4) {
    Malformed("head length " + std::to_string(h) + " runs past the end of " + std::to_string(size) +
              " bytes");
  }
  const unsigned char* head = data + 4;
  dataStream = std::string_view(bytes->data() + 4 + h, size - 4 - h);

  // Reads eight bytes at the given head position, so callers check that the whole record fits
  // before calling it.
  auto entry = [&](size_t at) {
    const Range r{ReadU32(head + at), ReadU32(head + at + 4)};
    // Summed in 64 bits: offset 4294967295 with length 2 would wrap to 1 in 32 bits and pass. An
    // entry may end exactly at the end of the body.
    if (static_cast<uint64_t>(r.offset) + r.length > dataStream.size()) {
      Malformed("entry at head byte " + std::to_string(at) + " (offset " +
                std::to_string(r.offset) + ", length " + std::to_string(r.length) +
                ") lies outside the body of " + std::to_string(dataStream.size()) + " bytes");
    }
    return r;
  };
  auto pastHead = [&](size_t at, size_t need) {
    Malformed("record at head byte " + std::to_string(at) + " needs " + std::to_string(need) +
              " bytes but the head has " + std::to_string(h - at) + " left");
  };

  // A key that appears again later is ignored: the first record wins, so appending a
  // record never changes what an existing key reads.
  size_t pos = 0;
  while (pos < h) {
    const unsigned char tag = head[pos];
    // Any nonzero tag is read as a number record of fixed size: tag, then key, offset and length
    // at four bytes each, 13 in total.
    if (tag != 0) {
      if (h - pos < 13) pastHead(pos, 13);
      const uint32_t key = ReadU32(head + pos + 1);
      const Range r = entry(pos + 5);
      // The order list grows only when the map took the key, which keeps Count and Keys free of
      // duplicates.
      if (bodyInfo.numbers.emplace(key, r).second) order.emplace_back(key);
      pos += 13;
    } else {
      // The length byte must be known to exist before it can be read to work out the full record
      // size.
      if (h - pos < 2) pastHead(pos, 2);
      const size_t keyLength = head[pos + 1];
      // Tag and length byte, the key, then offset and length: a 3-byte key needs 2 + 3 + 8 = 13
      // bytes.
      const size_t need = 2 + keyLength + 8;
      if (h - pos < need) pastHead(pos, need);
      const std::string_view key(reinterpret_cast<const char*>(head + pos + 2), keyLength);
      const Range r = entry(pos + 2 + keyLength);
      if (bodyInfo.strings.emplace(key, r).second) order.emplace_back(key);
      pos += need;
    }
  }
}

std::string_view LuaConfigReader::Text(Range r) const {
  // The constructor has checked each stored range against the body, and Dispose empties the maps,
  // so substr gets no offset past the end.
  return dataStream.substr(r.offset, r.length);
}

std::optional<std::string_view> LuaConfigReader::Find(const LuaConfigKey& key) const {
  if (const auto* s = std::get_if<std::string>(&key)) {
    const auto it = bodyInfo.strings.find(std::string_view(*s));
    if (it == bodyInfo.strings.end()) return std::nullopt;
    return Text(it->second);
  }
  const std::optional<uint32_t> n = StoredNumber(std::get<double>(key));
  if (!n) return std::nullopt;
  const auto it = bodyInfo.numbers.find(*n);
  if (it == bodyInfo.numbers.end()) return std::nullopt;
  return Text(it->second);
}

// An entry stored with empty text also gives "", so use Find where that must be told apart from an
// absent key.
std::string LuaConfigReader::GetData(const LuaConfigKey& key) const {
  const std::optional<std::string_view> text = Find(key);
  return text ? std::string(*text) : std::string();
}

std::vector<LuaConfigKey> LuaConfigReader::Keys() const {
  std::vector<LuaConfigKey> keys;
  keys.reserve(order.size());
  for (const KeyRef& k : order) {
    if (const auto* s = std::get_if<std::string_view>(&k)) {
      // Copied into an owned string, so the returned keys stay valid after Dispose.
      keys.emplace_back(std::string(*s));
    } else {
      keys.emplace_back(static_cast<double>(std::get<uint32_t>(k)));
    }
  }
  return keys;
}

// The views go before the buffer they point into, so no map is left holding dangling keys. Calling
// it twice is harmless.
void LuaConfigReader::Dispose() {
  bodyInfo.strings = {};
  bodyInfo.numbers = {};
  order = {};
  dataStream = {};
  bytes.reset();
}

GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  using engine::reflect::Value;
  ClassBuilder<LuaConfigReader>("LuaConfigReader")
      .Doc("Looks entries of a configuration file up by key without parsing the rest")
      .Method("New",
              +[](engine::reflect::Bytes buffer) {
                return std::make_shared<LuaConfigReader>(std::move(buffer.data));
              },
              {"buffer"})
      .Doc("A reader over the file's bytes; raises an error when they are not such a file")
      .InstanceMethod("GetData",
                      [](LuaConfigReader& r, Value key) {
                        LuaConfigKey k;
                        // A key that is neither string nor number reads as absent instead of
                        // raising an error.
                        return LuaConfigKeyFromValue(key, k) ? r.GetData(k) : std::string();
                      },
                      {"key"})
      .Doc("The entry's text for a string or number key, or \"\" when the key is absent")
      .Method("Dispose", &LuaConfigReader::Dispose)
      .Doc("Frees the bytes and empties the index; later look-ups find nothing");
}
