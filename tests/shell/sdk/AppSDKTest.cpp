// AppSDK as scripts and the native layer use it: the shapes of calls out, the failure
// warning, the messages back through the engine's messages by name, and its operations.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Messages.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "shell/sdk/AppSDK.h"
#include "shell/sdk/NativeLayer.h"
#include "shell/ui/layout/ResolutionAdaptation.h"

using namespace engine;

namespace {

// Records the calls it is given; fails them while `failWith` is set.
struct RecordingLayer : NativeLayer {
  struct Seen {
    std::string method;
    Args args;
  };
  // Points at the fixture's vector, because the layer itself is handed over to NativeLayer and the
  // tests read the calls from their own side.
  std::vector<Seen>* seen;
  std::string failWith;
  explicit RecordingLayer(std::vector<Seen>* s) : seen(s) {}
  engine::Result<void> Call(const std::string& method, const Args& args) override {
    // The call is recorded before the failure check, so a call that fails is still seen.
    seen->push_back({method, args});
    if (!failWith.empty()) return engine::Result<void>::Fail(failWith);
    return {};
  }
};

// Puts one live AppSDK on an object named "SDK", the name the tests address messages to, and a
// RecordingLayer under it to catch the calls out. Messages in end at sdkCallBack, so the tests can
// watch both directions without a real native side.
class AppSDKTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto layer = std::make_unique<RecordingLayer>(&seen);
    // The plain pointer must be taken before the move, since the unique_ptr is empty afterwards.
    // It serves to set failWith while a test runs.
    recorder = layer.get();
    NativeLayer::Install(std::move(layer));
    // The flag is static and outlives any one test, so it is cleared on both sides of the test.
    AppSDK::receivedSDKInitComplete = false;
    // The SDK object gets a parent because SetScreenType works on what lies below that parent; see
    // the panel test.
    root = GameObject::Create("UIRoot");
    GameObject* holder = GameObject::Create("SDK");
    holder->transform()->SetParent(root->transform(), false);
    sdk = holder->AddComponent<AppSDK>();
  }
  void TearDown() override {
    // The installed layer writes through a pointer to `seen`, a member of this fixture, so it is
    // taken out before the fixture goes.
    NativeLayer::Install(nullptr);
    AppSDK::receivedSDKInitComplete = false;
    // SetScreenType leaves this static flag true; without this line later tests would start with
    // it set.
    ResolutionAdaptation::IsSafeAreaTop = false;
    EngineTest::TearDown();
  }
  std::vector<RecordingLayer::Seen> seen;
  RecordingLayer* recorder = nullptr;
  GameObject* root = nullptr;
  AppSDK* sdk = nullptr;
};

TEST_F(AppSDKTest, CallsCarryTheArgumentsTheScriptGaveAndFailuresOnlyWarn) {
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    local s = AppSDK.sdk
    s:CallSDK("Init")
    s:CallSDK("Login", "alice")
    s:CallSDK("Pay", nil, "x")
    s:CallSDK("Share", "a", "b")
    s:CallSDK("Buy", 12, 0.5)
    local ok, err = pcall(function() s:CallSDK("Bad", {}) end)
    assert(not ok and err:find("value1 must be a string or nil"), err)
  )LUA",
                     "calls");
  ASSERT_FALSE(err) << *err;
  using A = NativeLayer::Args;
  // Numbers reach the layer as text (12 becomes "12", 0.5 becomes "0.5"). A nil before a value
  // keeps its place as nullopt, while arguments that were not given add nothing, so Init has an
  // empty list. "Bad" is not expected: its table argument raises in the script before the layer is
  // called.
  const std::vector<std::pair<std::string, A>> expected = {
      {"Init", {}},          {"Login", {"alice"}},   {"Pay", {std::nullopt, "x"}},
      {"Share", {"a", "b"}}, {"Buy", {"12", "0.5"}},
  };
  // Asserted, not just expected, because the loop below indexes `seen` by the length of
  // `expected`.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen[i].method, expected[i].first);
    EXPECT_EQ(seen[i].args, expected[i].second) << seen[i].method;
  }

  // From here on the layer refuses what it is given, but the script must still run on to `reached
  // = true`.
  recorder->failWith = "no such method";
  LogCapture cap;
  err = lua.Run("AppSDK.sdk:CallSDK('Pay', nil, 'x'); reached = true", "failing");
  ASSERT_FALSE(err) << *err;
  // The nil prints as empty text between its separators, which is why two spaces stand between Pay
  // and x.
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "CallSdk: Pay  x \n错误Exception:no such method"));
  // Run returns an error or nothing, so false means the assertion held. The global `reached`
  // survives from the run before because both use the same LuaState.
  EXPECT_FALSE(lua.Run("assert(reached)", "after")) << "the script went on";
}

