/*
 * Turns a request path into a file that may be served, and a file name back into a request path.
 * Resolve decodes the path, walks its segments down from the canonical root and hands the
 * candidate to Inside, which follows symlinks and decides whether the real location may be shown.
 * Only then are the size and content type filled in. The root is fixed at construction, so lookups
 * share no changing state. EncodePath is the counterpart of the decoding step: what it produces,
 * Resolve reads back as the same name.
 */
#include "StaticFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/runtime/Text.h"

namespace devserver {
namespace {

namespace fs = std::filesystem;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives nothing for a cut-off or non-hex escape: "%41" becomes "A", while "%4" and "%zz" fail.
std::optional<std::string> PercentDecode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return std::nullopt;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Refuses a zero byte whether it came raw or as "%00", since file system calls take C strings
    // and would end the name there.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

}  // namespace

StaticFiles::StaticFiles(const fs::path& root) {
  std::error_code ec;
  root_ = fs::canonical(root, ec);
  if (ec || !fs::is_directory(root_))
    throw std::runtime_error("the root folder " + root.string() + " does not exist");
}

// The outcome is in the status: BadRequest for a malformed path, Forbidden for "..", otherwise
// whatever Inside decides.
StaticFile StaticFiles::Resolve(std::string_view path) const {
  StaticFile result;
  if (path.empty() || path.front() != '/') {
    result.status = FileLookup::BadRequest;
    return result;
  }
  std::optional<std::string> decoded = PercentDecode(path);
  if (!decoded) {
    result.status = FileLookup::BadRequest;
    return result;
  }

  // Segments are checked after decoding, so "%2e%2e" and "..%2f" are refused like "..".
  fs::path candidate = root_;
  std::string_view rest = *decoded;
  while (!rest.empty()) {
    size_t cut = rest.find('/');
    std::string_view segment = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    // Empty segments are dropped, so "/css//./a.css" and "/css/a.css" name the same file.
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      result.status = FileLookup::Forbidden;
      return result;
    }
    candidate /= std::string(segment);
  }

  result = Inside(candidate);
  // index.html goes through Inside as well, because it may itself be a symlink leading elsewhere.
  if (result.status == FileLookup::Found && fs::is_directory(result.path))
    result = Inside(result.path / "index.html");
  if (result.status != FileLookup::Found) return result;

  std::error_code ec;
  // What is left may still be a folder or a device; a default StaticFile reports it as NotFound.
  if (!fs::is_regular_file(result.path, ec)) return StaticFile{};
  result.size = fs::file_size(result.path, ec);
  if (ec) return StaticFile{};
  result.contentType = ContentType(result.path);
  return result;
}

// Follows symlinks, then insists the real file is still under the root.
StaticFile StaticFiles::Inside(const fs::path& candidate) const {
  StaticFile result;
  std::error_code ec;
  fs::path real = fs::canonical(candidate, ec);
  if (ec) return result;
  // Compares whole path components: with root /srv/www, the file /srv/www2/a gives "../www2/a" and
  // is refused, though its text starts with the root's.
  fs::path relative = real.lexically_relative(root_);
  if (relative.empty() || *relative.begin() == "..") {
    result.status = FileLookup::Forbidden;
    return result;
  }
  // Tested on the canonical path, so a symlink into the state folder is hidden too. The answer is
  // NotFound, not Forbidden.
  if (*relative.begin() == kStateFolder) return result;
  result.status = FileLookup::Found;
  result.path = std::move(real);
  return result;
}

std::string_view StaticFiles::ContentType(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".lua", "text/plain; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".xml", "application/xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".zip", "application/zip"},
      {".wasm", "application/wasm"},
      {".ogg", "audio/ogg"},
  }};
  // Only the last extension counts, in any case: "LOGO.PNG" is image/png, "a.tar.gz" is looked up
  // as ".gz" and gets the fallback.
  std::string ext = engine::AsciiLower(file.extension().string());
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::string StaticFiles::EncodePath(std::string_view path) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would be invalid for isalnum and would index digits
  // out of range. A space becomes "%20" and "%" becomes "%25".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += char(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace devserver
