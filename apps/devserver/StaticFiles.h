// Maps request paths to files under the served root, refusing anything that would leave it
// ("..", symlinks pointing out) and hiding the server's own state folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace devserver {

enum class FileLookup { Found, NotFound, Forbidden, BadRequest };

struct StaticFile {
  FileLookup status = FileLookup::NotFound;
  std::filesystem::path path;  // canonical, when found
  uint64_t size = 0;
  std::string_view contentType;
};

class StaticFiles {
 public:
  // The folder under root that is never served (it holds the TLS keys).
  static constexpr std::string_view kStateFolder = ".devserver";

  // root must exist; it is made canonical here.
  explicit StaticFiles(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }

  // path: the request target's path part, still percent-encoded, starting with '/'.
  // A folder is served through its index.html.
  StaticFile Resolve(std::string_view path) const;

  static std::string_view ContentType(const std::filesystem::path& file);
  // A relative file name as a request path part: unreserved bytes and '/' as they are, the
  // rest percent-encoded.
  static std::string EncodePath(std::string_view path);

 private:
  StaticFile Inside(const std::filesystem::path& candidate) const;
  std::filesystem::path root_;
};

}  // namespace devserver
