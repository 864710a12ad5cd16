// Whole-file reads and writes (engine/runtime/Files.h, and plain writes of new files) and scratch
// folders shared by the content tool's commands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/runtime/Files.h"

// Files the command makes afresh (nothing to replace, nothing to keep on a crash); every
// file that replaces one goes through engine::WriteFileAtomically.
bool WriteAll(const std::filesystem::path& p, const std::string& bytes);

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
