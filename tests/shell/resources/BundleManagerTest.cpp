/*
 * Exercises the bundle side of the resource manager: resolving names, reading the manifest,
 * loading dependencies, counting uses and releasing idle bundles. A test writes bundles and a
 * manifest to disk, initializes the manager, asks for bundles and steps frames until they arrive.
 * A use count that falls back to 0 starts a countdown, and the bundle goes once its cache time has
 * passed, unless a new reference or an asset load holds it. The later tests cover raw bytes,
 * scenes, teardown, development mode and the view scripts have of all this.
 */
#include <filesystem>

#include "ResourceTestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/Instantiate.h"
#include "engine/runtime/Time.h"
#include "shell/resources/BundleObj.h"

using engine::AssetKind;
using engine::LogCapture;
using engine::LogLevel;
using LuaFramework::AppConst;
using LuaFramework::Language;

namespace {
class BundleManagerTest : public gstest::ResourceTest {};
}  // namespace

// Each case takes away the best remaining match: first the vn name, then the en one, then the
// plain one. With nothing known, the lower-case name comes back without the .ab ending.
TEST_F(BundleManagerTest, NamesResolveByLanguageWithFallback) {
  struct Case {
    std::vector<std::string> known;
    std::string expected;
  } cases[] = {
      {{"vn/ui/x.ab", "en/ui/x.ab", "ui/x.ab"}, "vn/ui/x.ab"},
      {{"en/ui/x.ab", "ui/x.ab"}, "en/ui/x.ab"},
      {{"ui/x.ab"}, "ui/x.ab"},
      {{}, "ui/x"},
  };
  AppConst::language = Language::vn;
  for (const Case& c : cases) {
    rm->dependenciesMap.clear();
    for (const auto& k : c.known) rm->dependenciesMap[k] = {};
    EXPECT_EQ(rm->GetRealBundleName("UI/X"), c.expected);
    // Resolving a resolved name must change nothing. For example, "vn/ui/x.ab" must not get a
    // second prefix or ending, because callers may pass either form.
    EXPECT_EQ(rm->GetRealBundleName(rm->GetRealBundleName("UI/X")), rm->GetRealBundleName("UI/X"));
  }
}

// a.ab and b.ab name each other. The link from a to b is kept and the one from b back to a is
// dropped, while b's link to c stays. The logged 5 and 10 are the default cache times in seconds
// that the timing tests rely on.
TEST_F(BundleManagerTest, InitializeReadsTheManifestAndDropsTwoWayDependencies) {
  LogCapture cap;
  Setup({{"a.ab", {"b.ab"}}, {"b.ab", {"a.ab", "c.ab"}}, {"c.ab", {}}});
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Bundle Cache Time: 5"));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Asset Cache Time: 10"));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Bundle 数量: 3"));
  EXPECT_TRUE(cap.Has("AssetBundle相互依赖:b.ab            a.ab"));
  EXPECT_EQ(rm->dependenciesMap["a.ab"], std::vector<std::string>{"b.ab"});
  EXPECT_EQ(rm->dependenciesMap["b.ab"], std::vector<std::string>{"c.ab"});
}

// The callback runs even though neither "Android" nor "android" gives a manifest, so startup is
// not held up. With no bundles known, names then resolve without the .ab ending.
TEST_F(BundleManagerTest, MissingOrGarbageManifestTriesTheLowerCaseNameAndGoesOn) {
  LogCapture cap;
  WriteFile(DataFile("Android"), "garbage");
  bool called = false;
  rm->Initialize([&] { called = true; });
  EXPECT_TRUE(called);
  EXPECT_TRUE(cap.Contains("加载AssetBundle失败:Android    error:"));
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "没有找到AssetBundleManifest: android"));
  EXPECT_EQ(rm->GetRealBundleName("UI/X"), "ui/x");
}

