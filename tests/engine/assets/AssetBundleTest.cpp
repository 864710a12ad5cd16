/*
 * Builds bundles in memory, loads assets from them and checks how long the objects live and how
 * they take on a rebuilt bundle's content. The shared sample bundle holds a sprite that names the
 * texture stored beside it, so loading the one brings in the other. Asynchronous loads finish by
 * draining the workers and stepping frames until the operation is done. Loaded bundles are looked
 * up by name, so the unload test lets one go before it loads the same name again. The tests at the
 * end feed bare PNG headers to the decoder.
 */
#include <algorithm>
#include <fstream>

#include "TestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/AssetWorker.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Transform.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a wrong path shows
// up later, as a texture that does not decode.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string AtlasPng() {
  return ReadFile(std::string(GS_SOURCE_DIR) + "/samples/demo/bundles/common/atlas/atlas.png");
}

// The sprite's rect is x, y, width, height: the right half of the 64 by 32 atlas. The last entry
// is a texture by kind but not by content; the writer stores payloads without decoding them, so it
// fails at load time.
std::string AtlasBundle() {
  BundleWriter w("common/atlas.ab");
  w.Add(AssetKind::Texture, "atlas", AtlasPng());
  SpriteData s;
  s.texture = "atlas";
  s.rect[0] = 32;
  s.rect[2] = 32;
  s.rect[3] = 32;
  w.Add(AssetKind::Sprite, "btn_close", EncodeSprite(s));
  w.Add(AssetKind::Texture, "broken", "not an image");
  return w.Finish();
}

class AssetBundleTest : public gstest::EngineTest {
 protected:
  // Steps frames until the operation is done, letting the workers finish between frames.
  template <class Op>
  bool StepUntilDone(const Op& op) {
    return gstest::StepUntil([&] {
      // Without this wait, the number of frames stepped would depend on how fast the worker
      // threads run.
      AssetWorker::WaitIdle();
      return op->isDone();
    });
  }
};

}  // namespace

TEST_F(AssetBundleTest, AsyncTextureDecodesOnAWorkerAndArrivesInALaterFrame) {
  auto b = AssetBundle::LoadFromMemory(AtlasBundle());
  ASSERT_TRUE(b) << b.error();
  auto req = b.value()->LoadAssetAsync("atlas", AssetKind::Texture);
  // No frame has run since the request, so it is still open even if a worker has already decoded
  // the pixels.
  EXPECT_FALSE(req->isDone());
  EXPECT_TRUE(StepUntilDone(req));
  ASSERT_TRUE(req->isDone());
  auto* tex = dynamic_cast<Texture2D*>(req->asset());
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width, 64);
  EXPECT_EQ(tex->height, 32);
  // Row 15, column 15 of a 64-pixel-wide RGBA image: (15 * 64 + 15) * 4 = byte 3900.
  const uint8_t* centre = &tex->pixels[(15 * 64 + 15) * 4];
  EXPECT_EQ(std::vector<uint8_t>(centre, centre + 4), (std::vector<uint8_t>{240, 190, 40, 255}));
  EXPECT_EQ(b.value()->LoadAsset("atlas", AssetKind::Texture), tex);  // one object per asset
}

TEST_F(AssetBundleTest, SpriteLoadsItsTextureAndMissingOrBrokenAssetsGiveNothing) {
  auto b = AssetBundle::LoadFromMemory(AtlasBundle()).value();
  auto sprite = b->LoadAssetAsync("btn_close", AssetKind::Sprite);
  auto missing = b->LoadAssetAsync("nope", AssetKind::Sprite);
  LogCapture cap;
  auto broken = b->LoadAssetAsync("broken", AssetKind::Texture);
  ASSERT_TRUE(StepUntilDone(sprite));
  ASSERT_TRUE(StepUntilDone(missing));
  ASSERT_TRUE(StepUntilDone(broken));
  auto* s = dynamic_cast<Sprite*>(sprite->asset());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->texture);
  EXPECT_EQ(s->texture->width, 64);
  EXPECT_EQ(s->rect.x, 32);
  EXPECT_EQ(missing->asset(), nullptr);
  EXPECT_EQ(broken->asset(), nullptr);
  EXPECT_TRUE(cap.Contains("texture 'broken' of common/atlas.ab: not an image"));
}