TEST_F(AppSDKTest, MessagesSplitAtTheFirstSemicolonAndSDKFuncIsKeptFromTheScripts) {
  std::vector<std::pair<std::string, std::string>> got;
  sdk->sdkCallBack = [&got](std::string name, std::string data) { got.emplace_back(name, data); };
  // initComplete is the flag's value after the message. Only the first semicolon splits:
  // "login;a;b" gives "login" and "a;b", and "pay;" gives "pay" with empty data, which is still
  // delivered.
  struct Case {
    const char* message;
    bool reachesScripts;
    const char* name;
    const char* data;
    bool initComplete;
  } cases[] = {
      {"login;a;b", true, "login", "a;b", false},
      {"pay;", true, "pay", "", false},
      {"SDKFunc;Other", false, "", "", false},
      {"SDKFunc;SDKInitComplete", false, "", "", true},
  };
  for (const Case& c : cases) {
    // Both results are cleared for every row, so a row can't pass on what an earlier one left
    // behind.
    got.clear();
    AppSDK::receivedSDKInitComplete = false;
    // The result is 1 for the SDKFunc rows too: it tells that the operation was called, not that a
    // script handler heard of it.
    EXPECT_EQ(SendMessageTo("SDK", "SDKCallBack", c.message), 1) << c.message;
    ASSERT_EQ(got.size(), c.reachesScripts ? 1u : 0u) << c.message;
    if (c.reachesScripts) {
      EXPECT_EQ(got[0], std::make_pair(std::string(c.name), std::string(c.data)));
    }
    EXPECT_EQ(AppSDK::receivedSDKInitComplete, c.initComplete) << c.message;
  }
  sdk->sdkCallBack = nullptr;
  EXPECT_EQ(SendMessageTo("SDK", "SDKCallBack", "login;x"), 1) << "dropped without a handler";
}

TEST_F(AppSDKTest, TheOperationsTheNativeLayerCalls) {
  // These are the numbers the SetScreenCanvas log line must show further down.
  Screen::SetSize(1080, 2340);
  std::vector<std::pair<std::string, std::string>> got;
  sdk->sdkCallBack = [&got](std::string name, std::string data) { got.emplace_back(name, data); };
  LogCapture cap;
  EXPECT_EQ(SendMessageTo("SDK", "SDKLog", "ready"), 1);
  EXPECT_EQ(SendMessageTo("SDK", "AppLog", "hello"), 1);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "[SDK]ready"));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "[App]hello"));

  // Here the operation is called directly by its name; the SDKFunc message in the test above
  // reaches the same flag by way of SDKCallBack.
  EXPECT_EQ(SendMessageTo("SDK", "SDKInitComplete", ""), 1);
  EXPECT_TRUE(AppSDK::receivedSDKInitComplete);

  // A sibling of the AppSDK's object is below its parent, so it adapts again.
  GameObject* panel = GameObject::Create("panel");
  panel->transform()->SetParent(root->transform(), false);
  panel->AddComponent<ResolutionAdaptation>();
  EXPECT_EQ(SendMessageTo("SDK", "SetScreenType", ""), 1);
  EXPECT_TRUE(ResolutionAdaptation::IsSafeAreaTop);

  EXPECT_EQ(SendMessageTo("SDK", "SetScreenCanvas", ""), 1);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "[SetScreenCanvas]:1080  2340 "));
  // One entry in total also shows that the four operations called before SetScreenCanvas told the
  // script handler nothing.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(std::string("SDKScreenCanvas"), std::string()));

  // Unknown objects and operations: nothing called.
  EXPECT_EQ(SendMessageTo("Nobody", "SDKLog", "x"), -1);
  // The object exists but has no such operation, so the result is 0; the -1 above stands for no
  // object of that name.
  EXPECT_EQ(SendMessageTo("SDK", "NoSuchOperation", "x"), 0);
  EXPECT_EQ(SendMessageTo("SDK", "CallSDK", "x"), 0) << "only operations of one string or none";
}

