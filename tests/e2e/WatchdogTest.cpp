// The real player against scripts that never give the main thread back: SIGTERM still ends
// it, within the grace, with 128 + the signal's number, and a long frame is reported.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

void WriteScript(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Looping {
  const char* what;
  const char* script;
  bool waitForLongFrame;  // SIGTERM only once the frame was reported as long
  const char* place;      // in the exit's error line
};

TEST(PlayerWatchdog, AScriptThatNeverReturnsStillEndsOnSigterm) {
  const Looping cases[] = {
      // LuaJIT compiles the loop: no hook ever runs in it, the exit must not wait for one.
      {"compiled loop", "print('looping')\nwhile true do end\n", false,
       "place: not known (compiled script code or native code)"},
      {"interpreted loop",
       "jit.off()\nprint('looping')\nlocal n = 0\nwhile true do n = n + 1 end\n", true,
       "loop.lua:4: in main chunk"},
  };
  for (const Looping& c : cases) {
    SCOPED_TRACE(c.what);
    gstest::TempDir dir;
    const std::filesystem::path script = dir.path() / "loop.lua";
    WriteScript(script, c.script);
    gstest::ChildProcess player({GS_PLAYER_EXE, "--headless", "--data",
                                 (dir.path() / "data").string(), "--exec", script.string()});
    ASSERT_TRUE(player.WaitFor("looping", 60s)) << player.Output();
    if (c.waitForLongFrame) {
      EXPECT_TRUE(player.WaitFor("one frame has been running for over 5 s", 20s))
          << player.Output();
      EXPECT_TRUE(player.WaitFor("the long frame's place: stack traceback:", 10s))
          << player.Output();
    }
    const int status = player.Stop(SIGTERM, 20s);
    EXPECT_EQ(status, 128 + SIGTERM) << player.Output();
    const std::string& out = player.Output();
    const size_t exiting = out.find("still running 3 s after Terminated; exiting");
    ASSERT_NE(exiting, std::string::npos) << out;
    EXPECT_NE(out.find(c.place, exiting), std::string::npos) << out;
  }
}

TEST(PlayerWatchdog, AnIdlePlayerQuitsCleanlyOnSigintAndSigterm) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    gstest::TempDir dir;
    const std::filesystem::path script = dir.path() / "idle.lua";
    WriteScript(script, "print('idle')\n");
    gstest::ChildProcess player({GS_PLAYER_EXE, "--headless", "--data",
                                 (dir.path() / "data").string(), "--exec", script.string()});
    ASSERT_TRUE(player.WaitFor("idle", 60s)) << player.Output();
    EXPECT_EQ(player.Stop(sig, 20s), 0) << player.Output();
    EXPECT_EQ(player.Output().find("still running"), std::string::npos) << player.Output();
  }
}

}  // namespace
