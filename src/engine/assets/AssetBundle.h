// A loaded bundle file: assets loaded out of it by name and kind, synchronously or
// asynchronously (completing in a later frame; texture decoding runs on a worker), and
// unloading with or without the objects loaded from it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/BundleFile.h"

namespace engine {

class AssetBundle;

// An operation that finishes in a later frame; routines wait for it with
// `co_await Until([op] { return op->isDone(); })`.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.0f : progress_; }
  // Called once, on the main thread, when it finishes (at once if it has).
  void OnCompleted(std::function<void()> fn);

 protected:
  void Finish();
  float progress_ = 0;

 private:
  bool done_ = false;
  std::vector<std::function<void()>> completed_;
};

class AssetBundleCreateRequest final : public AsyncOperation {
 public:
  std::shared_ptr<AssetBundle> assetBundle;  // null on failure
  std::string error;                         // why it failed
  std::string path;                          // the file that was read (or tried last)
  // Drops the result when it arrives (the bundle is unloaded at once).
  void Abort() { aborted_ = true; }

 private:
  friend class AssetBundle;
  bool aborted_ = false;
};

class AssetBundleRequest final : public AsyncOperation {
 public:
  Asset* asset() const { return asset_.Get(); }

 private:
  friend class AssetBundle;
  Handle<Asset> asset_;
};

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
 public:
  ~AssetBundle();

  // Parses a bundle held in memory; fails with the reason on a malformed file.
  static Result<std::shared_ptr<AssetBundle>> LoadFromMemory(std::string bytes);
  // Reads and parses the file on a worker; the request finishes in a later frame.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(std::string path);
  // The same, reading `fallback` when no file is at `path` (decided on the worker, so the
  // main thread makes no file-system call).
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(std::string path,
                                                                     std::string fallback);
  // The loaded bundle of this name, or null.
  static std::shared_ptr<AssetBundle> FindLoaded(const std::string& name);
  // Turns a bundle name as written in layouts into a loaded bundle's name; the default
  // lower-cases it and adds ".ab". The resource manager installs its language rules.
  static std::string ResolveName(const std::string& name);
  static void SetNameResolver(std::function<std::string(const std::string&)> resolver);

  const std::string& name() const { return file_.name(); }
  bool isLoaded() const { return loaded_; }
  const BundleFile& file() const { return file_; }
  bool Contains(std::string_view assetName, AssetKind kind) const;

  // The asset now (decoding on this thread); the same object for repeated loads. Null
  // when the bundle has no such asset, it cannot be decoded, or the bundle is unloaded.
  Asset* LoadAsset(std::string_view assetName, AssetKind kind);
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string assetName, AssetKind kind);
  // The manifest stored in this bundle, if it is one.
  std::optional<std::vector<ManifestEntry>> LoadManifest() const;

  // Takes a rebuilt copy of this bundle's file (same name) in place of the one it was
  // loaded from, for development runs: the assets loaded from a bundle of this name keep
  // their objects, so everything that points at them sees the new content (pixels, sprite
  // regions, texts, layouts, sounds); an asset that fails to decode keeps its old content,
  // with a warning. Returns every entry whose bytes differ from before or that is new.
  std::vector<std::pair<AssetKind, std::string>> Refresh(BundleFile file);
  // The same for a bundle name whether it is loaded or not: the loaded bundle of after's
  // name, if any, reads from after from now on, and every live asset loaded from a bundle of
  // that name (also one unloaded while its assets stayed in use) whose entry differs from
  // before (null: all differ) takes the new content.
  static std::vector<std::pair<AssetKind, std::string>> Refresh(const BundleFile* before,
                                                                BundleFile after);
  // Unloads the bundle; with unloadAllLoadedObjects its assets are destroyed, otherwise
  // they stay (as orphans, see AssetStore::UnloadUnusedAssets).
  void Unload(bool unloadAllLoadedObjects);

 private:
  explicit AssetBundle(BundleFile file);
  static std::shared_ptr<AssetBundle> Register(BundleFile file);
  Asset* Loaded(const BundleEntry& e) const;
  Asset* Create(const BundleEntry& e, Texture2D::Decoded* decoded);
  static std::vector<std::pair<AssetKind, std::string>> Refresh(AssetBundle* target,
                                                                const BundleFile* before,
                                                                BundleFile after);
  void LoadTextureAsync(const BundleEntry& e, std::function<void(Texture2D*)> done);

  BundleFile file_;
  bool loaded_ = true;
  std::map<std::pair<AssetKind, std::string>, Handle<Asset>, std::less<>> assets_;
};

}  // namespace engine
