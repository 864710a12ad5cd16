// Projects made by `gameshell-content new`: a gameshell-project.json at the root names the
// content source, the app template and the keys folder. The tools find it from the folder they
// are given upward (never from the working directory), so a command inside a project needs no
// --app.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/runtime/Result.h"

struct Project {
  static constexpr const char* kFile = "gameshell-project.json";
  std::filesystem::path root;
  std::filesystem::path content;  // the content source
  std::filesystem::path app;      // the app template: gameshell.json and Resources/
  std::filesystem::path keys;     // the package signing key, outside content and app
};

// The project holding start (start itself or a folder above it), or nothing. A project file
// that cannot be read as one is an error rather than no project.
engine::Result<std::optional<Project>> FindProject(const std::filesystem::path& start);

// The app folder a command takes its settings from: --app when given, else the project's app
// template found from `from` upward; otherwise an error naming the option.
engine::Result<std::string> AppFolderFor(const std::optional<std::string>& appOption,
                                         const std::filesystem::path& from,
                                         const std::string& command);