TEST_F(AppSDKTest, AScriptHandlerThatFailsIsLoggedAndTheNextMessageStillArrives) {
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    seen = {}
    AppSDK.sdk.sdkCallBack = function(name, data)
      if name == "bad" then error("handler broke") end
      seen[#seen + 1] = name .. "=" .. data
    end
  )LUA",
                     "handler");
  ASSERT_FALSE(err) << *err;
  LogCapture cap;
  // The handler raises on this message before it appends to `seen`. The error must end in the log,
  // not in the sender, or the second message would not be delivered.
  SendMessageTo("SDK", "SDKCallBack", "bad;1");
  SendMessageTo("SDK", "SDKCallBack", "good;2");
  EXPECT_TRUE(cap.Contains("handler broke"));
  EXPECT_TRUE(cap.Contains("stack traceback"));
  // One entry proves both halves: "bad" left nothing behind and "good" arrived. On failure the
  // joined list becomes the error text.
  err = lua.Run("assert(#seen == 1 and seen[1] == 'good=2', table.concat(seen, ','))", "check");
  EXPECT_FALSE(err) << *err;
}

TEST_F(AppSDKTest, TheFirstLiveInstanceIsTheSdkAndAScriptSeesNoOtherMembers) {
  GameObject* other = GameObject::Create("other");
  // Added while the fixture's instance is alive, so it must not take over AppSDK::sdk.
  other->AddComponent<AppSDK>();
  EXPECT_EQ(AppSDK::sdk.Get(), sdk) << "a later instance does not replace the first";
  // The instance on `other` is still alive here, yet AppSDK::sdk reads null: the role is not
  // passed on to an instance that already exists. It goes to the next one created, `fresh` below.
  // The fixture's `sdk` pointer must not be used after this line.
  Object::DestroyImmediate(sdk->gameObject());
  EXPECT_EQ(AppSDK::sdk.Get(), nullptr) << "gone with its object (as at a restart)";
  AppSDK* fresh = GameObject::Create("SDK")->AddComponent<AppSDK>();
  EXPECT_EQ(AppSDK::sdk.Get(), fresh);

  lua::LuaState lua;
  // A name passes if reading it raises or if it reads as nil; either way a script can't get at the
  // member. The last line writes the static flag from the script, and the check after the run
  // reads it from C++.
  auto err = lua.Run(R"LUA(
    local s = AppSDK.sdk
    assert(s ~= nil)
    for _, name in ipairs({"SDKLog", "AppLog", "SDKInitComplete", "SetScreenType",
                           "SetScreenCanvas", "SDKEventInit"}) do
      assert(not pcall(function() return s[name] end) or s[name] == nil, name)
    end
    AppSDK.receivedSDKInitComplete = true
  )LUA",
                     "surface");
  EXPECT_FALSE(err) << *err;
  EXPECT_TRUE(AppSDK::receivedSDKInitComplete);
}

}  // namespace