TEST_F(BundleManagerTest, DependenciesLoadFirstAndEachRequestCountsThem) {
  Setup({{"c.ab", {}}, {"b.ab", {"c.ab"}}, {"a.ab", {"b.ab", "c.ab"}}});
  std::vector<bool> results;
  rm->LoadBundle("A", [&](bool ok) {
    results.push_back(ok);
    // The callback of a may run only after both of its dependencies are in, so this is checked
    // inside it rather than afterwards.
    EXPECT_TRUE(IsLoaded("b.ab"));
    EXPECT_TRUE(IsLoaded("c.ab"));
  });
  Frames(3);
  ASSERT_EQ(results, std::vector<bool>{true});
  // Loading a bundle does not count as using it. Only its dependencies gain references; a stays at
  // 0 until someone adds one.
  EXPECT_EQ(Rec("a.ab")->bundleUseCount, 0);
  EXPECT_EQ(Rec("b.ab")->bundleUseCount, 1);
  EXPECT_EQ(Rec("c.ab")->bundleUseCount, 2);  // once for a, once for b
  // Nothing has to be read again, but the request still counts the whole tree: c gains one through
  // a and one through b, from 2 to 4.
  rm->LoadBundle("a", nullptr);
  EXPECT_EQ(Rec("c.ab")->bundleUseCount, 4);
}

TEST_F(BundleManagerTest, LoadedBundleWithoutDependenciesCallsBackBeforeReturning) {
  Setup({{"a.ab", {}}});
  rm->LoadBundle("a", nullptr);
  Frames(1);
  bool called = false;
  // The bundle is in memory and has no dependencies to wait for, so no frame is stepped before the
  // check.
  rm->LoadBundle("a", [&](bool ok) { called = ok; });
  EXPECT_TRUE(called);
}

TEST_F(BundleManagerTest, TwoRequestsInOneFrameShareOneRead) {
  Setup({{"a.ab", {}}});
  std::vector<int> order;
  rm->LoadBundle("a", [&](bool ok) { order.push_back(ok ? 1 : -1); });
  // The first request's read has happened (workers run inline): a second read would fail.
  std::filesystem::remove(BundlePath("a.ab"));
  rm->LoadBundle("a", [&](bool ok) { order.push_back(ok ? 2 : -2); });
  // The file has been read, but the callbacks wait for the next frame. Both then run in the order
  // of the requests.
  EXPECT_TRUE(order.empty());
  Frames(1);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(BundleManagerTest, MissingOrCorruptFileFailsAndIsRetriedOnTheNextRequest) {
  // The manifest lists a.ab, but no such file is written until later. Being listed in the manifest
  // does not make a load succeed.
  PutManifest({{"a.ab", {}}, {"bad.ab", {}}});
  rm->Initialize(nullptr);
  WriteFile(BundlePath("bad.ab"), "NOTABUNDLE");
  LogCapture cap;
  std::vector<bool> results;
  rm->LoadBundle("a", [&](bool ok) { results.push_back(ok); });
  rm->LoadBundle("bad", [&](bool ok) { results.push_back(ok); });
  Frames(1);
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_TRUE(cap.Contains("加载AssetBundle失败:file://" + rm->GetFileLoadPath("a.ab") +
                           "    error:cannot open"));
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "加载AssetBundle失败:file://" + BundlePath("bad.ab") +
                                             "    error:not a bundle file (bad magic)"));
  EXPECT_TRUE(cap.Contains("[Unload assetBundle == null] a.ab  use:0 | -1 | [null] |"));
  // The record of a failed load stays, so the next request finds it and must start a new read
  // instead of repeating the old failure.
  ASSERT_NE(Rec("a.ab"), nullptr);
  Put("a.ab");
  rm->LoadBundle("a", [&](bool ok) { results.push_back(ok); });
  Frames(1);
  EXPECT_EQ(results.back(), true);
}

TEST_F(BundleManagerTest, IdleBundleIsReleasedInTheFirstFrameItsCacheTimeHasPassed) {
  Setup({{"dep.ab", {}}, {"a.ab", {"dep.ab"}}});
  rm->LoadBundle("a", nullptr);
  Frames(3);
  ASSERT_TRUE(IsLoaded("a.ab"));
  // The count has to go up before it can come down: the drop from 1 to 0 is what starts the
  // countdown.
  rm->AddBundleCount("a");
  Frames(10);
  rm->UnloadAsset("a");
  double start = engine::Time::time();
  double previous = start;
  int frames = 0;
  while (IsLoaded("a.ab") && frames < 1000) {
    // Keeps the time of the frame before the current one. After the loop the two times enclose the
    // release: at least 5 s in the frame that released the bundle, and less than 5 s in the one
    // before.
    previous = engine::Time::time();
    Frames(1);
    ++frames;
  }
  ASSERT_FALSE(IsLoaded("a.ab"));
  // A released bundle loses its record altogether, unlike a failed load.
  EXPECT_EQ(Rec("a.ab"), nullptr);
  EXPECT_GE(engine::Time::time() - start, 5.0);
  EXPECT_LT(previous - start, 5.0);
  // Releasing a takes dep from 1 to 0, so dep only now begins a countdown of its own.
  EXPECT_EQ(Rec("dep.ab")->bundleUseCount, 0);  // its reference went with a
  EXPECT_GT(Rec("dep.ab")->unloadCacheTime, 0);
}

