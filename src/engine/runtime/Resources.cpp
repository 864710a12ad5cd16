/*
 * Finds text assets and scenes by name under one resource folder, and at static initialisation
 * installs a scene builder that loads scenes from there. The folder is worked out on each call, so
 * SetFolder affects later lookups, including the builder's.
 */
#include "engine/runtime/Resources.h"

#include <filesystem>

#include "engine/object/Layout.h"
#include "engine/object/Scene.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {
// A function-local static, so it is ready even when called during another file's static
// initialisation. Empty means the default folder.
std::string& FolderOverride() {
  static std::string f;
  return f;
}

// Names are resource paths ("Scenes/main", "string_cn"); nothing may climb out of the folder.
bool SafeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  std::filesystem::path p(name);
  // Compares whole path parts: "a/../b" is refused, while "a..b" is an ordinary name.
  for (const auto& part : p)
    if (part == "..") return false;
  return true;
}

// Scenes come from Resources/<name>.scene.json unless another builder replaces this one.
const bool kSceneBuilderInstalled = [] {
  // The first function answers whether a scene exists, the second builds it; false means the file
  // could not be read or its layout did not load, and only the latter is logged here.
  SceneManager::SetSceneBuilder(
      {[](const std::string& name) { return Resources::SceneExists(name); },
       [](const std::string& name, Scene&) {
         auto text = ReadFileBytes(Resources::ScenePath(name));
         if (!text) return false;
         auto r = Layout::Load(*text, Resources::ScenePath(name));
         if (!r) {
           Log::Error(r.error());
           return false;
         }
         return true;
       }});
  return true;
}();
}  // namespace

std::string Resources::Folder() {
  return FolderOverride().empty() ? Application::dataPath() + "/Resources" : FolderOverride();
}

void Resources::SetFolder(std::string folder) { FolderOverride() = std::move(folder); }

std::optional<std::string> Resources::LoadText(const std::string& name) {
  if (!SafeName(name)) return std::nullopt;
  // The first readable match wins, so "a" picks a.txt over a.json. The empty extension comes last
  // and lets a full name such as "a.json" work.
  for (const char* ext : {".txt", ".bytes", ".json", ""}) {
    std::filesystem::path p = std::filesystem::path(Folder()) / (name + ext);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    if (auto t = ReadFileBytes(p)) return std::move(*t);
  }
  return std::nullopt;
}

std::string Resources::ScenePath(const std::string& name) {
  return Folder() + "/" + name + ".scene.json";
}

bool Resources::SceneExists(const std::string& name) {
  std::error_code ec;
  return SafeName(name) && std::filesystem::is_regular_file(ScenePath(name), ec);
}

}  // namespace engine
