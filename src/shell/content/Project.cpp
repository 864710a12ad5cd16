/*
 * Walks from a path up through its parent folders until one holds a project file, then turns that
 * file's optional fields into paths under that folder. The nearest project file wins: the walk
 * ends there even when the file cannot be parsed, and the caller gets an error. AppFolderFor lets
 * an explicit option skip the search and turns "no project" into an error.
 */
#include "shell/content/Project.h"

#include <rapidjson/document.h>

#include "engine/runtime/Files.h"

namespace fs = std::filesystem;

engine::Result<std::optional<Project>> FindProject(const fs::path& start) {
  using R = engine::Result<std::optional<Project>>;
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  if (ec) return std::optional<Project>();
  dir = dir.lexically_normal();
  // "/a/b/" ends in an empty part, so its parent is "/a/b"; without this the first step up would
  // only drop the slash.
  if (!dir.has_filename()) dir = dir.parent_path();
  // A file, or a path that does not exist, is searched from its parent.
  if (!fs::is_directory(dir, ec)) dir = dir.parent_path();
  // Bounded: a path has few parts, and the root is its own parent.
  for (int depth = 0; depth < 256; ++depth) {
    const fs::path file = dir / Project::kFile;
    if (fs::is_regular_file(file, ec)) {
      auto text = engine::ReadFileBytes(file);
      rapidjson::Document doc;
      if (text) doc.Parse(text->data(), text->size());
      if (!text || doc.HasParseError() || !doc.IsObject())
        return R::Fail(file.string() + " is not a JSON object; `gameshell-content new` writes " +
                       "{\"content\": \"content\", \"app\": \"app\", \"keys\": \"keys\"}");
      // A field that is missing or not a string falls back to its own name: without "app", a
      // project in /g uses /g/app. An absolute value replaces dir, as path's operator/ does.
      auto folder = [&](const char* name) {
        auto it = doc.FindMember(name);
        return dir / (it != doc.MemberEnd() && it->value.IsString() ? it->value.GetString() : name);
      };
      return std::optional<Project>(Project{dir, folder("content"), folder("app"), folder("keys")});
    }
    // The root has been checked by now and has nothing above it.
    if (!dir.has_relative_path()) break;
    dir = dir.parent_path();
  }
  return std::optional<Project>();
}

engine::Result<std::string> AppFolderFor(const std::optional<std::string>& appOption,
                                         const fs::path& from, const std::string& command) {
  using R = engine::Result<std::string>;
  if (appOption) return *appOption;
  auto project = FindProject(from);
  if (!project) return R::Fail(command + ": " + project.error());
  if (*project) return (*project)->app.string();
  return R::Fail(command + ": no --app DIR given, and " + from.string() +
                 " is in no project made by `gameshell-content new`: pass --app DIR, the app "
                 "folder whose gameshell.json holds the keys the content is built with");
}
