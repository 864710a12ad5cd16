// The records of bundle and asset loading: one BundleAssetLoad per requested bundle (its
// loaded bundle, use count, read in flight, waiting callbacks, asset loads in progress and
// countdown), one AssetTask per asset load in progress, one AssetCache per cached asset.
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"

namespace Framework {

class BundleAssetLoad;

struct AssetTask {
  engine::AssetKind type = engine::AssetKind::Text;
  std::shared_ptr<engine::AssetBundleRequest> request;
  std::vector<std::function<void(engine::Asset*)>> endLoad;
  std::string assetName;
};

struct AssetCache {
  engine::Handle<engine::Asset> asset;
  double time = 0;  // game time of creation or last use
  std::string bundleName;
};

class BundleAssetLoad {
 public:
  std::shared_ptr<engine::AssetBundle> assetBundle;
  int bundleUseCount = 0;
  std::shared_ptr<engine::AssetBundleCreateRequest> bundleRequest;
  std::vector<std::function<void(BundleAssetLoad*)>> assetBundleLoadCall;
  std::unique_ptr<std::map<std::string, std::shared_ptr<AssetTask>>>
      assetTasks;  // created on first use
  std::string bundleName;
  double unloadCacheTime = -1;  // game time the count last fell to 0; -1 while not counting down
  bool log = false;

  // "{name}  use:{count} | {unloadCacheTime} | [Loaded]|[null] | {frame}".
  std::string ToString() const;
  void AddBundleUseCount(const std::string& from = "");
  void Unload(int count = 1, const std::string& from = "");
  bool CheckBundleUnused() const;
  void UnloadImmediate();
  // Drops everything (the manager is going away); loaded objects stay.
  void Destroy();
  bool HasTasks() const { return assetTasks && !assetTasks->empty(); }

  // The earliest countdown start since the manager last looked; lets the per-frame check
  // skip its walk while nothing can have expired.
  static inline double earliestCountdown = std::numeric_limits<double>::infinity();
};

// Formats a float the way the log lines show times and counts ("-1", "5.016667").
std::string FormatNumber(double v);

}  // namespace Framework