TEST_F(BundleManagerTest, NewReferenceCancelsTheCountdownAndShortCacheTimesNeverRelease) {
  Setup({{"a.ab", {}}, {"b.ab", {}}});
  rm->LoadBundle("a", nullptr);
  rm->LoadBundle("b", nullptr);
  Frames(2);
  rm->AddBundleCount("a");
  rm->UnloadAsset("a");
  Frames(60 * 3);
  rm->AddBundleCount("a");
  // -1 means that no countdown is running. Had the first one gone on, the 3 s before and 4 s after
  // would have passed the limit of 5 s.
  EXPECT_EQ(Rec("a.ab")->unloadCacheTime, -1);
  Frames(60 * 4);
  EXPECT_TRUE(IsLoaded("a.ab"));

  // With a cache time of 0.5 s the bundle is still there after 6 s, longer than both this and the
  // default time.
  rm->SetBundleCache(0.5f);
  rm->AddBundleCount("b");
  rm->UnloadAsset("b");
  Frames(60 * 6);
  EXPECT_TRUE(IsLoaded("b.ab"));
}

// All three countdowns start in the same frame and run out together. Only one bundle goes per
// frame, so b is still loaded when a has gone, and follows in the next. The task placed in c by
// hand keeps it loaded although its time is up.
TEST_F(BundleManagerTest, TwoExpiredBundlesGoInConsecutiveFramesAndLoadsInProgressBlock) {
  Put("a.ab");
  Put("b.ab");
  Put("c.ab", {{AssetKind::Text, "t", "x"}});
  PutManifest({{"a.ab", {}}, {"b.ab", {}}, {"c.ab", {}}});
  rm->Initialize(nullptr);
  for (const char* n : {"a", "b", "c"}) rm->LoadBundle(n, nullptr);
  Frames(2);  // a countdown needs a start time above 0
  for (const char* n : {"a", "b", "c"}) {
    rm->AddBundleCount(n);
    rm->UnloadAsset(n);
  }
  // c has an asset load in progress for as long as the loads are held back.
  auto task = std::make_shared<Framework::AssetTask>();
  Rec("c.ab")->assetTasks =
      std::make_unique<std::map<std::string, std::shared_ptr<Framework::AssetTask>>>();
  (*Rec("c.ab")->assetTasks)["t"] = task;
  int frames = 0;
  while (IsLoaded("a.ab") && frames < 1000) {
    Frames(1);
    ++frames;
  }
  EXPECT_TRUE(IsLoaded("b.ab"));
  Frames(1);
  EXPECT_FALSE(IsLoaded("b.ab"));
  Frames(5);
  EXPECT_TRUE(IsLoaded("c.ab"));
  // With no task left nothing holds c. Its countdown had run out long before, so one frame is
  // enough.
  Rec("c.ab")->assetTasks->clear();
  Frames(1);
  EXPECT_FALSE(IsLoaded("c.ab"));
}

TEST_F(BundleManagerTest, CountsOnUnknownBundlesAndProgress) {
  Setup({{"dep.ab", {}}, {"a.ab", {"dep.ab"}}});
  LogCapture cap;
  rm->AddBundleCount("nothing", false, "test");
  EXPECT_TRUE(cap.Has(LogLevel::Error, "不存在BundleAssetLoad nothing test"));
  rm->AddBundleCount("nothing");
  // The text after the name is empty by default, which leaves a space at the end of the message.
  EXPECT_TRUE(cap.Has(LogLevel::Error, "不存在BundleAssetLoad nothing "));
  rm->UnloadAsset("nothing");  // no record: nothing at all
  // Progress counts the bundle together with its dependencies: 0 of 2 at first, 1 of 2 or 0.5 once
  // dep is loaded, and 2 of 2 at the end.
  EXPECT_FLOAT_EQ(rm->GetABLoadProgress("a"), 0);
  rm->LoadBundle("dep", nullptr);
  Frames(1);
  EXPECT_FLOAT_EQ(rm->GetABLoadProgress("a"), 0.5f);
  rm->LoadBundle("a", nullptr);
  Frames(1);
  EXPECT_FLOAT_EQ(rm->GetABLoadProgress("a"), 1);
}