TEST_F(AssetBundleTest, UnloadWithObjectsDestroysThemWithoutKeepsThemUntilUnused) {
  auto b = AssetBundle::LoadFromMemory(AtlasBundle()).value();
  // A handle, because it reads as null once its object is destroyed, where a raw pointer would
  // dangle after Unload(true).
  Handle<Asset> tex = b->LoadAsset("atlas", AssetKind::Texture);
  ASSERT_TRUE(tex);
  b->Unload(true);
  EXPECT_FALSE(tex);
  EXPECT_EQ(AssetBundle::FindLoaded("common/atlas.ab"), nullptr);

  auto b2 = AssetBundle::LoadFromMemory(AtlasBundle()).value();
  Handle<Sprite> used = static_cast<Sprite*>(b2->LoadAsset("btn_close", AssetKind::Sprite));
  Handle<Asset> unused = b2->LoadAsset("broken", AssetKind::Text);  // no such text: null
  EXPECT_FALSE(unused);
  GameObject* go = GameObject::Create("img");
  // Being shown by a live image is what counts as use: the image holds the sprite and the sprite
  // its texture, so both must outlive the sweep below.
  go->AddComponent<Image>()->SetSprite(used.Get());
  b2->Unload(false);
  ASSERT_TRUE(used);
  Handle<Texture2D> usedTexture = used->texture;
  auto b3 = AssetBundle::LoadFromMemory(AtlasBundle()).value();
  // A second atlas texture, from its own bundle. The handle to it does not count as use, so the
  // sweep may take it.
  Handle<Asset> orphan = b3->LoadAsset("atlas", AssetKind::Texture);
  b3->Unload(false);
  EXPECT_EQ(AssetStore::UnloadUnusedAssets(), 1u);  // b3's texture: nothing uses it
  EXPECT_FALSE(orphan);
  EXPECT_TRUE(used);
  EXPECT_TRUE(usedTexture);  // kept by the sprite the image shows
}

TEST_F(AssetBundleTest, FileLoadFailsWithTheReasonForMissingAndCorruptFiles) {
  gstest::TempDir dir;
  std::string corrupt = dir.str() + "/corrupt.ab";
  // The first 40 bytes hold the 29-byte header (14 fixed bytes and a 15-byte name) and 11 bytes of
  // table, too few for the three entries it counts. The temporary stream closes the file at the
  // end of the statement, before the load is asked for.
  std::ofstream(corrupt, std::ios::binary) << AtlasBundle().substr(0, 40);
  auto missing = AssetBundle::LoadFromFileAsync(dir.str() + "/none.ab");
  auto bad = AssetBundle::LoadFromFileAsync(corrupt);
  ASSERT_TRUE(StepUntilDone(missing));
  ASSERT_TRUE(StepUntilDone(bad));
  EXPECT_EQ(missing->assetBundle, nullptr);
  EXPECT_EQ(missing->error, "cannot open " + dir.str() + "/none.ab");
  EXPECT_EQ(bad->assetBundle, nullptr);
  EXPECT_EQ(bad->error, "entry count exceeds the file");
}

