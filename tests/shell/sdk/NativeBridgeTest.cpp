// The child-process native layer: the documented example answering a login, the lines it
// writes, what a child that misbehaves leaves behind, and its life across a restart.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/core/Facade.h"
#include "shell/sdk/AppSDK.h"
#include "shell/sdk/NativeBridge.h"
#include "shell/settings/AppConst.h"

using namespace engine;

namespace {

// Signal 0 sends nothing and only asks whether the pid exists. A child that has ended but was not
// waited for still exists, so false also proves it was reaped. The pid > 0 test matters because
// kill takes zero and negative numbers as process groups.
bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// The Python block of docs/native-bridge.md, as a reader copies it.
std::string DocumentedExample() {
  // If the document can't be opened the text stays empty, no fence is found and the result is
  // empty, which the test's assertion on the example reports.
  std::ifstream in(GS_SOURCE_DIR "/docs/native-bridge.md");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string doc = ss.str();
  const std::string open = "```python\n";
  size_t start = doc.find(open);
  if (start == std::string::npos) return {};
  start += open.size();
  size_t end = doc.find("```", start);
  return end == std::string::npos ? std::string() : doc.substr(start, end - start);
}

// Wires a real NativeBridge to an AppSDK whose handler collects into `got`, so a test can follow a
// call out to a child process and its answer back.
class NativeBridgeTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AppSDK::receivedSDKInitComplete = false;
    sdk = GameObject::Create("SDK")->AddComponent<AppSDK>();
    sdk->sdkCallBack = [this](std::string name, std::string data) {
      got.emplace_back(std::move(name), std::move(data));
    };
  }
  void TearDown() override {
    // Takes the bridge out while the engine is still up, so no child's messages are left to arrive
    // during the teardown.
    NativeLayer::Install(nullptr);
    AppSDK::receivedSDKInitComplete = false;
    EngineTest::TearDown();
  }
  // Installs a bridge and starts its command. BeginRun is called by hand because these tests boot
  // no game managers to do it. The pointer returned is not owning: NativeLayer holds the bridge,
  // so it is good only until the next Install.
  NativeBridge* Use(const std::string& command, NativeBridge::Limits limits = {}) {
    auto bridge = std::make_unique<NativeBridge>(command, limits);
    NativeBridge* b = bridge.get();
    NativeLayer::Install(std::move(bridge));
    b->BeginRun();
    return b;
  }
  AppSDK* sdk = nullptr;
  std::vector<std::pair<std::string, std::string>> got;
};

TEST_F(NativeBridgeTest, TheDocumentedExampleAnswersALogin) {
  GS_NEED_TOOL("python3");
  std::string example = DocumentedExample();
  ASSERT_FALSE(example.empty());
  // Keeps the documented example short: at most ten lines.
  EXPECT_LE(std::count(example.begin(), example.end(), '\n'), 10) << example;
  std::ofstream(data_.path() / "login.py") << example;
  NativeBridge* b = Use("python3 " + (data_.path() / "login.py").string());
  ASSERT_TRUE(b->running());

  // Sent ahead of the login on purpose: the example must read past a call it does not handle, and
  // the final count shows that it gave no answer to it.
  sdk->CallSDK("Share", "ignored", std::nullopt);
  sdk->CallSDK("Login", "alice", std::nullopt);
  // The answer comes from another process at its own pace, so frames are stepped until it is there
  // instead of a fixed number of times.
  ASSERT_TRUE(gstest::StepUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got[0].first, "login");
  EXPECT_EQ(got[0].second, R"({"user": "alice", "token": "tk-alice"})");
  // SetUp cleared this flag and the test never sets it, so it can only have come from the
  // example's own message.
  EXPECT_TRUE(AppSDK::receivedSDKInitComplete);
  EXPECT_EQ(got.size(), 1u) << "only the login is answered";
}

