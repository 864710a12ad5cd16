/*
 * Exercises loading single assets out of bundles: callbacks, the asset cache, and the references
 * that caches and created objects hold on a bundle. Nothing arrives by itself; each test steps
 * frames, and a first load takes one frame for the bundle and another for the asset. Cached assets
 * are delivered inside the call. The checks read the manager's records directly, where
 * bundleUseCount is the sum of the cache's reference and those of the objects using the bundle.
 */
#include <fstream>

#include "ResourceTestSupport.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "shell/resources/BundleObj.h"

using engine::AssetKind;
using engine::LogCapture;
using engine::LogLevel;

namespace {

std::string AtlasPng() {
  std::ifstream in(std::string(GS_SOURCE_DIR) + "/samples/demo/bundles/common/atlas/atlas.png",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 64 here agrees with the width of the atlas texture, which the last test checks after loading
// the same picture.
std::string FullSprite(const std::string& texture) {
  engine::SpriteData s;
  s.texture = texture;
  s.rect[2] = 64;
  s.rect[3] = 32;
  return engine::EncodeSprite(s);
}

class AssetLoadingTest : public gstest::ResourceTest {
 protected:
  // Both bundles hold a texture and a sprite under the same names, so a test can tell from the
  // bundle alone which one was delivered. The manifest gives them no dependencies, so use counts
  // come only from caches and objects.
  void SetUp() override {
    ResourceTest::SetUp();
    Put("ui/a.ab",
        {{AssetKind::Template, "Panel", R"({"name":"Panel","children":[{"name":"Icon"}]})"},
         {AssetKind::Texture, "atlas", AtlasPng()},
         {AssetKind::Sprite, "gold", FullSprite("atlas")}});
    Put("ui/b.ab", {{AssetKind::Texture, "atlas", AtlasPng()},
                    {AssetKind::Sprite, "gold", FullSprite("atlas")}});
    PutManifest({{"ui/a.ab", {}}, {"ui/b.ab", {}}});
    rm->Initialize(nullptr);
    Frames(2);  // countdowns need a start time above 0
  }
  // Adds up the inner maps, so two assets cached under one key count as two entries.
  size_t Cached() {
    size_t n = 0;
    for (auto& [k, m] : rm->assetCaches) n += m.size();
    return n;
  }
};

}  // namespace

// The two requests differ in the bundle's letter case and in the folder before the asset name, yet
// they must end up in one task. Both callbacks then get the same prefab, in the order of the
// calls.
TEST_F(AssetLoadingTest, ConcurrentLoadsShareOneLoadAndCallBackInOrder) {
  std::vector<std::pair<int, engine::Prefab*>> got;
  rm->LoadPrefab("UI/A", "Panel", [&](engine::Prefab* p) { got.emplace_back(1, p); });
  rm->LoadPrefab("ui/a", "prefabs/Panel", [&](engine::Prefab* p) { got.emplace_back(2, p); });
  Frames(1);  // the bundle arrives
  ASSERT_EQ(Rec("ui/a.ab")->assetTasks->size(), 1u);
  EXPECT_TRUE(got.empty());
  Frames(1);  // the asset arrives
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 1);
  EXPECT_EQ(got[1].first, 2);
  ASSERT_NE(got[0].second, nullptr);
  EXPECT_EQ(got[0].second, got[1].second);
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 1);  // the cache's reference
}

TEST_F(AssetLoadingTest, CacheHitsArriveAtOnceAndRenewTheEntry) {
  rm->LoadPrefab("ui/a", "Panel", [](engine::Prefab*) {});
  Frames(2);
  // At 60 frames per second this is 8 s, inside the 10 s an asset stays cached.
  Frames(60 * 8);
  engine::Prefab* hit = nullptr;
  rm->LoadPrefab("ui/a", "x/Panel", [&](engine::Prefab* p) { hit = p; });
  // No frame has been stepped since the request, so the callback must have run inside the call.
  ASSERT_NE(hit, nullptr);
  Frames(60 * 8);  // 16 s after the load, 8 s after the last use: still cached
  EXPECT_EQ(Cached(), 1u);
  // Now 11 s have passed since the last use, more than the 10 s allowed. The entry goes and gives
  // its reference back, which takes the bundle to 0 and starts the bundle's own countdown.
  Frames(60 * 3);
  EXPECT_EQ(Cached(), 0u);
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 0);
  EXPECT_GT(Rec("ui/a.ab")->unloadCacheTime, 0);
}