TEST_F(AssetBundleTest, TemplateCopiesResolveAssetReferencesInLoadedBundles) {
  auto atlas = AssetBundle::LoadFromMemory(AtlasBundle()).value();
  BundleWriter w("ui/panel.ab");
  // The reference says Common/Atlas while the bundle is common/atlas.ab, so resolving must ignore
  // case and supply the extension. The second child names a bundle that is not loaded.
  w.Add(AssetKind::Template, "Panel",
        R"({"name":"Panel","children":[
             {"name":"Close","components":[{"type":"Image","sprite":{"bundle":"Common/Atlas","asset":"btn_close"}}]},
             {"name":"Bad","components":[{"type":"Image","sprite":{"bundle":"nowhere","asset":"x"}}]}]})");
  auto ui = AssetBundle::LoadFromMemory(w.Finish()).value();
  auto* prefab = static_cast<Prefab*>(ui->LoadAsset("Panel", AssetKind::Template));
  ASSERT_NE(prefab, nullptr);
  GameObject* parent = GameObject::Create("Canvas");
  LogCapture cap;
  auto* copy = dynamic_cast<GameObject*>(Instantiate(prefab, parent->transform()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform()->parent(), parent->transform());
  Image* close = copy->transform()->Find("Close")->gameObject()->GetComponent<Image>();
  ASSERT_NE(close->sprite(), nullptr);
  EXPECT_EQ(close->sprite()->GetName(), "btn_close");
  // A reference that does not resolve costs the image its sprite, not the copy its child: Bad is
  // still there with its Image, and the message names child, component and field.
  EXPECT_EQ(copy->transform()->Find("Bad")->gameObject()->GetComponent<Image>()->sprite(), nullptr);
  EXPECT_TRUE(cap.Contains("Bad.Image.sprite: cannot use a"));
}

// A rebuilt bundle taken in place: the objects already loaded keep their identity (what
// points at them sees the new content), what did not change is left alone, and the changes
// are listed whether loaded or not.
TEST_F(AssetBundleTest, RefreshSwapsNewContentUnderTheLoadedObjects) {
  auto made = AssetBundle::LoadFromMemory(AtlasBundle());
  ASSERT_TRUE(made);
  std::shared_ptr<AssetBundle> b = made.value();
  auto* tex = static_cast<Texture2D*>(b->LoadAsset("atlas", AssetKind::Texture));
  auto* sprite = static_cast<Sprite*>(b->LoadAsset("btn_close", AssetKind::Sprite));
  ASSERT_TRUE(tex && sprite);
  const uint64_t revision = tex->revision();

  // Against the loaded bundle this one has a new atlas picture, a new rect for btn_close, the same
  // bytes for broken and one more entry, so three of the four should be reported.
  BundleWriter w("common/atlas.ab");
  w.Add(AssetKind::Texture, "atlas",
        ReadFile(std::string(GS_SOURCE_DIR) + "/samples/demo/bundles/ui/motion/hero.png"));
  SpriteData s;
  s.texture = "atlas";
  s.rect[2] = 96;
  s.rect[3] = 48;
  w.Add(AssetKind::Sprite, "btn_close", EncodeSprite(s));
  w.Add(AssetKind::Texture, "broken", "not an image");
  w.Add(AssetKind::Text, "added", "new");
  auto changed = b->Refresh(BundleFile::Parse(w.Finish()).value());

  std::vector<std::pair<AssetKind, std::string>> expected = {
      {AssetKind::Texture, "atlas"}, {AssetKind::Sprite, "btn_close"}, {AssetKind::Text, "added"}};
  std::sort(changed.begin(), changed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(b->LoadAsset("atlas", AssetKind::Texture), tex);
  EXPECT_EQ(b->LoadAsset("btn_close", AssetKind::Sprite), sprite);
  EXPECT_EQ(tex->width, 288);
  EXPECT_EQ(tex->pixels.size(), size_t(288) * 96 * 4);
  EXPECT_GT(tex->revision(), revision);  // renderers upload it again
  EXPECT_EQ(sprite->texture.Get(), tex);
  EXPECT_EQ(sprite->rect.width, 96);

  // New content that does not decode keeps the old, with a warning.
  BundleWriter bad("common/atlas.ab");
  bad.Add(AssetKind::Texture, "atlas", "truncated");
  LogCapture cap;
  b->Refresh(BundleFile::Parse(bad.Finish()).value());
  EXPECT_EQ(tex->width, 288);
  EXPECT_TRUE(cap.Contains("keeps its old content"));

  // A bundle let go while its assets stay in use: they still take a rebuilt file.
  const BundleFile before = BundleFile::Parse(AtlasBundle()).value();
  b->Unload(false);
  ASSERT_EQ(AssetBundle::FindLoaded("common/atlas.ab"), nullptr);
  // The static form compares the two files, not the objects: nothing is taken, although the loaded
  // texture still has the 288-pixel picture from the first refresh.
  auto again = AssetBundle::Refresh(&before, BundleFile::Parse(AtlasBundle()).value());
  EXPECT_TRUE(again.empty());  // the same bytes as before: nothing to take
  // With no earlier file to compare against, the three entries count as changed, and the objects
  // left over from the unloaded bundle go back to the old atlas and rect.
  auto orphaned = AssetBundle::Refresh(nullptr, BundleFile::Parse(AtlasBundle()).value());
  EXPECT_EQ(orphaned.size(), 3u);
  EXPECT_EQ(tex->width, 64);
  EXPECT_EQ(sprite->rect.width, 32);
}

// While tracking is on, the copies of a template are known by its bundle and name.
TEST_F(AssetBundleTest, TrackedTemplateCopiesAreListedWhileAlive) {
  BundleWriter w("ui/panel.ab");
  w.Add(AssetKind::Template, "Panel", R"({"name":"Panel"})");
  auto ui = AssetBundle::LoadFromMemory(w.Finish()).value();
  auto* prefab = static_cast<Prefab*>(ui->LoadAsset("Panel", AssetKind::Template));
  ASSERT_NE(prefab, nullptr);
  prefab->Instantiate();  // before tracking: not kept
  Prefab::TrackCopies(true);
  GameObject* a = prefab->Instantiate();
  GameObject* b = prefab->Instantiate();
  EXPECT_EQ(Prefab::CopiesOf("ui/panel.ab", "Panel").size(), 2u);
  Object::DestroyImmediate(a);
  auto live = Prefab::CopiesOf("ui/panel.ab", "Panel");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].Get(), b);
  EXPECT_TRUE(Prefab::CopiesOf("ui/panel.ab", "Other").empty());
  // Tracking is static state that would carry over into other tests, so it has to be off again at
  // the end. Turning it off also drops the list, although b is still alive.
  Prefab::TrackCopies(false);
  EXPECT_TRUE(Prefab::CopiesOf("ui/panel.ab", "Panel").empty());
}

