// The real player with --native-bridge: a script asks the documented login example for a login
// and gets the answer; the child is ended at quit. A command that cannot run leaves the game going.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace {

// Both tests run the player headless with a command on its native bridge and a script that calls
// into it, then judge the run by exit status and printed lines. One takes the whole route of
// request, child process and answer; the other has a command that exits at once, so the request
// finds nothing running. The helper cuts the first python block out of the bridge's documentation,
// so the page's own program is what runs. It returns an empty string when the page has no such
// block.
std::string DocumentedExample() {
  std::ifstream in(GS_SOURCE_DIR "/docs/native-bridge.md");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string doc = ss.str();
  size_t start = doc.find("```python\n");
  if (start == std::string::npos) return {};
  start += 10;
  // If the closing fence were missing, find would give npos and the count would stay huge, so
  // substr would take the rest of the page.
  return doc.substr(start, doc.find("```", start) - start);
}

TEST(NativeBridgeRun, AScriptLogsInThroughTheDocumentedExample) {
  GS_NEED_TOOL("python3");
  gstest::TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes
  // login.py before the player starts python on it.
  std::ofstream(dir.path() / "login.py") << DocumentedExample();
  gstest::ProcResult r =
      gstest::RunShell(std::string(GS_PLAYER_EXE) + " --headless --seconds 20 --data " + dir.str() +
                       " --native-bridge 'python3 " + dir.str() +
                       "/login.py' --exec " GS_SOURCE_DIR "/tests/lua/exec/native_login.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("login asked"), std::string::npos) << r.output;
  EXPECT_NE(
      r.output.find(R"(native answer: login {"user": "alice", "token": "tk-alice"} ready=true)"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("native bridge: ended the command"), std::string::npos) << r.output;
}

TEST(NativeBridgeRun, ACommandThatFailsIsLoggedAndTheScriptGoesOn) {
  gstest::TempDir dir;
  // The script waits 0.3 s before its call so that the command has had time to exit. Its last
  // print proves that the coroutine got past the failed call.
  std::ofstream(dir.path() / "quit.lua") << "AppSDK.sdk = nil\n"
                                            "GameObject.New('SDK'):AddComponent('AppSDK')\n"
                                            "coroutine.start(function()\n"
                                            "  coroutine.wait(0.3)\n"
                                            "  AppSDK.sdk:CallSDK('Login', 'bob')\n"
                                            "  print('still going')\n"
                                            "  LuaFramework.Util.Quit()\n"
                                            "end)\n";
  gstest::ProcResult r =
      gstest::RunShell(std::string(GS_PLAYER_EXE) + " --headless --seconds 20 --data " + dir.str() +
                       " --native-bridge 'exit 7' --exec " + dir.str() + "/quit.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("the command ended (exit status 7)"), std::string::npos) << r.output;
  EXPECT_NE(
      r.output.find("CallSdk: Login bob  \n错误Exception:the native bridge command is not running"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("still going"), std::string::npos) << r.output;
}

}  // namespace
