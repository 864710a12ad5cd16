// The resource manager: bundles resolved by language, loaded with their dependencies first,
// counted by their users and released a while after the last one goes; single assets loaded
// out of them without blocking a frame, shared while in flight and cached for a while.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/object/Component.h"
#include "engine/object/Scene.h"
#include "engine/reflect/Value.h"
#include "shell/resources/BundleAssetLoad.h"
#include "shell/resources/OrderedMap.h"

namespace engine {
// Forward declarations are enough here because the signatures below use these types only through
// pointers or Handle; a source file that touches their members has to include the full headers.
class Image;
class RawImage;
class SpriteRenderer;
class GameObject;
class Transform;
}  // namespace engine

// State sits on two levels: one shared record per bundle in bundleAssetLoadMap, and assets grouped
// by kind in assetCaches. Results mostly arrive through callbacks, and the declarations don't
// promise whether a callback runs before or after the call returns, so callers should work with
// either.
class ResourceManager : public engine::Component {
  GS_OBJECT(ResourceManager, engine::Component)

 public:
  using BundleCall = std::function<void(Framework::BundleAssetLoad*)>;
  using AssetCall = std::function<void(engine::Asset*)>;

  // The live resource manager, for code that is not a manager.
  static inline engine::Handle<ResourceManager> main;

  // Bundle name to the names it depends on. Look up with find: operator[] would insert an empty
  // list for an unknown name, making it look like a known bundle without dependencies.
  std::unordered_map<std::string, std::vector<std::string>> dependenciesMap;
  // Kinds in the order first cached, each with its entries in insertion order.
  std::vector<std::pair<engine::AssetKind, Framework::OrderedMap<Framework::AssetCache>>>
      assetCaches;
  // Spelled like a constant but an ordinary member, so it can change at run time and starts at 10
  // for each instance.
  float ASSET_MAX_CACHE_TIME = 10;
  // Records are shared, so erasing an entry here destroys the record only if nobody else holds it.
  // The raw pointer a BundleCall receives keeps nothing alive.
  Framework::OrderedMap<std::shared_ptr<Framework::BundleAssetLoad>> bundleAssetLoadMap;
  std::string artsLoadPath;
  float BUNDLE_CACHE_TIME = 0;
  // Null until a scene load operation is assigned, so test it before reading progress from it.
  std::shared_ptr<engine::SceneLoadOperation> sceneLoadingasync;
  std::string sceneLoadingName;

  // ---- bundles
  void Initialize(std::function<void()> initOK);
  void LoadBundle(const std::string& abName, std::function<void(bool)> callback);
  void LoadAssetBundle(const std::string& abName, BundleCall callback);
  engine::AssetBundle* GetAB(const std::string& abName);
  float GetABLoadProgress(const std::string& abName);
  // Give realName explicitly whenever from is given: a string literal in second place would
  // convert to bool and be taken as true. The same holds for UnloadAsset, where count also comes
  // before from.
  void AddBundleCount(const std::string& abName, bool realName = false,
                      const std::string& from = "");
  void UnloadAsset(const std::string& abName, bool realName = false, int count = 1,
                   const std::string& from = "");
  std::string GetRealBundleName(const std::string& abName) const;
  // The name is fixed, whatever platform the program runs on.
  static std::string GetMainManifestName() { return "Android"; }
  void SetBundleCache(float time);
  void SetAssetCache(float time);
  // The stored file of a content file name: the data folder's copy, else the packaged one.
  std::string GetFileLoadPath(const std::string& fileName) const;
  void LoadBytes(const std::string& name, std::function<void(const engine::reflect::Bytes&)> func,
                 bool needDecrypt = false, bool isAsync = false);
  // Leaving out onProgress gives an empty std::function, and calling an empty one throws
  // std::bad_function_call, so it has to be tested before use. The optional callbacks of SetImage,
  // SetSpriteRender and SetRawImage need the same test.
  void LoadScene(const std::string& sceneName, std::function<void(float)> onProgress = nullptr,
                 bool isReload = false);
  void PrintInfo();