// No two of these bundles name each other directly, so the check for two-way links leaves the
// circle in place. Loading must notice that c leads back to a, log it, and still finish with
// success rather than wait forever.
TEST_F(BundleManagerTest, DependencyCycleInAHostileManifestEnds) {
  LogCapture cap;
  Setup({{"a.ab", {"b.ab"}}, {"b.ab", {"c.ab"}}, {"c.ab", {"a.ab"}}});
  bool done = false;
  rm->LoadBundle("a", [&](bool ok) { done = ok; });
  Frames(4);
  EXPECT_TRUE(done);
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "AssetBundle相互依赖:c.ab            a.ab"));
}

TEST_F(BundleManagerTest, BundleObjHoldsOneReferenceAndCopiesTakeTheirOwn) {
  Setup({{"a.ab", {}}, {"b.ab", {}}});
  rm->LoadBundle("a", nullptr);
  rm->LoadBundle("b", nullptr);
  Frames(1);
  engine::GameObject* go = engine::GameObject::Create("Panel");
  BundleObj::Add(go, "a");
  EXPECT_EQ(Rec("a.ab")->bundleUseCount, 1);
  // Adding the same bundle to the same object again takes no second reference.
  BundleObj::Add(go, "a");
  EXPECT_EQ(Rec("a.ab")->bundleUseCount, 1);
  // The copy takes a reference of its own, so original and copy can be destroyed in any order
  // without releasing the bundle too early.
  engine::GameObject* copy = engine::Instantiate(go);
  EXPECT_EQ(Rec("a.ab")->bundleUseCount, 2);
  engine::Object::Destroy(copy);
  Frames(1);
  EXPECT_EQ(Rec("a.ab")->bundleUseCount, 1);
  // An object holds one bundle at a time, so switching to b gives back the reference on a.
  BundleObj::Add(go, "b");
  EXPECT_EQ(Rec("a.ab")->bundleUseCount, 0);
  EXPECT_EQ(Rec("b.ab")->bundleUseCount, 1);
}

// All four bundles are loaded, but only the two with a use count are printed. The action group
// comes before the ui group although ui/main was counted first.
TEST_F(BundleManagerTest, PrintInfoGroupsBundlesInUse) {
  Setup({{"action/hero.ab", {}}, {"effect/fire.ab", {}}, {"ui/main.ab", {}}, {"ui/idle.ab", {}}});
  for (const char* n : {"action/hero", "effect/fire", "ui/main", "ui/idle"})
    rm->LoadBundle(n, nullptr);
  Frames(1);
  rm->AddBundleCount("ui/main");
  rm->AddBundleCount("action/hero");
  LogCapture cap;
  rm->PrintInfo();
  // No frame is stepped after printing, so this is the number that ends each printed line.
  auto frame = std::to_string(engine::Time::frameCount());
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "action/hero.ab  use:1 | -1 | [Loaded] | " + frame);
  EXPECT_EQ(lines[1].text, "ui/main.ab  use:1 | -1 | [Loaded] | " + frame);
}

