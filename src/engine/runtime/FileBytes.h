// Reading a whole file at once, into a buffer of the file's size.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// The bytes of a regular file, or nothing when it cannot be opened or read or is not a
// regular file (errno then tells why).
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

}  // namespace engine