TEST(NativeBridgeLines, CallsAreOneJsonObjectALine) {
  using A = NativeLayer::Args;
  // A line feed inside an argument is written as an escape, so the one real line feed is the end
  // of the call. A missing argument becomes null and keeps its place, and text outside ASCII goes
  // out as it is.
  struct Case {
    const char* method;
    A args;
    const char* line;
  } cases[] = {
      {"Init", {}, R"({"call":"Init","args":[]})"},
      {"Login", {"alice"}, R"({"call":"Login","args":["alice"]})"},
      {"Pay", {std::nullopt, "x"}, R"({"call":"Pay","args":[null,"x"]})"},
      {"Say", {"a \"quoted\"\nline", "\\"}, R"({"call":"Say","args":["a \"quoted\"\nline","\\"]})"},
      {"名字", {"值"}, R"({"call":"名字","args":["值"]})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NativeBridge::CallLine(c.method, c.args), std::string(c.line) + "\n") << c.method;
}

TEST_F(NativeBridgeTest, LinesThatAreNotMessagesAreLoggedAndSkipped) {
  LogCapture cap;
  // The shell prints bad lines around two good ones. The 70000 x's have no line feed of their own;
  // the one that opens the last printf ends them, so "ok;2" starts on a clean line. The final
  // sleep keeps the child alive for the running() check.
  NativeBridge* b = Use(
      R"(printf '%s\n' 'not json' '[1,2]' '{"object":"SDK"}' )"
      R"('{"object":"SDK","op":"SDKCallBack","text":7}' '' '{"object":"SDK","op":"SDKCallBack","text":"ok;1"}';)"
      R"( head -c 70000 /dev/zero | tr '\0' x;)"
      R"( printf '\n{"object":"SDK","op":"SDKCallBack","text":"ok;2"}\n'; exec sleep 30)");
  ASSERT_TRUE(gstest::StepUntil([&] { return got.size() >= 2; }));
  // "ok;1" follows several bad lines and "ok;2" follows the oversized one, so neither kind costs
  // the good message after it.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"ok", "1"}, {"ok", "2"}}));
  EXPECT_TRUE(cap.Contains("native bridge: ignored a line (not a JSON object): not json"));
  EXPECT_TRUE(cap.Contains("ignored a line (not a JSON object): [1,2]"));
  EXPECT_TRUE(cap.Contains("(\"object\" and \"op\" must be strings): {\"object\":\"SDK\"}"));
  EXPECT_TRUE(cap.Contains("(\"text\" must be a string)"));
  EXPECT_TRUE(cap.Contains("native bridge: dropped a line over 65536 bytes"));
  EXPECT_TRUE(b->running());
}

TEST_F(NativeBridgeTest, AFloodIsDeliveredInBoundedStepsInOrderAndNothingIsLost) {
  LogCapture cap;
  // Both limits are far below the 3000 messages sent: at 40 a step, delivery takes at least 75
  // steps, and a queue of 100 must fill if the child writes faster than that.
  NativeBridge::Limits limits;
  limits.maxQueued = 100;
  limits.maxPerStep = 40;
  Use(R"(i=0; while [ $i -lt 3000 ]; do)"
      R"( echo '{"object":"SDK","op":"SDKCallBack","text":"n;'$i'"}'; i=$((i+1)); done; exec sleep 30)",
      limits);
  size_t most = 0, before = 0;
  ASSERT_TRUE(gstest::StepUntil(
      [&] {
        // `before` is the count at the last check, so the difference is what arrived in between,
        // and `most` keeps the largest such step.
        most = std::max(most, got.size() - before);
        before = got.size();
        return got.size() >= 3000;
      },
      30));
  EXPECT_LE(most, 40u);
  ASSERT_EQ(got.size(), 3000u);
  // The loop counter is the data part of "n;0", "n;1" and so on, so a lost, doubled or swapped
  // message shows at its index.
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].second, std::to_string(i));
  EXPECT_TRUE(cap.Contains("messages wait; reading pauses until they are delivered"));
}

TEST_F(NativeBridgeTest, AChildThatEndsIsLoggedAndLaterCallsOnlyWarn) {
  LogCapture cap;
  // The child writes and exits at once, so its last line may still be unread when it ends; it has
  // to be delivered all the same.
  NativeBridge* b = Use(R"(echo '{"object":"SDK","op":"SDKLog","text":"bye"}'; exit 3)");
  ASSERT_TRUE(gstest::StepUntil([&] { return !b->running(); }));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "[SDK]bye")) << "what it wrote before it ended arrives";
  EXPECT_TRUE(cap.Has(LogLevel::Warning,
                      "native bridge: the command ended (exit status 3); the game "
                      "goes on without it"));
  // The call must come back as a failure of the layer and take the ordinary warning path, without
  // blocking or throwing.
  sdk->CallSDK("Login", "a", std::nullopt);
  EXPECT_TRUE(
      cap.Has(LogLevel::Warning,
              "CallSdk: Login a  \n错误Exception:the native bridge command is not running"));
  FrameLoop::Step();  // and the frames go on
}

