// The script host through the real machine: LuaManager's start and destroy sequences, the
// loader's two modes, the frame driver, and the script-facing helpers.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaLoader.h"
#include "shell/script/LuaManager.h"
#include "shell/script/LuaObject.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"

using namespace engine;
using namespace LuaFramework;

namespace {

// Unlike a fixture that starts the machine at once, this one lets a test write its scripts and
// settings first, create the manager with Manager, and call InitStart itself when it needs the
// driver.
class ScriptHostTest : public gstest::EngineTest {
 protected:
  // Starts in development mode, where scripts are loose files. Tests of bundle mode switch it off
  // before they create the loader.
  void SetUp() override {
    EngineTest::SetUp();
    AppFacade::SetInstance(nullptr);
    AppFacade::Instance()->Clear();
    AppConst::DebugMode = true;
    host_ = GameObject::Create("GameManager");
  }
  // Some tests destroy the host themselves, and the handle is then null. DebugMode and VersionInfo
  // are global and must not leak into the next test.
  void TearDown() override {
    if (host_.Get()) Object::DestroyImmediate(host_.Get());
    AppFacade::Instance()->Clear();
    AppFacade::SetInstance(nullptr);
    AppConst::DebugMode = false;
    AppConst::VersionInfo = nullptr;
    EngineTest::TearDown();
  }
  // The name may contain folders, as in Logic/Game, and they are created. The file is closed on
  // return, so the loader can read it at once.
  void Script(const std::string& name, const std::string& text) {
    std::filesystem::path p = scripts_.path() / (name + ".lua");
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // The machine exists as soon as the manager is added, though not started. The search path is
  // added here so that InitStart finds the test's Main.
  LuaManager* Manager() {
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    auto* lm = AppFacade::Instance()->GetManager<LuaManager>("LuaManager");
    lm->lua->AddSearchPath(scripts_.str());
    return lm;
  }
  // Runs code in the manager's machine and fails the test on an error.
  void Ok(LuaManager* lm, const std::string& code) {
    auto err = lm->lua->Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  Handle<GameObject> host_;
  gstest::TempDir scripts_;
};

// Follows the two stages of the start: adding the manager gives a machine without a frame driver,
// and InitStart runs Main and puts the driver on the host object. The counter must read exactly 40
// after 40 frames, so the first frame already calls the handlers. The object given to
// UpdateBeat:Add arrives as the handler's first argument, before the time step.
TEST_F(ScriptHostTest, CreatedButNotStartedThenInitStartRunsMainAndTheDriver) {
  LogCapture cap;
  Script("Main", R"(
    function Main()
      print("Main ran")
      UpdateBeat:Add(function(self, dt) self.n = self.n + 1 end, COUNTER)
      coroutine.start(function()
        local t0 = Time.time
        coroutine.wait(0.5)
        WAITED = {Time.time - t0, Time.frameCount}
        coroutine.step(2)
        STEPPED = Time.frameCount
      end)
    end
    COUNTER = {n = 0}
  )");
  LuaManager* lm = Manager();
  ASSERT_TRUE(lm->lua);
  EXPECT_FALSE(lm->lua->started());
  EXPECT_FALSE(lm->loop);
  lm->InitStart();
  EXPECT_TRUE(lm->lua->started());
  ASSERT_TRUE(lm->loop);
  EXPECT_EQ(lm->loop->gameObject(), host_.Get());
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Main ran"));
  Frames(40);
  // 0.5 s at 1/60 s a frame is 30 frames; two more frames for the step.
  // Resumed on the first frame at which half a second of game time has passed.
  Ok(lm, R"(
    assert(WAITED[1] >= 0.5 - 1e-6 and WAITED[1] < 0.5 + 1 / 60, WAITED[1])
    assert(STEPPED == WAITED[2] + 2)
    assert(COUNTER.n == 40, COUNTER.n)
  )");
}

// The script's hook must run while its machine is still open, so its line has to come just before
// the manager's own last line.
TEST_F(ScriptHostTest, DestroyCallsGameOnDestroyThenCloses) {
  LogCapture cap;
  Script("Main",
         "Game = {}\nfunction Game.OnDestroy() print('Game.OnDestroy') end\nfunction Main() end\n");
  LuaManager* lm = Manager();
  lm->InitStart();
  Object::DestroyImmediate(host_.Get());
  auto lines = cap.Lines();
  // Guards the index below, which reaches two lines back.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text, "Game.OnDestroy");
  EXPECT_EQ(lines.back().text, "~LuaManager was destroyed");
}

// A restart closes the machine: the engine forgets the callbacks its scripts handed in, so the
// next machine's scripts start with none and a dead machine's function is never called.
TEST_F(ScriptHostTest, ClosingTheMachineForgetsTheEngineCallbacksItsScriptsHandedIn) {
  Script("Main", "function Main() end\n");
  LuaManager* lm = Manager();
  Ok(lm, R"LUA(
    Application.lowMemory = function() end
    Application.logMessageReceived = function() end
    Canvas.willRenderCanvases = function() end
    Camera.onPostRender = function() end
  )LUA");
  // The manager goes with its host, so lm must not be used after this line.
  Object::DestroyImmediate(host_.Get());
  // A separate machine sees the same engine-wide callbacks, so anything left over from the first
  // one would show up here.
  engine::lua::LuaState next;
  auto err = next.Run(R"LUA(
    assert(Application.lowMemory == nil and Application.logMessageReceived == nil)
    assert(Canvas.willRenderCanvases == nil and Camera.onPostRender == nil)
  )LUA",
                      "=check");
  EXPECT_FALSE(err) << *err;
}

// Both calls find a global function through its table, one by the dotted name and one by table and
// function name. Arguments not given arrive as nil, which is why the records read "1,x,nil" and
// "true,nil,nil".
TEST_F(ScriptHostTest, CallFunctionByDottedNameAndUtilCallMethod) {
  Script("Main", R"(
    Game = {calls = {}}
    function Game.Record(a, b, c) Game.calls[#Game.calls + 1] = tostring(a) .. "," .. tostring(b) .. "," .. tostring(c) end
    function Main() end
  )");
  LuaManager* lm = Manager();
  lm->InitStart();
  lm->CallFunction("Game.Record", 1, "x");
  lm->CallFunction("Game.Missing");  // skipped, no error
  Ok(lm, R"(
    LuaFramework.Util.CallMethod("Game", "Record", true)
    assert(Game.calls[1] == "1,x,nil", Game.calls[1])
    assert(Game.calls[2] == "true,nil,nil", Game.calls[2])
  )");
  EXPECT_GT(lm->LuaGCCount(), 0);
  lm->LuaGC();
}

// Main fails after adding its two handlers, and both stay registered. The first then fails in each
// of the 3 frames, yet stays in the list and does not keep the second from running, so there are 3
// errors and 3 ticks.
TEST_F(ScriptHostTest, ErrorsInMainAndInEveryFrameKeepTheEngineRunning) {
  LogCapture cap;
  Script("Main", R"(
    function Main()
      UpdateBeat:Add(function() error("every frame") end)
      UpdateBeat:Add(function() TICKS = (TICKS or 0) + 1 end)
      error("main failed")
    end
  )");
  LuaManager* lm = Manager();
  lm->InitStart();
  Frames(3);
  size_t frameErrors = 0;
  bool mainError = false;
  for (const auto& l : cap.Lines()) {
    if (l.level != LogLevel::Error) continue;
    if (l.text.find("Main:5: main failed") != std::string::npos) mainError = true;
    if (l.text.find("Main:3: every frame") != std::string::npos) ++frameErrors;
  }
  EXPECT_TRUE(mainError);
  EXPECT_EQ(frameErrors, 3u);
  Ok(lm, "assert(TICKS == 3)");
}

// The first frame logs "o late". After the removal two more frames add "late" twice, which gives
// "o late late late". The coroutine is stopped during its wait, so "never" does not appear. Remove
// must get the same function and object that were added.
TEST_F(ScriptHostTest, FrameEventsAddRemoveAndCoroutineStop) {
  LuaManager* lm = Manager();
  lm->InitStart();
  Ok(lm, R"(
    LOG = {}
    local obj = {name = "o"}
    function obj.tick(self) LOG[#LOG + 1] = self.name end
    UpdateBeat:Add(obj.tick, obj)
    LateUpdateBeat:Add(function() LOG[#LOG + 1] = "late" end)
    FIXED = 0
    FixedUpdateBeat:Add(function(dt) FIXED = FIXED + dt end)
    CO = coroutine.start(function() coroutine.wait(0.01); LOG[#LOG + 1] = "never" end)
    coroutine.stop(CO)
    REMOVE = function() UpdateBeat:Remove(obj.tick, obj) end
  )");
  Frames(1);
  Ok(lm, "REMOVE()");
  Frames(2);
  // Three frames of 1/60 s make 0.05 s, enough for a fixed step. The sum is checked as a whole
  // multiple of 0.02, so the exact number of steps may vary.
  Ok(lm, R"(
    assert(table.concat(LOG, " ") == "o late late late", table.concat(LOG, " "))
    assert(UpdateBeat:Count() == 0)
    -- fixed steps of 0.02 s handed over with their step
    assert(FIXED >= 0.02 - 1e-6 and math.abs(FIXED / 0.02 - math.floor(FIXED / 0.02 + 0.5)) < 1e-4, FIXED)
  )");
}

// The .lua ending is optional in the name asked for. An empty name and a missing file both give no
// value, and the miss of Logic/None is logged without a bundle name.
TEST_F(ScriptHostTest, LoaderDevelopmentModeReadsLooseFilesAndLogsMisses) {
  LogCapture cap;
  Script("Logic/Game", "return 5");
  LuaManager* lm = Manager();
  EXPECT_EQ(lm->loader->fileEndStr, ".lua");
  EXPECT_EQ(lm->loader->ReadFile("Logic/Game.lua"), "return 5");
  EXPECT_EQ(lm->loader->ReadFile("Logic/Game"), "return 5");
  EXPECT_EQ(lm->loader->FindFile(""), std::nullopt);
  EXPECT_EQ(lm->loader->ReadFile("Logic/None"), std::nullopt);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "未加载到Lua: Logic/None"));
}

TEST_F(ScriptHostTest, LoaderBundleModeWithoutTheBundleGivesNoBytes) {
  LogCapture cap;
  // Must come before Manager, because the loader takes its mode and suffix when it is created. No
  // resource manager exists in this test, so every bundle counts as not found.
  AppConst::DebugMode = false;
  LuaManager* lm = Manager();
  EXPECT_EQ(lm->loader->ReadFile("Logic/Game"), std::nullopt);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "未找到Lua bundle: lua/lua_base   Logic/Game"));
  EXPECT_EQ(lm->loader->ReadFile("View/Bag/BagView"), std::nullopt);
  EXPECT_TRUE(cap.Has(LogLevel::Error, "未找到Lua bundle: lua/lua_view   View/Bag/BagView"));
}

// The .bytes suffix needs three things at once: bundle mode, a loaded version and its encryption
// flag. The first case shows development mode winning over encryption, the last that a missing
// version counts as not encrypted.
TEST_F(ScriptHostTest, LoaderSuffixFollowsModeAndEncryption) {
  struct Case {
    bool debug;
    bool versionLoaded;
    bool resEncryption;
    const char* suffix;
  } cases[] = {{true, true, true, ".lua"},
               {false, true, true, ".bytes"},
               {false, true, false, ".lua"},
               {false, false, false, ".lua"}};
  for (const Case& c : cases) {
    AppConst::DebugMode = c.debug;
    // Cleared on each round, so the last case really runs without a version.
    AppConst::VersionInfo = nullptr;
    if (c.versionLoaded) {
      AppConst::VersionInfo = std::make_shared<VersionSpace::VersionConfig>();
      AppConst::VersionInfo->resEncryption = c.resEncryption;
    }
    // A new loader for each case, made after the settings, so that it picks up the suffix they
    // call for.
    lua::LuaState state;
    LuaLoader loader(state);
    EXPECT_EQ(loader.fileEndStr, c.suffix) << c.debug << c.versionLoaded << c.resEncryption;
  }
}

// Strings are passed by length, so "\0\1" arrives whole and is logged with length 2. A nil
// callback is allowed and the length is still logged. The two press-position calls return separate
// empty tables, and GetResManager gives nil because no resource manager was added.
TEST_F(ScriptHostTest, LuaHelperRelaysAndLogs) {
  LogCapture cap;
  LuaManager* lm = Manager();
  lm->InitStart();
  Ok(lm, R"(
    local H = LuaFramework.LuaHelper
    local got = {}
    H.OnJsonCallFunc("abc", function(s) got[#got + 1] = s end)
    assert(#got == 1 and got[1] == "abc")
    H.OnCallLuaFunc("0123456789", nil)
    H.OnCallLuaFunc("\0\1", function(s) got[#got + 1] = s end)
    assert(#got == 2 and got[2] == "\0\1")
    local a, b = H.GetGameObjectsByPressPosition(), H.GetGameObjectsByPressPosition()
    assert(#a == 0 and #b == 0 and a ~= b)
    assert(H.GetResManager() == nil)
  )");
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "OnJsonCallback data:>>abc lenght:>>3"));
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "OnCallLuaFunc length:>>10"));
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "OnCallLuaFunc length:>>2"));
}

// The expected log in order: binding b over a gives a.destroy, the two SetActive calls give
// b.disable and b.enable, CallLua gives b.destroy, and destroying the object gives b.disable and
// b.destroy. The missing hook is ignored. Calling _OnDestroy by hand does not stop it from running
// again at the real end.
TEST_F(ScriptHostTest, LuaObjectBindsAndForwardsHooks) {
  LuaManager* lm = Manager();
  lm->InitStart();
  Ok(lm, R"(
    LOG = {}
    local function class(name)
      return {
        _OnEnable = function(self) LOG[#LOG + 1] = name .. ".enable" end,
        _OnDisable = function(self) LOG[#LOG + 1] = name .. ".disable" end,
        _OnDestroy = function(self, data) LOG[#LOG + 1] = name .. ".destroy" end,
      }
    end
    local go = GameObject.New("bound")
    assert(LuaObject.Bind(nil, {}) == nil and LuaObject.Bind(go, nil) == nil)
    local a, b = class("a"), class("b")
    local lo = LuaObject.Bind(go, a)              -- the first enable finds no table
    assert(lo.luaclass == a)
    assert(LuaObject.Bind(go, a) == lo)           -- same table: no _OnDestroy
    LuaObject.Bind(go, b)                         -- a different one: a's _OnDestroy
    go:SetActive(false); go:SetActive(true)
    lo:CallLua("_OnDestroy", 1)
    lo:CallLua("NoSuchHook")
    Object.DestroyImmediate(go)
    assert(table.concat(LOG, " ") == "a.destroy b.disable b.enable b.destroy b.disable b.destroy", table.concat(LOG, " "))
    local go2 = GameObject.New("unbound")
    LuaObject.Bind(go2, a)
    LuaObject.RemoveBind(go2)
    GO2 = go2
  )");
  // A frame passes before the check, so a removal that is put off to the end of the frame is done
  // by then.
  Frames(1);
  // The count is still 6, so RemoveBind took the component away without calling any of a's hooks.
  Ok(lm, R"(
    assert(GO2:GetComponent("LuaObject") == nil)
    assert(#LOG == 6)
  )");
}

// Checks samples from the shell's modules. Values come out of a ByteBuffer in the order and with
// the types they were written, since nothing in it is asked for by name. One more read at the end
// must raise an error that names the method instead of returning a value. The md5 result is the
// well-known one for "abc".
TEST_F(ScriptHostTest, ShellClassesInTheirModules) {
  LuaManager* lm = Manager();
  lm->InitStart();
  Ok(lm, R"(
    assert(type(LuaFramework.Util.md5) == "function")
    assert(LuaFramework.Util.md5("abc") == "900150983cd24fb0d6963f7d28e17f72")
    assert(LuaFramework.Language.en == 2)
    local v = VersionSpace.VersionConfig.New()
    assert(v ~= nil)
    local b = LuaFramework.ByteBuffer.New()
    b:WriteShort(-2); b:WriteInt(0); b:WriteLong(1234567890123); b:WriteFloat(0.5); b:WriteDouble(-2.25)
    b:WriteString("文字"); b:WriteBytes("\0\1")
    local r = LuaFramework.ByteBuffer(b:ToBytes())
    assert(r:ReadShort() == -2)
    assert(r:ReadInt() == 0)
    assert(r:ReadLong() == 1234567890123 and r:ReadFloat() == 0.5 and r:ReadDouble() == -2.25)
    assert(r:ReadString() == "文字" and r:ReadBytes() == "\0\1")
    local ok, e = pcall(r.ReadByte, r)
    assert(not ok and e:find("LuaFramework.ByteBuffer:ReadByte"), e)
    assert(LuaFramework.AppConst.AppName == "ZYB")
    assert(LuaFramework.LuaBehaviour.AddBehaviour(GameObject.New("x")) ~= nil)
  )");
}

}  // namespace
