// `gameshell --input`: the real player replaying a script into a button built by Lua.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestSupport.h"

namespace {

const std::string kFixtures = std::string(GS_SOURCE_DIR) + "/tests/engine/ui/events/fixtures/";

TEST(PlayerInput, AReplayedScriptClicksAButtonBuiltByLua) {
  gstest::TempDir data;
  gstest::ProcResult r = gstest::RunShell(
      std::string(GS_PLAYER_EXE) + " --headless --fixed-dt 0.05 --frames 200 --data " + data.str() +
      " --input " + kFixtures + "click_button.input --exec " + kFixtures + "click_button.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  // The press at 0.50 is released a frame later; the press moved off the button is no click.
  EXPECT_NE(r.output.find("clicked 1 at 0.55"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("clicked 2 at 1.05"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("clicked 3"), std::string::npos) << r.output;
}

TEST(PlayerInput, ABadScriptLineExitsTwoNamingTheLine) {
  gstest::TempDir dir;
  std::string file = (dir.path() / "bad.input").string();
  std::ofstream(file) << "0.5 click 1 2\n0.6 tap 1 2\n";
  gstest::ProcResult r =
      gstest::RunShell(std::string(GS_PLAYER_EXE) + " --headless --frames 1 --data " + dir.str() +
                       " --input " + file);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find(file + ":2: unknown command 'tap'"), std::string::npos) << r.output;
  r = gstest::RunShell(std::string(GS_PLAYER_EXE) + " --headless --frames 1 --input " + dir.str() +
                       "/missing.input");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("missing.input: cannot read the file"), std::string::npos) << r.output;
}

}  // namespace
