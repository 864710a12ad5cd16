// A resource manager on a host object with bundles written into its data folder, workers
// inline so loads take an exact number of frames.
#pragma once

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/BundleFile.h"
#include "engine/object/GameObject.h"
#include "shell/resources/ResourceManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

namespace gstest {

using AssetSpec = std::tuple<engine::AssetKind, std::string, std::string>;

// Base for tests that need a ResourceManager. Derived tests write bundles with Put and PutManifest
// and then call Initialize, or let Setup do both.
class ResourceTest : public EngineTest {
 protected:
  // The settings are in place before the manager is created. The fixed key makes stored names
  // repeatable, and version shares its object with AppConst, so a test can change flags through
  // it.
  void SetUp() override {
    EngineTest::SetUp();
    engine::AssetWorker::SetInline(true);
    LuaFramework::AppConst::MD5FileNameKey = "tEstKey0001";
    LuaFramework::AppConst::language = LuaFramework::Language::none;
    LuaFramework::AppConst::DebugMode = false;
    version = std::make_shared<VersionSpace::VersionConfig>();
    LuaFramework::AppConst::VersionInfo = version;
    host = engine::GameObject::Create("GameManager");
    engine::Object::DontDestroyOnLoad(host);
    rm = host->AddComponent<ResourceManager>();
  }
  // The engine is torn down while the workers are still inline; after that the globals go back for
  // tests with other fixtures.
  void TearDown() override {
    EngineTest::TearDown();
    engine::AssetWorker::SetInline(false);
    LuaFramework::AppConst::VersionInfo = nullptr;
    LuaFramework::AppConst::language = LuaFramework::Language::none;
  }

  // DataPath is joined without a separator, so it must end in one.
  std::string DataFile(const std::string& stored) {
    return LuaFramework::Util::DataPath() + stored;
  }
  std::string BundlePath(const std::string& name) {
    return DataFile(LuaFramework::Util::md5FileName(name));
  }
  void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The name goes into the bundle as it is and is hashed for the file name, so it must be spelled
  // as in the manifest, with .ab.
  void Put(const std::string& name, const std::vector<AssetSpec>& assets = {}) {
    engine::BundleWriter w(name);
    for (const auto& [k, n, p] : assets) w.Add(k, n, p);
    WriteFile(BundlePath(name), w.Finish());
  }
  // The manifest is stored under its plain name, without hashing.
  void PutManifest(const std::vector<engine::ManifestEntry>& bundles) {
    engine::BundleWriter w("android");
    w.Add(engine::AssetKind::Manifest, "AssetBundleManifest", engine::EncodeManifest(bundles));
    WriteFile(DataFile("Android"), w.Finish());
  }
  // Writes the bundles (each with one text asset "t") and a manifest of them, then initialises.
  void Setup(const std::vector<engine::ManifestEntry>& bundles) {
    for (const auto& b : bundles)
      Put(b.name, {{engine::AssetKind::Text, "t", "text of " + b.name}});
    PutManifest(bundles);
    rm->Initialize(nullptr);
  }
  // Returns null when there is no record. The map keeps ownership.
  Framework::BundleAssetLoad* Rec(const std::string& real) {
    auto* r = rm->bundleAssetLoadMap.Find(real);
    return r ? r->get() : nullptr;
  }
  // A record can exist before its bundle does, so both are checked.
  bool IsLoaded(const std::string& real) {
    auto* r = Rec(real);
    return r && r->assetBundle;
  }

  std::shared_ptr<VersionSpace::VersionConfig> version;
  engine::GameObject* host = nullptr;
  ResourceManager* rm = nullptr;
};

}  // namespace gstest