TEST_F(AssetLoadingTest, ZeroCacheTimeCachesNothing) {
  rm->SetAssetCache(0);
  int calls = 0;
  rm->LoadPrefab("ui/a", "Panel", [&](engine::Prefab* p) { calls += p != nullptr; });
  Frames(2);
  rm->LoadPrefab("ui/a", "Panel", [&](engine::Prefab* p) { calls += p != nullptr; });
  // The bundle is loaded by now but the asset is not cached, so the second request still needs one
  // frame.
  EXPECT_EQ(calls, 1);
  Frames(1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Cached(), 0u);
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 0);
}

// Both textures are loaded in the same frames and so expire together. The loop stops at the first
// drop; were both removed in one frame, the count would already be 0 there. The limit of 2000
// frames keeps a failure from hanging the test.
TEST_F(AssetLoadingTest, CacheExpiresOneEntryPerFrame) {
  rm->LoadRawImage("ui/a", "atlas", nullptr);
  rm->LoadRawImage("ui/b", "atlas", nullptr);
  Frames(2);
  ASSERT_EQ(Cached(), 2u);
  int frames = 0;
  while (Cached() == 2 && frames < 2000) {
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(Cached(), 1u);
  Frames(1);
  EXPECT_EQ(Cached(), 0u);
}

TEST_F(AssetLoadingTest, MissingAssetOrBundleGivesNothing) {
  LogCapture cap;
  bool called = false;
  // Starts as a non-null value that is never dereferenced, so finding null later proves that the
  // callback delivered it.
  engine::Prefab* got = reinterpret_cast<engine::Prefab*>(1);
  rm->LoadPrefab("ui/a", "Nope", [&](engine::Prefab* p) {
    called = true;
    got = p;
  });
  Frames(2);
  EXPECT_TRUE(called);
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "加载资源失败: ui/a.ab    Nope"));
  EXPECT_EQ(Cached(), 0u);
  called = false;
  // With no such bundle there is no asset step to wait for, and null arrives after a single frame.
  rm->LoadAudioClip("nothing", "clip", [&](engine::AudioClip* c) { called = c == nullptr; });
  Frames(1);
  EXPECT_TRUE(called);
  // A prefab load insists on a callback, while the raw image loads in the previous test accept
  // null.
  EXPECT_THROW(rm->LoadPrefab("ui/a", "Panel", nullptr), std::runtime_error);
}

TEST_F(AssetLoadingTest, SetImageHidesAnEnabledImageWhileLoadingAndMovesTheReference) {
  engine::GameObject* go = engine::GameObject::Create("Img");
  auto* image = go->AddComponent<engine::Image>();
  engine::Sprite* delivered = nullptr;
  rm->SetImage(image, "ui/a", "gold", [&](engine::Sprite* s) { delivered = s; });
  EXPECT_FALSE(image->enabled());
  Frames(2);
  EXPECT_TRUE(image->enabled());
  ASSERT_NE(image->sprite(), nullptr);
  EXPECT_EQ(image->sprite(), delivered);
  EXPECT_EQ(go->GetComponent<BundleObj>()->abName, "ui/a");
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 2);  // the object and the cache

  // The reference held by the object moves along with the sprite: ui/a drops from 2 to 1 and ui/b
  // goes from 0 to 2, one for the object and one for the cache.
  rm->SetImage(image, "ui/b", "gold");
  Frames(2);
  EXPECT_EQ(image->sprite()->bundleName(), "ui/b.ab");
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 1);  // only the cache now
  EXPECT_EQ(Rec("ui/b.ab")->bundleUseCount, 2);

  // Missing sprite: still shown again; a disabled image stays disabled.
  rm->SetImage(image, "ui/b", "none");
  // One frame is enough because ui/b is already loaded.
  Frames(1);
  EXPECT_TRUE(image->enabled());
  image->SetEnabled(false);
  rm->SetImage(image, "ui/a", "gold");
  EXPECT_FALSE(image->enabled());
  Frames(1);
  EXPECT_FALSE(image->enabled());
}

