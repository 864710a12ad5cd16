// Whole-file reads and writes and scratch folders shared by the content tool's commands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> ReadAll(const std::filesystem::path& p);
// Replaces the file's contents; false when it cannot be written.
bool WriteAll(const std::filesystem::path& p, const std::string& bytes);
// Through a temporary name beside it, so a reader never sees half a file.
bool WriteAtomically(const std::filesystem::path& p, const std::string& bytes);

// A fresh folder under the system temp folder (named prefix-pid-random), removed with its
// contents when the command ends, whatever the outcome.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
