// Built-in resources: text assets and scenes shipped in the application folder's Resources/.
// A text asset "string_cn" is Resources/string_cn.txt (or .bytes, .json); a scene "main" is
// Resources/main.scene.json.
#pragma once

#include <optional>
#include <string>

namespace engine {

class Resources {
 public:
  // The text (raw bytes) of a text asset, or nothing when there is none.
  static std::optional<std::string> LoadText(const std::string& name);
  static bool SceneExists(const std::string& name);
  static std::string ScenePath(const std::string& name);
  // The folder, Application::dataPath() + "/Resources" unless set.
  static std::string Folder();
  static void SetFolder(std::string folder);
};

}  // namespace engine