TEST_F(NativeBridgeTest, AChildThatNeverReadsNorEndsHoldsBoundedCallsAndIsKilled) {
  LogCapture cap;
  NativeBridge::Limits limits;
  // A call here carries 1000 characters, so a handful of them passes this limit once the pipe is
  // full. The system's pipe takes some first, which is why the loop below allows up to 200 calls.
  limits.maxUnsent = 4096;
  limits.endGrace = 0.2;
  // A signal that is ignored stays ignored across exec, so the sleep does not react to TERM either
  // and only a kill after the grace can end it.
  NativeBridge* b = Use("trap '' TERM; exec sleep 30", limits);
  // Kept aside because the checks after EndRun need the number of a process that is gone by then.
  const pid_t pid = b->pid();
  ASSERT_TRUE(Alive(pid));
  const std::string chunk(1000, 'x');
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {
    sdk->CallSDK("Spam", chunk, std::nullopt);
    refused = cap.Contains("is not reading its input");
  }
  EXPECT_TRUE(refused) << "the calls it does not read are bounded";
  b->EndRun();
  EXPECT_FALSE(b->running());
  EXPECT_FALSE(Alive(pid)) << "killed after the grace and reaped";
  // Reads the errno left by the kill in Alive: ESRCH says there is no such process, where another
  // error could mean that it exists but can't be signalled.
  EXPECT_EQ(errno, ESRCH);
}

// The child lives as long as a run of the game: quit and Restart end it, and the rebooted
// game starts a fresh one.
class NativeBridgeRestartTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The facade is a static that outlives a test, so it is replaced and cleared before the game
    // boots on it.
    LuaFramework::AppFacade::SetInstance(nullptr);
    LuaFramework::AppFacade::Instance()->Clear();
    std::filesystem::path res = app_.path() / "Resources";
    std::filesystem::create_directories(res);
    // Two minimal scenes: "main" boots the game through its Main component, and "Restart" holds
    // the component that tears it down and boots it again.
    std::ofstream(res / "main.scene.json")
        << R"({"objects":[{"name":"GameManager","components":[{"type":"Main"}]}]})";
    std::ofstream(res / "Restart.scene.json")
        << R"({"objects":[{"name":"Restart","components":[{"type":"Restart"}]}]})";
    Application::SetDataPath(app_.str());
    Application::SetVersion("1.0.3");
  }
  void TearDown() override {
    NativeLayer::Install(nullptr);
    EngineTest::TearDown();
    LuaFramework::AppFacade::SetInstance(nullptr);
    // A boot can change this static setting, so it is put back for the tests that follow.
    LuaFramework::AppConst::ResVerName = "v1";
  }
  gstest::TempDir app_;
};

TEST_F(NativeBridgeRestartTest, RestartEndsTheChildAndTheRebootedGameStartsAnother) {
  // With exec the shell is replaced by the sleep, so the pid the bridge reports is that of the
  // process that has to end.
  auto owned = std::make_unique<NativeBridge>("exec sleep 30");
  NativeBridge* b = owned.get();
  NativeLayer::Install(std::move(owned));
  EXPECT_FALSE(b->running()) << "nothing runs before the game's managers";
  ASSERT_TRUE(SceneManager::LoadScene("main"));
  Frames(8);  // the managers come 0.1 s in
  const pid_t first = b->pid();
  ASSERT_TRUE(Alive(first));

  ASSERT_TRUE(SceneManager::LoadScene("Restart"));
  // One frame carries out the requested load; the child must already be gone by then, before the
  // new game's managers exist.
  Frames(1);
  EXPECT_FALSE(Alive(first)) << "ended and reaped with the old game";
  Frames(7);
  // The same bridge object serves both runs, and pid() gives the child of the current one.
  const pid_t second = b->pid();
  EXPECT_TRUE(Alive(second));
  EXPECT_NE(second, first);

  World::Get().Reset();  // the player's quit
  EXPECT_FALSE(b->running());
  EXPECT_FALSE(Alive(second));
}

}  // namespace
