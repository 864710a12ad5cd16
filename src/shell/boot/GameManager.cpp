/*
 * Drives the start of the game as a chain of callbacks. Awake schedules the version controller,
 * which later calls LoaingGame; that initialises the resources, loads the base Lua bundles and
 * ends in GameStart, where the scripts take over. The chain then rests until DestroyUIStartUp is
 * called, which loads the second group and ends in LuaBundlesReady. A group that fails is
 * requested again as a whole. Callbacks hold a Handle to the manager instead of a bare pointer, so
 * an answer arriving after its destruction is dropped.
 */
#include "shell/boot/GameManager.h"

#include <memory>
#include <set>

#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "shell/resources/ResourceManager.h"
#include "shell/script/LuaManager.h"
#include "shell/script/UtilScript.h"
#include "shell/sdk/NativeLayer.h"
#include "shell/settings/VersionConfig.h"
#include "shell/ui/richtext/EmojiText.h"

namespace LuaFramework {

namespace Log = engine::Log;

void GameManager::Awake() {
  engine::Object::DontDestroyOnLoad(gameObject());
  engine::Application::SetRunInBackground(true);
  Log::Info("运行平台: " + AppConst::clientType);
  // Logged before the line below sets 60, so it shows the rate that was in force until now.
  Log::Info("运行FrameRate: " + std::to_string(engine::Application::targetFrameRate()));
  engine::Application::SetTargetFrameRate(60);
  // With attachVersionCtrl false nothing here sets the chain going, and the scripts have to be
  // started from elsewhere.
  if (attachVersionCtrl) StartRoutine(EnterVersionCtrl(), "EnterVersionCtrl");
  // The native side lives as long as this run of the game: a restart gets a fresh one.
  NativeLayer::Current().BeginRun();
}

engine::Routine GameManager::EnterVersionCtrl() {
  co_await engine::Wait(0.1);
  Log::Info("初始化完成,进入游戏!!!");
  // Added by name to this same object, which is where DestroyUIStartUp looks for it.
  gameObject()->AddComponent("VersionCtrl");
}

void GameManager::SetDefaultLan(Language defaultLanguage) {
  std::string stored = engine::PlayerPrefs::GetString("LANGUAGE", "");
  Language chosen;
  // A stored choice wins over the default. The default applies when nothing is stored or the
  // stored text is not a known language; the preference itself is not rewritten.
  if (stored.empty() || !ParseLanguage(stored, &chosen)) chosen = defaultLanguage;
  AppConst::language = chosen;
}

void GameManager::LoaingGame() {
  auto info = AppConst::VersionInfo;
  // Without a version record the fallback is cn.
  SetDefaultLan(info ? static_cast<Language>(info->defaultLanguage) : Language::cn);
  engine::Handle<GameManager> self(this);
  GetManager<ResourceManager>()->Initialize([self] {
    GameManager* gm = self.Get();
    if (!gm) return;
    Log::Info("Initialize OK!!!");
    // Cleared again here so that a repeated start does not report the second group as loaded from
    // the time before.
    gm->luaBundleReady = false;
    gm->LoadBaseLuaBundles();
  });
}

namespace {
// Where each bundle the start waits for comes from, for the one hint a failing boot prints.
std::string BundleSource(const std::string& name) {
  if (name == "fonts/simkai")
    return "the content's folder bundles/fonts/simkai/ (a font file, or any file)";
  if (name == "lua/lua_pb")
    return "the content's scripts named *_pb.lua (e.g. lua/Proto/game_pb.lua)";
  if (name == "lua/lua_view") return "the content's scripts under lua/View/";
  if (name == "lua/lua_config") return "the content's scripts under lua/Config/Res/";
  if (name == "lua/lua_base")
    return "the content's other scripts under lua/ (lua/Main.lua, lua/Logic/Game.lua)";
  // Other names get a general hint: "fonts/abc" gives "a folder bundles/fonts/abc/ of the
  // content".
  return "a folder bundles/" + name + "/ of the content";
}
}  // namespace

// The failure line repeats on every attempt; what to do about it is said once per boot.
void GameManager::HintMissingBundle(const std::string& name) {
  // insert reports false for a name already in the set, which is what limits the hint to once per
  // bundle.
  if (!hintedBundles_.insert(name).second) return;
  Log::Warning("the start waits for the bundle " + name + " and asks for it again until it " +
               "loads; it is built from " + BundleSource(name) + " by `gameshell-content " +
               "build` or `gameshell-content app` (`gameshell-content new DIR` makes a " +
               "project that has every bundle the start needs)");
}

// Calls done once, with true when the last bundle is in or with false at the first failure. Say
// lua_base loads, lua_pb fails and simkai loads later: pending shrinks from 3 to 2, done(false)
// runs, and the late answer is ignored because reported is set. The list must not be empty, since
// done is reached only from a bundle's callback.
void GameManager::LoadLuaBundles(const std::vector<std::string>& list,
                                 std::function<void(bool)> done) {
  // Shared by the callbacks of one attempt. A retry makes its own, so late answers to an old
  // attempt cannot count towards the new one.
  struct Attempt {
    std::set<std::string> pending;
    bool reported = false;
    std::function<void(bool)> done;
  };
  auto attempt = std::make_shared<Attempt>();
  // Filled completely before the first request: LoadBundle may answer inside the call, and a set
  // filled along the way would look empty after the first success.
  attempt->pending.insert(list.begin(), list.end());
  attempt->done = std::move(done);
  engine::Handle<GameManager> self(this);
  for (const std::string& name : list) {
    GetManager<ResourceManager>()->LoadBundle(name, [attempt, name, self](bool ok) {
      if (attempt->reported) return;
      if (!ok) {
        Log::Error("下载Lua AssetBundle失败: " + name);
        if (GameManager* gm = self.Get()) gm->HintMissingBundle(name);
        // Set before done runs, because done(false) starts the next attempt from inside this
        // callback.
        attempt->reported = true;
        attempt->done(false);
        return;
      }
      attempt->pending.erase(name);
      if (attempt->pending.empty()) {
        attempt->reported = true;
        attempt->done(true);
      }
    });
    if (attempt->reported) break;  // a failure reported inside the call ends the attempt
  }
}

// Failed groups are asked for again at once: the wait between attempts is only the time the
// failing reads take (a failed read is retried on the next request).
void GameManager::LoadBaseLuaBundles() {
  engine::Handle<GameManager> self(this);
  LoadLuaBundles({baseLuaBundles.begin(), baseLuaBundles.end()}, [self](bool ok) {
    GameManager* gm = self.Get();
    if (!gm) return;
    if (ok)
      gm->GameStart();
    else
      gm->LoadBaseLuaBundles();
  });
}

void GameManager::LoadOtherLuaBundles() {
  engine::Handle<GameManager> self(this);
  LoadLuaBundles({otherLuaBundles.begin(), otherLuaBundles.end()}, [self](bool ok) {
    GameManager* gm = self.Get();
    if (!gm) return;
    if (ok)
      gm->LuaBundlesReady();
    else
      gm->LoadOtherLuaBundles();
  });
}

void GameManager::GameStart() {
  // Without a LuaManager the start ends here. Otherwise the order matters: Logic/Game has to run
  // before OnInitOK is called, as it is the script that defines the Game table.
  LuaManager* lm = GetManager<LuaManager>();
  if (!lm) return;
  lm->InitStart();
  lm->DoFile("Logic/Game");
  UtilScript::CallMethod("Game", "OnInitOK");
}

void GameManager::DestroyUIStartUp() {
  // The controller may be absent; the second group is loaded all the same. Each call starts
  // another load, and so another Game.LuaBundleReady.
  if (engine::Component* vc = gameObject()->GetComponent("VersionCtrl"))
    engine::Object::Destroy(vc);
  LoadOtherLuaBundles();
}

void GameManager::LuaBundlesReady() {
  UtilScript::CallMethod("Game", "LuaBundleReady");
  // Set after the script call, so a script that reads luaBundleReady during Game.LuaBundleReady
  // still finds false.
  luaBundleReady = true;
}

void GameManager::Restart() {
  engine::SceneManager::LoadScene("Restart", engine::LoadSceneMode::Single);
}

float GameManager::GetLuaBundleLoadProgress() {
  if (AppConst::DebugMode) return 1;
  ResourceManager* rm = GetManager<ResourceManager>();
  if (!rm) return 0;
  // The plain mean over the base group; the second group is not counted. Progress of 1, 0.5 and 0
  // gives 1.5 / 3 = 0.5.
  float sum = 0;
  for (const std::string& name : baseLuaBundles) sum += rm->GetABLoadProgress(name);
  return sum / float(baseLuaBundles.size());
}

void GameManager::OnApplicationPause(bool paused) {
  UtilScript::CallMethod("Game", "OnApplicationPause", engine::reflect::Value(paused));
}

void GameManager::OnDestroy() {
  // The pooled overlays belong to the scene going away with this manager.
  EmojiText::EmojiText::ClearStaticCache();
  // The counterpart of BeginRun in Awake.
  NativeLayer::Current().EndRun();
  Log::Info("~GameManager was destroyed");
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<GameManager>("GameManager")
      .Module("LuaFramework")
      .Doc("Starts the game: version control, bundles, Lua bundles, then the scripts")
      .Field("luaBundleReady", &GameManager::luaBundleReady)
      .NotSerialized()
      .Doc("True once the second group of Lua bundles is loaded")
      .Method("Restart", &GameManager::Restart)
      .ReachesScripts()
      .Doc("Loads the scene \"Restart\", which reboots the whole system")
      .Method("DestroyUIStartUp", &GameManager::DestroyUIStartUp)
      .ReachesScripts()
      .Doc("Removes the version controller and loads the remaining Lua bundles");
}

}  // namespace LuaFramework
