// Scenes: named sets of root objects. One scene is active; loading a scene in single mode
// destroys the objects of the others except those kept with DontDestroyOnLoad.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  const std::string& name() const { return name_; }
  std::vector<GameObject*> GetRootGameObjects() const;
  int rootCount() const { return static_cast<int>(roots_.size()); }

 private:
  friend class World;
  friend class Object;
  friend class GameObject;
  friend class Transform;
  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

enum class LoadSceneMode { Single, Additive };

// A scene load that happens at the end of a frame; progress is 0.9 until it is done.
struct SceneLoadOperation {
  std::string sceneName;
  bool isDone = false;
  float progress = 0.9f;
};

// Where scenes come from: whether a name exists, and building its objects into the given
// (new, active) scene. The built-in resources set the default; bundles add theirs later.
struct SceneBuilder {
  std::function<bool(const std::string& name)> exists;
  std::function<bool(const std::string& name, Scene& into)> build;
};

class SceneManager {
 public:
  // Loads at once: in single mode, every object outside the don't-destroy-on-load set is
  // destroyed first. Returns false (and logs an error) when the scene does not exist.
  static bool LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  static Scene& GetActiveScene();
  static void SetSceneBuilder(SceneBuilder builder);
  // Another place scenes come from, asked before the builder (asset bundles add theirs).
  static void AddSceneSource(SceneBuilder source);
  // Starts loading at the end of the current (or next) frame, replacing the loaded scenes.
  // Null, with an error line, when no scene has that name.
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name);
};

}  // namespace engine
