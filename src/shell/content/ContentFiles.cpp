/*
 * Writes whole files and keeps a temporary folder that is deleted along with its Scratch object.
 */
#include "shell/content/ContentFiles.h"

#include <unistd.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

bool WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream o(p, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), std::streamsize(bytes.size()));
  // Flushing first lets a late write error, such as a full disk, show in the result.
  return bool(o.flush());
}

Scratch::Scratch(const std::string& prefix) {
  std::random_device rd;
  path_ = fs::temp_directory_path() /
          (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

Scratch::~Scratch() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}
