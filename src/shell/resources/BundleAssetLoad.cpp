/*
 * Keeps the use count and the unload countdown of one bundle. Gaining a user stops the countdown;
 * losing the last one stamps the current time, and the manager's per-frame check frees the bundle
 * later through UnloadImmediate.
 */
#include "shell/resources/BundleAssetLoad.h"

#include <cstdio>

#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace Framework {

std::string FormatNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

std::string BundleAssetLoad::ToString() const {
  return bundleName + "  use:" + std::to_string(bundleUseCount) + " | " +
         FormatNumber(unloadCacheTime) + " | " + (assetBundle ? "[Loaded]" : "[null]") + " | " +
         std::to_string(engine::Time::frameCount());
}

void BundleAssetLoad::AddBundleUseCount(const std::string& from) {
  if (log) engine::Log::Warning("[AddBundleUseCount] " + ToString() + " || from: " + from);
  unloadCacheTime = -1;
  bundleUseCount = bundleUseCount <= 0 ? 1 : bundleUseCount + 1;
}

void BundleAssetLoad::Unload(int count, const std::string& from) {
  if (log)
    engine::Log::Warning("[Unload] " + ToString() + " || --" + std::to_string(count) +
                         " from: " + from);
  // A record without a bundle, as after a failed read, gets its count set to 0 but starts no
  // countdown.
  if (!assetBundle) {
    engine::Log::Warning("[Unload assetBundle == null] " + ToString() + " || --" +
                         std::to_string(count) + " from: " + from);
    bundleUseCount = 0;
    return;
  }
  // From a count of 2, Unload(1) leaves 1 and returns, while Unload(3) gives -1, which becomes 0
  // and starts the countdown. A call at 0 restarts the countdown from now.
  if (bundleUseCount > 0) {
    bundleUseCount -= count;
    if (bundleUseCount > 0) return;
  }
  bundleUseCount = 0;
  unloadCacheTime = engine::Time::time();
  if (unloadCacheTime < earliestCountdown) earliestCountdown = unloadCacheTime;
}

// An asset load in progress keeps an unused bundle from being freed under it.
bool BundleAssetLoad::CheckBundleUnused() const { return bundleUseCount == 0 && !HasTasks(); }

void BundleAssetLoad::UnloadImmediate() {
  unloadCacheTime = -1;
  if (assetBundle) {
    assetBundle->Unload(true);
    assetBundle = nullptr;
    if (log)
      engine::Log::Info("[OnLoadAssetBundle UnloadImmediate]: " + bundleName + " " +
                        std::to_string(engine::Time::frameCount()));
  } else {
    engine::Log::Info("[OnLoadAssetBundle UnloadImmediate]: " + bundleName + " " +
                      std::to_string(engine::Time::frameCount()) + "  assetBundle == null");
  }
}

void BundleAssetLoad::Destroy() {
  // Waiting callbacks are dropped without being called, before the read is aborted.
  assetTasks.reset();
  assetBundleLoadCall.clear();
  if (bundleRequest) {
    bundleRequest->Abort();
    bundleRequest = nullptr;
  }
  bundleUseCount = 0;
  unloadCacheTime = -1;
  if (assetBundle) {
    assetBundle->Unload(false);
    assetBundle = nullptr;
  }
}

}  // namespace Framework
