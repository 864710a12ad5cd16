// The game start sequence from LoaingGame on: language choice, the base Lua bundles retried
// until they load, the scripts started once, the second group, progress and pause.
#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/PlayerPrefs.h"
#include "shell/boot/GameManager.h"
#include "shell/resources/ResourceTestSupport.h"
#include "shell/script/LuaManager.h"

namespace {

using engine::AssetKind;
using engine::LogLevel;
using LuaFramework::AppConst;
using LuaFramework::GameManager;
using LuaFramework::Language;

// Stands in for the game's script. Counters, not flags, let a test tell one call from two, and
// pauses keeps the values in the order they came.
constexpr const char* kGame = R"(
Game = {inits = 0, ready = 0, pauses = {}}
function Game.OnInitOK() Game.inits = Game.inits + 1 end
function Game.LuaBundleReady() Game.ready = Game.ready + 1 end
function Game.OnApplicationPause(p) Game.pauses[#Game.pauses + 1] = p end
)";

// Writes loadable bundles and their manifest, then puts a LuaManager and a GameManager on the
// host. The handover to the version controller is off, so a test starts the sequence itself with
// LoaingGame and steps frames until the bundles are in.
class GameManagerTest : public gstest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    // A language stored by an earlier test would win over the default set below.
    engine::PlayerPrefs::DeleteAll();
    // Static, so it is set before the component is created, and TearDown has to turn it on again
    // for whatever runs next.
    GameManager::attachVersionCtrl = false;
    version->defaultLanguage = static_cast<int32_t>(Language::cn);
    Put("lua/lua_base.ab",
        {{AssetKind::Text, "Main", "function Main() MAIN_RUNS = (MAIN_RUNS or 0) + 1 end"},
         {AssetKind::Text, "Logic_Game", kGame}});
    // These only have to load; no test looks at what they hold, so one placeholder text each will
    // do.
    for (const char* name :
         {"lua/lua_pb.ab", "fonts/simkai.ab", "lua/lua_view.ab", "lua/lua_config.ab"})
      Put(name, {{AssetKind::Text, "t", "x"}});
    PutManifest({{"lua/lua_base.ab", {}},
                 {"lua/lua_pb.ab", {}},
                 {"fonts/simkai.ab", {}},
                 {"lua/lua_view.ab", {}},
                 {"lua/lua_config.ab", {}}});
    lm = host->AddComponent<LuaFramework::LuaManager>();
    gm = host->AddComponent<GameManager>();
  }
  void TearDown() override {
    GameManager::attachVersionCtrl = true;
    engine::PlayerPrefs::DeleteAll();
    ResourceTest::TearDown();
  }
  // Evaluates a Lua expression in the manager's own state, where the game's scripts ran. A failure
  // is recorded without ending the test and returned as false, so a caller can still ASSERT on it.
  bool Lua(const std::string& check) {
    auto err = lm->lua->Run("assert(" + check + ")", "=check");
    if (err) ADD_FAILURE() << check << ": " << *err;
    return !err;
  }
  LuaFramework::LuaManager* lm = nullptr;
  GameManager* gm = nullptr;
};

// No frame is stepped here: the values have to stand as soon as SetUp has added the component.
TEST_F(GameManagerTest, CreationSetsUpTheHost) {
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  EXPECT_TRUE(engine::Application::runInBackground());
}

TEST_F(GameManagerTest, HandsTheStartToTheVersionControllerAfterATenthOfASecond) {
  engine::LogCapture cap;
  GameManager::attachVersionCtrl = true;
  engine::GameObject* other = engine::GameObject::Create("other host");
  other->AddComponent<GameManager>();
  // Frames are 1/60 s long: three stay below the tenth of a second, and the five after them bring
  // the total to about 0.13 s.
  Frames(3);  // 0.05 s
  EXPECT_FALSE(cap.Contains("初始化完成,进入游戏!!!"));
  Frames(5);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "初始化完成,进入游戏!!!"));
}

TEST_F(GameManagerTest, StoredLanguageWinsOverTheDefaultWhenItNamesAMember) {
  struct Case {
    const char* stored;  // nullptr: absent
    Language expected;
  } cases[] = {{"en", Language::en},
               {nullptr, Language::cn},
               {"klingon", Language::cn},
               {"", Language::cn},
               {"jap", Language::jap}};
  // The prefs are emptied for each case, so the absent one does not see the "en" stored before it.
  // It expects cn right after a case that left en, which shows that the language is assigned anew
  // on every call.
  for (const Case& c : cases) {
    engine::PlayerPrefs::DeleteAll();
    if (c.stored) engine::PlayerPrefs::SetString("LANGUAGE", c.stored);
    gm->SetDefaultLan(Language::cn);
    EXPECT_EQ(AppConst::language, c.expected) << (c.stored ? c.stored : "(absent)");
  }
}

