// Util's scene, text, log, random, clipboard and platform members, driven from Lua as game
// scripts call them.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/assets/AssetStore.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/ObjectLayer.h"
#include "engine/object/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clipboard.h"
#include "engine/ui/Image.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/UtilScene.h"

using namespace engine;
using LuaFramework::AppConst;
using LuaFramework::UtilScene;

namespace {

// Runs Lua scripts against LuaFramework.Util in a test engine and checks the outcome twice: by
// assert inside the script, and in C++ on the engine state the script leaves behind. Scripts pass
// through Ok, which turns a Lua error, a failed assert included, into a test failure. The layer
// names, the clipboard and the version record are shared by the whole process, so they are put
// back after each test. The last tests call the UtilScene templates directly and, with a fixture
// that registers a script manager, check that clearing memory frees Lua garbage and unused assets.
class UtilShortCutsTest : public gstest::EngineTest {
 protected:
  // Uninstall comes before SetText, so the empty text lands in the process's own clipboard and not
  // in an installed one whose functions may refer to locals of a finished test.
  void TearDown() override {
    AppConst::VersionInfo = nullptr;
    ObjectLayer::Reset();
    Clipboard::Uninstall();
    Clipboard::SetText("");
    EngineTest::TearDown();
  }
  // The line that binds U goes in front, so a Lua error reports a line number one higher than in
  // the text passed. The error is dereferenced only when the expectation fails, so an empty result
  // is never read.
  void Ok(const std::string& code) {
    auto err = lua_.Run("local U = LuaFramework.Util\n" + code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  // Built anew with the fixture. Two Ok calls in one test share its globals, but not their locals.
  lua::LuaState lua_;
};

TEST_F(UtilShortCutsTest, ObjectsByPathCopiesAndClearing) {
  // Child starts at the given object, Peer at its parent. The tree is root with a and sibling, and
  // b below a; the clone of a then becomes root's third child, which is why the count before the
  // frame ends is 3.
  Ok(R"(
    local root = GameObject.New("root")
    local function child(name, parent)
      local go = GameObject.New(name)
      go.transform:SetParent(parent.transform)
      return go
    end
    local a = child("a", root)
    local b = child("b", a)
    local s = child("sibling", root)
    -- Paths from an object or its transform; a missing step is nil, never an error.
    assert(U.Child(root, "a/b") == b and U.Child(root.transform, "a/b") == b)
    assert(U.Child(root, "a/x") == nil and U.Child(root, "x/b") == nil)
    assert(U.Child(nil, "a") == nil)
    assert(U.Peer(a, "sibling") == s and U.Peer(s.transform, "a/b") == b)
    assert(U.Peer(root, "a") == nil, "a root object has no parent to start from")

    local copy = U.Clone(a)
    assert(copy ~= a and copy.transform.parent == root.transform)
    assert(U.Child(copy, "b") ~= nil and U.Child(copy, "b") ~= b)
    assert(U.Clone(nil) == nil)

    U.ClearChild(root.transform)
    U.ClearChild(nil)
    assert(root.transform.childCount == 3, "destroyed at the frame's end")
  )");
  // Destruction is deferred, so a frame has to run before the children are really gone.
  Frames(1);
  GameObject* root = GameObject::Find("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->transform()->childCount(), 0);
}

TEST_F(UtilShortCutsTest, CollidersLayersAndKeptObjects) {
  // The first name given here becomes layer 8, the number the script expects after it sets
  // "Effects".
  ObjectLayer::SetUserLayers({"Effects"});
  // Only box and circle colliders count for CheckComponent; a polygon collider does not. The layer
  // walk stops at an inactive object: under is itself active but hangs below off, so both stay at
  // 0. An unknown name raises and leaves on at 8, and a nil source for CopyLayer changes nothing.
  Ok(R"(
    local cases = {{"BoxCollider2D", true}, {"CircleCollider2D", true},
                   {"PolygonCollider2D", false}, {"Image", false}}
    for _, c in ipairs(cases) do
      local go = GameObject.New(c[1])
      go:AddComponent(c[1])
      assert(U.CheckComponent(go) == c[2], c[1])
    end
    assert(U.CheckComponent(nil) == false)

    local root = GameObject.New("root")
    local on, off = GameObject.New("on"), GameObject.New("off")
    on.transform:SetParent(root.transform)
    off.transform:SetParent(root.transform)
    local under = GameObject.New("under")
    under.transform:SetParent(off.transform)
    off:SetActive(false)
    U.SetObjectLayer(root, "UI")
    assert(root.layer == 5 and on.layer == 5)
    assert(off.layer == 0 and under.layer == 0, "inactive descendants keep their layer")
    U.SetObjectLayer(root, "Effects")  -- the application's first own layer
    assert(on.layer == 8)
    local ok, err = pcall(U.SetObjectLayer, root, "Nope")
    assert(not ok and err:find("no layer is named \"Nope\""), err)
    assert(on.layer == 8)

    local target = GameObject.New("target")
    target.layer = 4
    U.CopyLayer(root, target)
    assert(root.layer == 4 and on.layer == 4 and off.layer == 0)
    U.CopyLayer(root, nil)
    assert(root.layer == 4)

    U.SetDontDestroyOnLoad(root)
    U.SetDontDestroyOnLoad(nil)
  )");
  // The script's locals are out of reach here, so root is looked up by name; the later call with
  // nil must not have undone its move.
  GameObject* root = GameObject::Find("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->scene(), &World::Get().DontDestroyScene());
}

TEST_F(UtilShortCutsTest, TextHelpers) {
  // GetByteLength counts UTF-8 bytes, so "a中😀" is 1 + 3 + 4 = 8. GetCharAt counts whole characters
  // from zero: in "a中b" index 2 is b and index 3 is already outside. An emoji takes one position,
  // and so does a stray byte such as \255. Empty or nil text gives "" instead of a range error,
  // even at index 7.
  Ok(R"(
    assert(U.NonBreakingSpace("a b  c") == "a\194\160b\194\160\194\160c")
    assert(U.NonBreakingSpace("") == "")
    for _, c in ipairs({{"", 0}, {"abc", 3}, {"中", 3}, {"a中😀", 8}}) do
      assert(U.GetByteLength(c[1]) == c[2], c[1])
    end
    local at = {{"", 0, ""}, {"", 7, ""}, {nil, 0, ""}, {"abc", 0, "a"}, {"abc", 2, "c"},
                {"a中b", 1, "中"}, {"a中b", 2, "b"}, {"😀x", 1, "x"}, {"\255a", 1, "a"}}
    for i, c in ipairs(at) do
      local got = U.GetCharAt(c[1], c[2])
      assert(got == c[3], i .. ": " .. tostring(got))
    end
    for _, index in ipairs({3, -1, 100}) do
      local ok, err = pcall(U.GetCharAt, "a中b", index)
      assert(not ok and err:find("index " .. index .. " is outside", 1, true), err)
    end
    -- Wrong kinds raise in the caller, naming the member.
    local ok, err = pcall(U.GetByteLength, {})
    assert(not ok and err:find("GetByteLength"), err)
    ok, err = pcall(U.GetCharAt, {}, 0)
    assert(not ok and err:find("GetCharAt: text must be a string or nil"), err)
  )");
}

TEST_F(UtilShortCutsTest, RandomNumbersStayInTheirRanges) {
  // The upper bound of RandomInt is excluded, so (0, 1) can only give 0 and (-2, 3) has five
  // values. With even draws, missing one of them in 400 tries has a chance of about 5 * 0.8^400,
  // which is practically zero. An empty or reversed range gives the first bound. RandomFloat may
  // return both of its bounds.
  Ok(R"(
    for _ = 1, 200 do assert(U.RandomInt(0, 1) == 0) end
    local seen = {}
    for _ = 1, 400 do
      local v = U.RandomInt(-2, 3)
      assert(v >= -2 and v < 3 and v == math.floor(v), v)
      seen[v] = true
    end
    for v = -2, 2 do assert(seen[v], "never drew " .. v) end
    assert(U.RandomInt(5, 5) == 5 and U.RandomInt(5, 2) == 5)
    for _ = 1, 400 do
      local f = U.RandomFloat(1.5, 2.5)
      assert(f >= 1.5 and f <= 2.5, f)
    end
    assert(U.RandomFloat(3, 3) == 3)
  )");
}

TEST_F(UtilShortCutsTest, LogLinesFollowTheReporterSwitch) {
  // The reporter field has a meaning only when record is true, for without a record there is
  // nothing to hold the switch.
  struct Case {
    const char* name;
    bool record, reporter, infoWritten;
  };
  const Case cases[] = {{"no version record", false, false, false},
                        {"reporter off", true, false, false},
                        {"reporter on", true, true, true}};
  for (const Case& c : cases) {
    // Cleared in each round, so a row without a record does not see the one from the row before.
    AppConst::VersionInfo = nullptr;
    if (c.record) {
      AppConst::VersionInfo = std::make_shared<VersionSpace::VersionConfig>();
      AppConst::VersionInfo->openReporter = c.reporter;
    }
    // Made anew for each row; a capture kept across rows would let an earlier line satisfy a later
    // check.
    LogCapture cap;
    Ok(R"(U.Log("info line") U.LogWarning("warning line") U.LogError("error line"))");
    EXPECT_EQ(cap.Has(LogLevel::Info, "info line"), c.infoWritten) << c.name;
    EXPECT_TRUE(cap.Has(LogLevel::Warning, "warning line")) << c.name;
    EXPECT_TRUE(cap.Has(LogLevel::Error, "error line")) << c.name;
  }
}

TEST_F(UtilShortCutsTest, ClipboardCallsBackOnceAndReachesAnInstalledOne) {
  // select("#", ...) counts nil arguments too, so args == 0 shows that the callback gets no
  // argument at all. The counts are read straight after the calls, so the callbacks have to run
  // before those return.
  Ok(R"(
    local calls, args = 0, nil
    U.CopyTextToClipboard("copied 中", function(...) calls = calls + 1; args = select("#", ...) end)
    assert(calls == 1 and args == 0)
    U.CopyTextToClipboard("again")
    local got = {}
    U.GetClipboardData(function(text) got[#got + 1] = text end)
    assert(#got == 1 and got[1] == "again", got[1])
    U.GetClipboardData(nil)
  )");
  // A window's clipboard takes over while installed; the process's own text comes back after.
  std::string system = "from elsewhere";
  // Both functions hold a reference to system, so they must be uninstalled before it goes out of
  // scope.
  Clipboard::Install([&](const std::string& t) { system = t; }, [&] { return system; });
  Ok(R"(
    local got
    U.GetClipboardData(function(text) got = text end)
    assert(got == "from elsewhere")
    U.CopyTextToClipboard("to the system")
  )");
  EXPECT_EQ(system, "to the system");
  Clipboard::Uninstall();
  // The script's last copy went to system alone, so the process's own text is still the one from
  // the first script.
  EXPECT_EQ(Clipboard::GetText(), "again");
}

TEST_F(UtilShortCutsTest, StorePageGoesToTheUrlOpener) {
  // A copy, because UrlOpener gives access to the shared function itself, which is overwritten
  // next.
  const auto saved = Application::UrlOpener();
  std::vector<std::string> opened;
  Application::UrlOpener() = [&](const std::string& url) { opened.push_back(url); };
  LogCapture cap;
  Ok(R"(U.CallAndroidMarket("com.example.game", "com.android.vending"))");
  // Put back before opened goes out of scope, since the replacement holds a reference to it.
  Application::UrlOpener() = saved;
  // One address is opened, and the store package passed as second argument leaves no trace in it.
  EXPECT_EQ(opened, std::vector<std::string>{"market://details?id=com.example.game"});
  EXPECT_TRUE(cap.Contains("market://details?id=com.example.game"));
}

TEST_F(UtilShortCutsTest, MiniProgramEntryPointsNeverCallBack) {
  // One flag serves all the calls because they share cb. Leaving the callbacks out, as in the
  // second QuitMiniProgram, must not raise either.
  Ok(R"(
    local called = false
    local function cb() called = true end
    U.QuitMiniProgram(cb, cb, cb)
    U.QuitMiniProgram()
    U.ShowModel({title = "t"}, cb)
    U.GetSetting(true, cb)
    U.RequestSubscribeMessage("id", cb)
    U.OnNeedPrivacyAuthorization(cb)
    U.PrivacyAuthorizeResolve("{}")
    U.GetPrivacySetting(cb)
    U.OpenPrivacyContract(cb)
    U.RequirePrivacyAuthorize(cb)
    assert(not called)
  )");
}

// The shell's own generic forms.
TEST_F(UtilShortCutsTest, GenericGetAndAdd) {
  // The circle sits on root and the box on leaf, so each result shows whether the named child was
  // searched or the starting object.
  GameObject* root = GameObject::Create("root");
  GameObject* leaf = GameObject::Create("leaf");
  leaf->transform()->SetParent(root->transform());
  auto* box = leaf->AddComponent<BoxCollider2D>();
  Component* anchor = root->AddComponent<CircleCollider2D>();

  EXPECT_EQ(UtilScene::Get<BoxCollider2D>(anchor, "leaf"), box);
  EXPECT_EQ(UtilScene::Get<CircleCollider2D>(anchor, "leaf"), nullptr);
  // A missing path throws when the search starts from a component, but gives null when it starts
  // from an object or a transform.
  EXPECT_THROW(UtilScene::Get<BoxCollider2D>(anchor, "missing"), std::out_of_range);
  EXPECT_EQ(UtilScene::Get<BoxCollider2D>(root, "leaf"), box);
  EXPECT_EQ(UtilScene::Get<BoxCollider2D>(root->transform(), "missing"), nullptr);
  // The cast picks the GameObject overload, which a bare nullptr could not do.
  EXPECT_EQ(UtilScene::Get<BoxCollider2D>(static_cast<GameObject*>(nullptr), "leaf"), nullptr);

  // With two boxes on leaf, the count of one below shows that Add removes all earlier components
  // of the type, not just the first.
  leaf->AddComponent<BoxCollider2D>();
  // Taken while box is still alive; after Add the plain pointer must not be used, while the handle
  // reads false.
  Handle<BoxCollider2D> first(box);
  BoxCollider2D* fresh = UtilScene::Add<BoxCollider2D>(leaf);
  EXPECT_FALSE(first);
  ASSERT_EQ(leaf->GetComponents(reflect::TypeOf<BoxCollider2D>()).size(), 1u);
  EXPECT_EQ(leaf->GetComponent<BoxCollider2D>(), fresh);
  EXPECT_EQ(UtilScene::Add<BoxCollider2D>(static_cast<GameObject*>(nullptr)), nullptr);
}

// ClearMemory through the script host: the machine is collected when it is registered, and
// unused assets go in either form.
class UtilMemoryTest : public gstest::EngineTest {
 protected:
  // Instance() still yields a usable facade after SetInstance(nullptr), and Clear drops managers
  // left in it. InitStart runs before the test sends scripts through the manager's lua member.
  void SetUp() override {
    EngineTest::SetUp();
    LuaFramework::AppFacade::SetInstance(nullptr);
    LuaFramework::AppFacade::Instance()->Clear();
    host_ = GameObject::Create("GameManager");
    LuaFramework::AppFacade::Instance()->AddManager<LuaFramework::LuaManager>("LuaManager");
    lm_ = LuaFramework::AppFacade::Instance()->GetManager<LuaFramework::LuaManager>("LuaManager");
    lm_->InitStart();
  }
  // The host goes first and at once, not at a frame's end, then the facade, and the engine last.
  // The handle is checked because the object may already be gone.
  void TearDown() override {
    if (host_.Get()) Object::DestroyImmediate(host_.Get());
    LuaFramework::AppFacade::Instance()->Clear();
    LuaFramework::AppFacade::SetInstance(nullptr);
    EngineTest::TearDown();
  }
  Handle<GameObject> host_;
  // Handed out by the facade; the fixture never deletes it.
  LuaFramework::LuaManager* lm_ = nullptr;
};

TEST_F(UtilMemoryTest, ClearMemoryCollectsScriptsAndUnloadsUnusedAssets) {
  for (bool gc : {false, true}) {
    // Nothing but the store holds this asset, so it counts as unused, and the handle shows when it
    // is gone.
    Handle<Object> orphan(AssetStore::Add(std::make_unique<TextAsset>(), nullptr));
    ASSERT_TRUE(orphan);
    // The flag reaches the script as the global GC. A weak table does not keep its value alive, so
    // weak[1] turns nil once a collection has run. The collector is restarted before the assert,
    // so a failure does not leave it stopped.
    auto err = lm_->lua->Run(std::string("GC = ") + (gc ? "true" : "false") + R"(
      collectgarbage("stop")  -- only ClearMemory collects here
      local weak = setmetatable({}, {__mode = "v"})
      local function fill() weak[1] = {} end  -- no register of this chunk keeps it
      fill()
      LuaFramework.Util.ClearMemory(GC)
      local gone = weak[1] == nil
      collectgarbage("restart")
      assert(gone == GC, "collected only with gc")
    )",
                             "=memory");
    EXPECT_FALSE(err) << *err;
    EXPECT_FALSE(orphan) << gc;
  }
}

}  // namespace
