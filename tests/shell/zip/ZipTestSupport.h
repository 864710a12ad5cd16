// Helpers for the zip tests: the file tree the tool-made fixtures hold, reading folders back,
// and a tiny writer of stored archives for cases no tool would produce.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/zip/ZipUtility.h"

namespace ziptest {

namespace fs = std::filesystem;

// What scripts/make-zip-fixtures puts in every archive it has a tool write.
inline std::map<std::string, std::string> FixtureTree() {
  std::string lorem;
  for (int i = 0; i < 40; ++i)
    lorem += "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";
  std::string data(1024, '\0');
  for (int i = 0; i < 1024; ++i) data[i] = static_cast<char>((i * 131 + (i >> 3) * 7) & 0xff);
  return {{"hello.txt", "hello world\n"},
          {"dir/lorem.txt", lorem},
          {"dir/sub/data.bin", data},
          {"文字/说明.txt", "中文内容\n"},
          {"empty.txt", ""}};
}

inline std::string FixturePath(const std::string& name) {
  return std::string(GS_SOURCE_DIR) + "/tests/fixtures/zip/" + name;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::string s = ReadFile(path);
  return {s.begin(), s.end()};
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry under root by its relative path: a file's bytes, "<link>" for a symbolic link.
// Folders are not listed.
inline std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink())
      out[rel] = "<link>";
    else if (it->is_regular_file())
      out[rel] = ReadFile(it->path());
  }
  return out;
}

inline uint32_t Crc32(const std::string& s) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

struct StoredZip {
  std::string bytes;
  std::vector<size_t> headerOffsets;   // local header of each entry
  std::vector<size_t> centralOffsets;  // central directory record of each entry
};

// A stored (uncompressed) archive of the entries in order; a name ending in "/" is a folder.
inline StoredZip MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  StoredZip z;
  auto u16 = [](std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xffff);
    u16(s, v >> 16);
  };
  std::string central;
  for (const auto& [name, data] : entries) {
    z.headerOffsets.push_back(z.bytes.size());
    uint32_t crc = Crc32(data);
    auto common = [&](std::string& s) {
      u16(s, 20);     // version needed
      u16(s, 0x800);  // names are UTF-8
      u16(s, 0);      // stored
      u16(s, 0);
      u16(s, 0x5021);  // 2020-01-01
      u32(s, crc);
      u32(s, static_cast<uint32_t>(data.size()));
      u32(s, static_cast<uint32_t>(data.size()));
      u16(s, static_cast<uint32_t>(name.size()));
      u16(s, 0);
    };
    z.bytes += "PK\x03\x04";
    common(z.bytes);
    z.bytes += name;
    z.bytes += data;
    z.centralOffsets.push_back(central.size());
    central += "PK\x01\x02";
    u16(central, 20);
    common(central);
    u16(central, 0);  // comment
    u16(central, 0);  // disk
    u16(central, 0);  // internal attributes
    u32(central, 0);  // external attributes
    u32(central, static_cast<uint32_t>(z.headerOffsets.back()));
    central += name;
  }
  size_t cdOffset = z.bytes.size();
  for (size_t& o : z.centralOffsets) o += cdOffset;
  z.bytes += central;
  z.bytes += "PK\x05\x06";
  u16(z.bytes, 0);
  u16(z.bytes, 0);
  u16(z.bytes, static_cast<uint32_t>(entries.size()));
  u16(z.bytes, static_cast<uint32_t>(entries.size()));
  u32(z.bytes, static_cast<uint32_t>(central.size()));
  u32(z.bytes, static_cast<uint32_t>(cdOffset));
  u16(z.bytes, 0);
  return z;
}

inline void PutU32(std::string& bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Records what an extraction reported.
class RecordingUnzip : public LuaFramework::ZipUtility::UnzipCallback {
 public:
  bool OnPreUnzip(const LuaFramework::ZipEntry& entry) override {
    seen.push_back(entry.name);
    return skip.count(entry.name) == 0;
  }
  void OnPostUnzip(const LuaFramework::ZipEntry& entry, int64_t position) override {
    written.push_back(entry.name);
    positions.push_back(position);
  }
  void OnFinished(bool result) override { finished.push_back(result); }

  std::set<std::string> skip;
  std::vector<std::string> seen;
  std::vector<std::string> written;
  std::vector<int64_t> positions;
  std::vector<bool> finished;
};

}  // namespace ziptest