TEST_F(AssetLoadingTest, WidgetDestroyedBeforeTheAssetArrivesGetsNoCallback) {
  engine::GameObject* go = engine::GameObject::Create("Img");
  auto* raw = go->AddComponent<engine::RawImage>();
  bool called = false;
  rm->SetRawImage(raw, "ui/a", "atlas", [&](engine::Texture2D*) { called = true; });
  // The load is already under way at this point. The three frames that follow are one more than a
  // first load needs, so a late callback would have shown up.
  engine::Object::Destroy(go);
  Frames(3);
  EXPECT_FALSE(called);

  engine::GameObject* g2 = engine::GameObject::Create("Spr");
  auto* sr = g2->AddComponent<engine::SpriteRenderer>();
  rm->SetSpriteRender(sr, "ui/a", "gold");
  EXPECT_FALSE(sr->enabled());  // no sprite yet: hidden while loading
  Frames(2);
  EXPECT_TRUE(sr->enabled());
  rm->SetSpriteRender(sr, "ui/b", "gold");
  EXPECT_TRUE(sr->enabled());  // it has a sprite: stays shown
}

TEST_F(AssetLoadingTest, CreateGameObjectCopiesUnderTheParentAndHoldsTheBundle) {
  engine::GameObject* canvas = engine::GameObject::Create("Canvas");
  engine::GameObject* made = nullptr;
  rm->CreateGameObject("ui/a", "Panel", canvas->transform(), false,
                       [&](engine::GameObject* g) { made = g; });
  Frames(2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->transform()->parent(), canvas->transform());
  EXPECT_NE(made->transform()->Find("Icon"), nullptr);
  // One reference belongs to the copy and one to the cache entry. Destroying the copy gives back
  // only the first.
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 2);
  engine::Object::Destroy(made);
  Frames(1);
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 1);
  // The cache entry expiring leaves copies alone; only its own reference goes.
  rm->CreateGameObject("ui/a", "Panel", nullptr, false, [&](engine::GameObject* g) { made = g; });
  // No frame is stepped before this, so it depends on the cache hit setting made inside the call.
  // Otherwise made would still point at the destroyed copy.
  engine::Handle<engine::GameObject> kept(made);
  // 11 s outlast the 10 s of the cache entry, so the one reference left is the copy's.
  Frames(60 * 11);
  EXPECT_TRUE(kept);
  EXPECT_EQ(Rec("ui/a.ab")->bundleUseCount, 1);
}

// Built-in templates come from the resources folder and are returned directly, with no frame to
// step. A missing one throws instead of returning null.
TEST_F(AssetLoadingTest, CreateGObjWithResBuildsBuiltInTemplates) {
  gstest::TempDir res;
  std::ofstream(res.str() + "/Tip.prefab.json") << R"({"name":"Tip","children":[{"name":"Text"}]})";
  engine::Resources::SetFolder(res.str());
  engine::GameObject* go = rm->CreateGObjWithRes("Tip", nullptr, false);
  ASSERT_NE(go, nullptr);
  EXPECT_NE(go->transform()->Find("Text"), nullptr);
  EXPECT_THROW(rm->CreateGObjWithRes("Missing", nullptr, false), std::runtime_error);
}

TEST_F(AssetLoadingTest, SetNetRawImageReadsFileUrlsAndLogsFailures) {
  gstest::TempDir dir;
  std::ofstream(dir.str() + "/pic.png", std::ios::binary) << AtlasPng();
  engine::GameObject* go = engine::GameObject::Create("Net");
  auto* raw = go->AddComponent<engine::RawImage>();
  // The picture is set only after a frame, even for a local file. The stream that wrote it is a
  // temporary, closed at the end of its statement, so the file is complete by now.
  rm->SetNetRawImage(raw, "file://" + dir.str() + "/pic.png");
  Frames(1);
  ASSERT_NE(raw->texture(), nullptr);
  EXPECT_EQ(raw->texture()->width, 64);
  LogCapture cap;
  rm->SetNetRawImage(raw, "file://" + dir.str() + "/none.png");
  Frames(1);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Cannot open file: " + dir.str() + "/none.png"));
}
