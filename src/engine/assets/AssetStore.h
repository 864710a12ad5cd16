// Ownership of every asset object: by the bundle that loaded it, or orphaned (run-time
// assets, and those of bundles unloaded without their objects) until nothing uses them.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/assets/Asset.h"

namespace engine {

class AssetStore {
 public:
  // Takes ownership; owner is the loading bundle or null.
  template <class T>
  static T* Add(std::unique_ptr<T> asset, const void* owner) {
    T* raw = asset.get();
    AddOwned(std::unique_ptr<Asset>(std::move(asset)), owner);
    return raw;
  }
  // Destroys every asset of the owner.
  static void DestroyOwned(const void* owner);
  // Keeps the owner's assets alive as orphans.
  static void Orphan(const void* owner);
  // Destroys orphans that no live component field (and no live sprite) refers to.
  // Returns how many were destroyed.
  static size_t UnloadUnusedAssets();
  // Destroys one asset; false when it is not in the store.
  static bool Destroy(Object* obj);
  static void DestroyAll();
  static size_t Count();

 private:
  static void AddOwned(std::unique_ptr<Asset> asset, const void* owner);
};

}  // namespace engine