TEST_F(GameManagerTest, BaseBundlesAreRetriedUntilTheyLoadAndTheScriptsStartOnce) {
  engine::LogCapture cap;
  // Only this bundle is spoilt. The one with Main in it is still good, so the missing function
  // below shows that the scripts wait for the group as a whole.
  WriteFile(BundlePath("lua/lua_pb.ab"), "NOTABUNDLE");
  gm->LoaingGame();
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Initialize OK!!!"));
  Frames(3);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "下载Lua AssetBundle失败: lua/lua_pb"));
  EXPECT_FALSE(lm->lua->GetFunction("Main"));  // no script before the whole group loaded
  // Repairing the file is all that is done: LoaingGame is not called again, so the load that
  // follows comes from the retry.
  Put("lua/lua_pb.ab", {{AssetKind::Text, "t", "x"}});
  for (int i = 0; i < 10; ++i) Frames(1);
  Lua("Game.inits == 1");
  Lua("MAIN_RUNS == 1");
  // This flag belongs to the second group, which DestroyUIStartUp loads, so it stays false even
  // though the base group's progress is full.
  EXPECT_FALSE(gm->luaBundleReady);
  EXPECT_FLOAT_EQ(gm->GetLuaBundleLoadProgress(), 1.0f);
}

// Every failed attempt keeps its line; what builds the bundle is said once per boot, and a
// new boot (a Restart makes a new GameManager) says it again.
TEST_F(GameManagerTest, AMissingBaseBundleIsNamedWithWhatBuildsItOncePerBoot) {
  const std::string hint =
      "the start waits for the bundle lua/lua_pb and asks for it again until it loads; it is "
      "built from the content's scripts named *_pb.lua";
  // Counts only warnings that begin with the hint: rfind with position 0 can match nowhere but at
  // the start, so text may follow it.
  auto hints = [&](const engine::LogCapture& cap) {
    size_t n = 0;
    for (const engine::LogLine& l : cap.Lines())
      if (l.level == LogLevel::Warning && l.text.rfind(hint, 0) == 0) ++n;
    return n;
  };
  WriteFile(BundlePath("lua/lua_pb.ab"), "NOTABUNDLE");
  // Each pass is one boot with a capture of its own, so the count of one hint is per boot. The
  // second pass runs on the GameManager made at the end of the first.
  for (int boot = 0; boot < 2; ++boot) {
    SCOPED_TRACE(boot);
    engine::LogCapture cap;
    gm->LoaingGame();
    for (int i = 0; i < 12; ++i) Frames(1);
    // A lower bound, since the number of retries that fit into twelve frames is not what is
    // tested.
    EXPECT_GE(cap.Count("下载Lua AssetBundle失败: lua/lua_pb"), 2u);
    EXPECT_EQ(hints(cap), 1u);
    EXPECT_TRUE(cap.Contains("`gameshell-content new DIR`"));
    engine::Object::DestroyImmediate(gm);
    // The member must be pointed at the new component, because the old one is already gone.
    gm = host->AddComponent<GameManager>();
  }
}

TEST_F(GameManagerTest, ProgressCountsTheBaseBundles) {
  bool done = false;
  rm->Initialize(nullptr);
  // Loads one bundle by hand instead of through LoaingGame. Progress then reads a third, so three
  // bundles make up the base group.
  rm->LoadBundle("lua/lua_base", [&](bool ok) { done = ok; });
  for (int i = 0; i < 5 && !done; ++i) Frames(1);
  ASSERT_TRUE(done);
  EXPECT_NEAR(gm->GetLuaBundleLoadProgress(), 1.0f / 3, 1e-4);
  // In debug mode progress is full whatever has been loaded. The flag is static and this class's
  // TearDown leaves it alone, so it is put back here.
  AppConst::DebugMode = true;
  EXPECT_FLOAT_EQ(gm->GetLuaBundleLoadProgress(), 1.0f);
  AppConst::DebugMode = false;
}

TEST_F(GameManagerTest, SecondGroupOnDestroyUIStartUpEachTimeAndPauseIsForwarded) {
  gm->LoaingGame();
  for (int i = 0; i < 10; ++i) Frames(1);
  // Asserted because the second group reports to the Game table, which exists only once the base
  // scripts have run.
  ASSERT_TRUE(Lua("Game.inits == 1"));
  gm->DestroyUIStartUp();
  for (int i = 0; i < 10; ++i) Frames(1);
  Lua("Game.ready == 1");
  EXPECT_TRUE(gm->luaBundleReady);
  // No frame is stepped between this call and its check, so the report has to come from within the
  // call.
  gm->DestroyUIStartUp();  // loaded already: reports at once
  Lua("Game.ready == 2");

  engine::Application::SetPaused(true);
  engine::Application::SetPaused(false);
  Lua("#Game.pauses == 2 and Game.pauses[1] == true and Game.pauses[2] == false");
}

TEST_F(GameManagerTest, DestroyLogs) {
  engine::LogCapture cap;
  // The component goes within this call, so its line is in the log without a frame. The member gm
  // dangles from here on, and TearDown does not use it.
  engine::Object::DestroyImmediate(gm);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "~GameManager was destroyed"));
}

}  // namespace
