// Development runs of a content source folder: the source is built into a private app folder
// (nothing is written into the source), watched, and on a change rebuilt and reloaded into
// the running game: changed scripts are run again with the game's state kept, panels made
// from changed layouts are made again in their place, changed textures and sprites are
// swapped under the objects that show them. A reload that fails keeps the running version and
// shows why in the log and over the game.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/BundleFile.h"
#include "engine/object/Handle.h"
#include "engine/runtime/Result.h"

namespace engine {
class FolderWatch;
class GameObject;
}  // namespace engine

class Scratch;

class LiveReload {
 public:
  // Writes after which the watcher waits this long for quiet before it rebuilds.
  static constexpr double kQuietSeconds = 0.08;

  // Finds the app template (templateDir, else that of the project source is in; source may be
  // the project's root), makes the private folders and builds the content into them. Fails
  // with what to do when there is no template or the first build fails.
  static engine::Result<std::unique_ptr<LiveReload>> Prepare(
      const std::filesystem::path& source, const std::optional<std::filesystem::path>& templateDir);
  ~LiveReload();
  LiveReload(const LiveReload&) = delete;
  LiveReload& operator=(const LiveReload&) = delete;

  // The private app folder the player boots, and its private data folder.
  std::filesystem::path appDir() const;
  std::filesystem::path dataDir() const;
  const std::filesystem::path& source() const { return source_; }

  // Watches the source and adds the frame step that rebuilds and reloads. The step outlives
  // a Restart of the game: the restarted game loads the latest build, and later changes
  // reload into it.
  engine::Result<void> Start();

  // Rebuilds now and reloads what changed (the frame step calls it once writes settle).
  // False when the build or a reload failed; the running version then stays.
  bool RebuildAndReload();

 private:
  LiveReload() = default;
  void Step();
  void ShowError(const std::string& text);
  void ClearError();

  std::filesystem::path source_, template_;
  std::unique_ptr<Scratch> scratch_;
  std::unique_ptr<engine::FolderWatch> watch_;
  std::map<std::string, engine::BundleFile> built_;  // each bundle as last built, by name
  int system_ = -1;
  engine::Handle<engine::GameObject> overlay_;  // the error text over the game
};