TEST_F(BundleManagerTest, LoadBytesSyncAndAsyncWithTheTransform) {
  version->resEncryption = true;
  std::string plain = "some bytes";
  std::string stored = plain;
  LuaFramework::Util::EncryptionOrDecryption(stored);
  // Points the manager at the folder where the blob is written next, so that its name alone finds
  // it.
  rm->artsLoadPath = LuaFramework::Util::DataPath();
  WriteFile(DataFile("blob"), stored);
  std::string sync, async;
  rm->LoadBytes(
      "blob", [&](const engine::reflect::Bytes& b) { sync = b.data; }, true, false);
  EXPECT_EQ(sync, plain);
  rm->LoadBytes(
      "blob", [&](const engine::reflect::Bytes& b) { async = b.data; }, true, true);
  // The asynchronous read delivers nothing until a frame is stepped, while the synchronous one
  // above had filled its result on return.
  EXPECT_EQ(async, "");
  Frames(1);
  EXPECT_EQ(async, plain);
  LogCapture cap;
  bool empty = false;
  // A missing file still calls back, inside the call and with empty bytes, so callers have to
  // treat empty data as a failure.
  rm->LoadBytes("none", [&](const engine::reflect::Bytes& b) { empty = b.data.empty(); });
  EXPECT_TRUE(empty);
  EXPECT_TRUE(cap.Contains("访问文件失败:file://"));
}

TEST_F(BundleManagerTest, LoadSceneFromABundleReportsProgressAndReleasesIt) {
  Put("battle.ab", {{AssetKind::Scene, "battle", R"({"objects":[{"name":"Arena"}]})"}});
  PutManifest({{"battle.ab", {}}});
  rm->Initialize(nullptr);
  std::vector<float> progress;
  rm->LoadScene("battle", [&](float p) { progress.push_back(p); });
  LogCapture cap;
  rm->LoadScene("battle", nullptr);  // the bundle is still loading: no scene load yet
  int frames = 0;
  // The number of frames a scene needs is left open; 20 is only a limit that keeps a failure from
  // looping forever.
  while ((progress.empty() || progress.back() != 1.0f) && frames < 20) {
    Frames(1);
    ++frames;
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "加载场景battle失败,场景battle正在加载中!!!"));
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "battle");
  EXPECT_NE(engine::GameObject::Find("Arena"), nullptr);
  // The name is held while a scene loads and makes other requests fail, so it must be empty again
  // for later loads to work.
  EXPECT_TRUE(rm->sceneLoadingName.empty());
  // The scene needs its bundle only while loading. Afterwards the reference is given back and the
  // bundle's countdown begins.
  EXPECT_EQ(Rec("battle.ab")->bundleUseCount, 0);
  EXPECT_GT(Rec("battle.ab")->unloadCacheTime, 0);
  EXPECT_NE(ResourceManager::main.Get(), nullptr);  // the host survived the scene change

  progress.clear();
  // The scene is already the active one, so the call reports 1 at once and no frame is needed.
  rm->LoadScene("battle", [&](float p) { progress.push_back(p); });
  EXPECT_EQ(progress, std::vector<float>{1.0f});
}

TEST_F(BundleManagerTest, DestroyingTheManagerDropsEverythingAndLogs) {
  Setup({{"a.ab", {}}});
  rm->LoadBundle("a", nullptr);
  Frames(1);
  LogCapture cap;
  // Destruction is immediate here, so the handle in main must read as null without a frame in
  // between.
  engine::Object::DestroyImmediate(host);
  EXPECT_EQ(ResourceManager::main.Get(), nullptr);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "~ResourceManager was destroyed"));
}