namespace {

// A PNG that is only its signature and a header naming w x h: the decoder reads the size
// from it before anything else.
std::string PngHeader(uint32_t w, uint32_t h) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(char((v >> s) & 0xff));
  };
  // The IHDR length: 4 bytes of width, 4 of height and the 5 bytes after them.
  be32(13);
  png += "IHDR";
  be32(w);
  be32(h);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  png += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  be32(0);                                        // the CRC, which the size read skips
  return png;
}

// There are two bounds. 16385 by 1 has few pixels and is refused for its side. 16384 by 16384 and
// 12000 by 8000 (96 million pixels) are refused for their area, since the 16384 by 64 strip shows
// that a side of 16384 passes.
TEST(TextureDecode, SizesBeyondTheBoundsAreRefusedBeforeDecoding) {
  struct Case {
    uint32_t w, h;
  } refused[] = {{16384, 16384}, {16385, 1}, {1, 16385}, {12000, 8000}};
  for (const Case& c : refused) {
    auto d = Texture2D::Decode(PngHeader(c.w, c.h));
    ASSERT_FALSE(d) << c.w << "x" << c.h;
    EXPECT_NE(d.error().find("image too large"), std::string::npos) << d.error();
  }
  // Within the bounds the header passes and the missing pixel data is what fails.
  auto strip = Texture2D::Decode(PngHeader(16384, 64));
  ASSERT_FALSE(strip);
  EXPECT_EQ(strip.error().find("image too large"), std::string::npos) << strip.error();
}

}  // namespace
