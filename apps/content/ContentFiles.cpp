/*
 * Reads and writes whole files as raw bytes, reporting failure through the return value and never
 * through a message.
 */
#include "ContentFiles.h"

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::optional<std::string> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return s;
}

bool WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(o.flush());
}

// If writing the temporary file fails, the rename is not reached and the file at p keeps its old
// contents.
bool WriteAtomically(const fs::path& p, const std::string& bytes) {
  fs::path tmp = p;
  tmp += ".tmp";
  if (!WriteAll(tmp, bytes)) return false;
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}
