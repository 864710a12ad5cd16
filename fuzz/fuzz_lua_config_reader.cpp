// Configuration files from outside: the reader must reject or parse any bytes without reading
// out of bounds, and what it parses must survive a rewrite. A second pass reads the input as
// a script of AddData calls and checks the writer's file answers them as the reader promises.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/Log.h"
#include "shell/util/LuaConfigReader.h"
#include "shell/util/LuaConfigWriter.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_lua_config_reader: %s\n", what);
    std::abort();
  }
}

void ParseAndRewrite(const std::string& input) {
  std::optional<LuaConfigReader> reader;
  try {
    reader.emplace(input);
  } catch (const std::runtime_error&) {
    return;
  }
  const std::vector<LuaConfigKey> keys = reader->Keys();
  Check(keys.size() == reader->Count(), "Keys and Count disagree");

  LuaConfigWriter writer;
  std::vector<std::pair<LuaConfigKey, std::string>> written;
  for (const LuaConfigKey& key : keys) {
    const std::optional<std::string_view> text = reader->Find(key);
    Check(text.has_value(), "a listed key is not found");
    Check(reader->GetData(key) == *text, "GetData and Find disagree");
    // Keys the writer refuses (a length byte of 128..255) cannot be rewritten.
    if (const auto* s = std::get_if<std::string>(&key);
        s && s->size() > LuaConfigWriter::MAX_KEY_BYTES) {
      continue;
    }
    writer.AddData(key, *text);
    written.emplace_back(key, std::string(*text));
  }
  const LuaConfigReader again(writer.ToBytes());
  Check(again.Count() == written.size(), "rewrite changed the number of keys");
  for (const auto& [key, text] : written) {
    Check(again.GetData(key) == text, "rewrite changed a text");
  }

  // Look-ups of keys that may be absent: prefixes of the input and numbers near the first.
  for (size_t n = 0; n <= input.size() && n < 8; ++n) reader->GetData(input.substr(0, n));
  if (!keys.empty() && std::holds_alternative<double>(keys[0])) {
    const double k = std::get<double>(keys[0]);
    reader->GetData(k + 0.5);
    reader->GetData(k + 1);
    reader->GetData(-k);
  }
  reader->Dispose();
  Check(reader->GetData(keys.empty() ? LuaConfigKey{0.0} : keys[0]).empty(),
        "a disposed reader still answers");
}

// Input as a script: per entry one control byte, then an 8-byte double (odd control) or a
// string key of control/2 bytes (even control), then a length byte and the text.
void WriteAndRead(const uint8_t* data, size_t size) {
  LuaConfigWriter writer;
  std::map<uint32_t, std::string> numbers;  // first text per stored key
  std::map<std::string, std::string> strings;
  size_t pos = 0;
  while (pos < size) {
    const uint8_t control = data[pos++];
    LuaConfigKey key;
    if (control & 1) {
      if (size - pos < 8) break;
      double d;
      std::memcpy(&d, data + pos, 8);
      pos += 8;
      key = d;
    } else {
      const size_t keyLength = control >> 1;
      if (size - pos < keyLength) break;
      key = std::string(reinterpret_cast<const char*>(data + pos), keyLength);
      pos += keyLength;
    }
    if (pos >= size) break;
    const size_t wanted = data[pos++];
    const size_t textLength = std::min(wanted, size - pos);
    const std::string text(reinterpret_cast<const char*>(data + pos), textLength);
    pos += textLength;

    writer.AddData(key, text);
    if (const auto* s = std::get_if<std::string>(&key)) {
      strings.emplace(*s, text);
    } else {
      numbers.emplace(LuaConfigWriter::NumberKeyBits(std::get<double>(key)), text);
    }
  }

  const LuaConfigReader reader(writer.ToBytes());
  Check(reader.Count() == numbers.size() + strings.size(), "written keys went missing");
  for (const auto& [k, text] : numbers) {
    Check(reader.GetData(static_cast<double>(k)) == text, "number key reads wrong text");
  }
  for (const auto& [k, text] : strings) {
    Check(reader.GetData(k) == text, "string key reads wrong text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseAndRewrite(std::string(reinterpret_cast<const char*>(data), size));
  WriteAndRead(data, size);
  return 0;
}