  // ---- assets
  void LoadPrefab(const std::string& abName, const std::string& assetName,
                  std::function<void(engine::Prefab*)> func);
  void CreateGameObject(const std::string& abName, const std::string& assetName,
                        engine::Transform* parent, bool inWorldSpace,
                        std::function<void(engine::GameObject*)> callback);
  // Returns the object directly, while CreateGameObject hands it to a callback.
  engine::GameObject* CreateGObjWithRes(const std::string& path, engine::Transform* parent,
                                        bool inWorldSpace);
  void LoadRawImage(const std::string& abName, const std::string& assetName,
                    std::function<void(engine::Texture2D*)> callback);
  void LoadAudioClip(const std::string& abName, const std::string& assetName,
                     std::function<void(engine::AudioClip*)> func);
  void SetImage(engine::Image* image, const std::string& abName, const std::string& assetName,
                std::function<void(engine::Sprite*)> callback = nullptr);
  void SetSpriteRender(engine::SpriteRenderer* render, const std::string& abName,
                       const std::string& assetName,
                       std::function<void(engine::Sprite*)> callback = nullptr);
  void SetRawImage(engine::RawImage* rawImage, const std::string& abName,
                   const std::string& assetName,
                   std::function<void(engine::Texture2D*)> callback = nullptr);
  void SetNetRawImage(engine::RawImage* rawImage, const std::string& url);
  engine::Object* LoadConfig(const std::string&) { return nullptr; }

  void LoadAsset(engine::AssetKind kind, const std::string& assetName,
                 Framework::BundleAssetLoad* load, AssetCall callback);
  // The kind is part of the lookup: an asset cached under one kind isn't found when asked for as
  // another, because each kind has its own map in assetCaches.
  engine::Asset* GetCacheAsset(engine::AssetKind kind, const std::string& bundleName,
                               const std::string& assetName);
  void CacheAsset(engine::AssetKind kind, const std::string& bundleName,
                  const std::string& assetName, engine::Asset* asset);
  static std::string GetAssetName(const std::string& assetName);
  void CheckAssetCacheOutTime();
  void CheckBundleOutTime();

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Framework::BundleAssetLoad* AddBundleLoadCall(const std::string& realName, BundleCall callback);
  void _LoadAssetBundle(const std::string& realName, BundleCall callback);
  void BeginLoadAssetBundle(const std::string& realName);
  void LoadEnd(Framework::BundleAssetLoad* record);
  void UnloadImmediateBundle(const std::string& name);
  void LoadManifestSync(const std::string& fileName, std::function<void(bool)> done);
  void InitManifest(engine::AssetBundle& bundle);
  // The list comes in as const and the result is a new vector, so the caller's list, possibly the
  // one stored in dependenciesMap, stays unchanged.
  std::vector<std::string> UnlockDependency(const std::string& key,
                                            const std::vector<std::string>& list);
  // The cached asset or a load of the kind out of the bundle, delivered to callback.
  void LoadKind(engine::AssetKind kind, const std::string& abName, const std::string& assetName,
                AssetCall callback);
  std::shared_ptr<Framework::BundleAssetLoad> Record(const std::string& realName);

  // Takes the shared_ptr by value, so the read can hold its own share of the record and outlast
  // its removal from bundleAssetLoadMap. StartAssetLoad does the same for record and task.
  void StartBundleRead(std::shared_ptr<Framework::BundleAssetLoad> record);
  // Whether the bundle has a file in the data folder or the packaged content.
  bool BundleFileExists(const std::string& realName) const;
  void StartAssetLoad(std::shared_ptr<Framework::BundleAssetLoad> record,
                      std::shared_ptr<Framework::AssetTask> task);
  // Path and func are taken by value, unlike the name reference in LoadBytes: a routine can go on
  // after its starter has returned, when a reference to the caller's string could dangle.
  engine::Routine OnLoadBytes(std::string path,
                              std::function<void(const engine::reflect::Bytes&)> func,
                              bool needDecrypt);
  engine::Routine OnSceneProgress(std::function<void(float)> onProgress);
  // The image is passed as a Handle instead of the raw pointer SetNetRawImage receives, since it
  // may be destroyed while the texture is still being fetched and a raw pointer couldn't show
  // that.
  engine::Routine OnNetTexture(engine::Handle<engine::RawImage> rawImage, std::string url);
  engine::Routine OnFileTexture(engine::Handle<engine::RawImage> rawImage, std::string url);

  std::vector<std::string> loadingStack_;  // bundles whose dependencies are being requested
  // Infinity stands for no expiry known yet: the minimum of it and a first time of 12.5 is 12.5,
  // and no finite clock value reaches it.
  double assetCacheEarliest_ = std::numeric_limits<double>::infinity();
};