TEST_F(BundleManagerTest, DevelopmentModeCountsABundleWithoutFileAsLoaded) {
  LuaFramework::AppConst::DebugMode = true;
  LogCapture cap;
  std::vector<bool> results;
  rm->LoadBundle("lua/lua_base", [&](bool ok) { results.push_back(ok); });
  EXPECT_EQ(results, (std::vector<bool>{true}));  // at once, nothing to read
  EXPECT_FALSE(cap.Contains("加载AssetBundle失败"));
  // A bundle that exists is still read, and a broken one still fails.
  std::string res = LuaFramework::Util::AppContentPath() + "Res/";
  std::filesystem::create_directories(res);
  // No manifest is read in this test, so the name resolves without the .ab ending and the file
  // must be written without it too.
  WriteFile(res + "broken", "NOTABUNDLE");
  rm->LoadBundle("broken", [&](bool ok) { results.push_back(ok); });
  Frames(1);
  std::filesystem::remove(res + "broken");
  // The mode is a static setting shared with the tests that follow, so it is put back before the
  // final check.
  LuaFramework::AppConst::DebugMode = false;
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

// Scripts leave trailing arguments out and get the declared defaults: realName false, count 1,
// a synchronous read without unscrambling.
TEST_F(BundleManagerTest, ScriptsGetTheDeclaredDefaultsForArgumentsLeftOut) {
  Setup({{"a.ab", {}}});
  rm->LoadBundle("a", nullptr);
  Frames(1);
  ASSERT_TRUE(IsLoaded("a.ab"));
  engine::lua::LuaState lua;
  // Every snippet gets the manager as a local named rm. A script error is recorded as a failure
  // with its message, and the test goes on.
  auto run = [&](const std::string& code) {
    auto err = lua.Run("local rm = ResourceManager.main\n" + code, "=test");
    EXPECT_FALSE(err) << *err;
  };
  // The counts are running totals, so each step depends on those before it: 1, 2, 3, then down by
  // two to 1, up to 2, and down to 1 and 0. With true as second argument the full name, ending
  // included, is passed.
  const struct {
    const char* code;
    int count;
  } steps[] = {
      {"rm:AddBundleCount('A')", 1},
      {"rm:AddBundleCount('a.ab', true)", 2},
      {"rm:AddBundleCount('a', false, 'test')", 3},
      {"rm:UnloadAsset('a', false, 2)", 1},
      {"rm:AddBundleCount('a')", 2},
      {"rm:UnloadAsset('a')", 1},
      {"rm:UnloadAsset('a.ab', true, 1, 'test')", 0},
  };
  for (const auto& s : steps) {
    run(s.code);
    EXPECT_EQ(Rec("a.ab")->bundleUseCount, s.count) << s.code;
  }

  version->resEncryption = true;
  std::string stored = "some bytes";
  LuaFramework::Util::EncryptionOrDecryption(stored);
  rm->artsLoadPath = LuaFramework::Util::DataPath();
  WriteFile(DataFile("blob"), stored);
  // One blob is read in three ways. Without a third argument the bytes come back as stored, 10
  // long but not readable; with true they are restored. The fourth argument makes the read
  // asynchronous, so LATER is still nil at the end of this script.
  run(R"LUA(
    rm:LoadBytes("blob", function(b) AS_STORED = b end)
    rm:LoadBytes("blob", function(b) PLAIN = b end, true)
    rm:LoadBytes("blob", function(b) LATER = b end, true, true)
    assert(#AS_STORED == 10 and AS_STORED ~= "some bytes", "read as stored")
    assert(PLAIN == "some bytes" and LATER == nil)
  )LUA");
  Frames(1);
  // Globals live on in the same Lua state, so this second script can see what the callback stored
  // in the meantime.
  run(R"LUA(assert(LATER == "some bytes"))LUA");
}

// Scripts see a loaded bundle to ask what it holds; loading and unloading stay with the
// manager, which counts the users.
TEST_F(BundleManagerTest, ScriptsGetTheLoadedBundleByTheNameTheyAskFor) {
  Put("ui/a.ab", {{AssetKind::Text, "t", "x"}, {AssetKind::Text, "u", "y"}});
  PutManifest({{"ui/a.ab", {}}});
  rm->Initialize(nullptr);
  engine::lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    assert(ResourceManager.main:GetAB("ui/a") == nil, "not asked for yet")
    ResourceManager.main:LoadBundle("ui/a", function(ok) LOADED = ok end)
  )LUA",
                     "=check");
  ASSERT_FALSE(err) << *err;
  // The bundle has to be in before the next script asks for it, and going on without it would only
  // add confusing failures.
  ASSERT_TRUE(gstest::StepUntil([&] { return IsLoaded("ui/a.ab"); }));
  // Both spellings of the name must give the same object. The asset names come back in the order
  // in which they were put into the bundle.
  err = lua.Run(R"LUA(
    local b = ResourceManager.main:GetAB("UI/A")
    assert(b ~= nil and b.name == "ui/a.ab" and b.isLoaded)
    assert(b == ResourceManager.main:GetAB("ui/a.ab"), "one bundle, one object")
    assert(b:Contains("u") and not b:Contains("v"))
    local names = b:GetAllAssetNames()
    assert(#names == 2 and names[1] == "t" and names[2] == "u")
    assert(b.Unload == nil and b.LoadAsset == nil, "the manager keeps the counts")
    assert(ResourceManager.main:GetAB("ui/none") == nil)
  )LUA",
                "=check");
  EXPECT_FALSE(err) << *err;
}
