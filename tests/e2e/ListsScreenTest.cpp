// The demo's list screen in the real player, driven by a replayed tap and fling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "TestSupport.h"
#include "e2e/DemoApp.h"

namespace {

TEST(ListsScreen, AReplayedTapFlingAndLongPressReachTheBag) {
  gstest::TempDir app, data;
  gstest::ProcResult build = gstest::BuildDemoApp(app);
  ASSERT_EQ(build.status, 0) << build.output;
  // A tap on the second cell of the first row, a long press on another cell of that row
  // (its release gives no click), then a fling up the bag: pressed, moved 340 pixels in a
  // tenth of a second, released while moving. Both presses come before the grid moves. The run
  // keeps real time: unpaced frames would race past the times below while the screen's bundle still
  // loads.
  const std::filesystem::path input = data.path() / "fling.txt";
  std::ofstream(input) << "1.50 click 200 1150\n"
                          "1.60 down 500 1150\n"
                          "2.40 up 500 1150\n"
                          "2.60 down 360 780\n"
                          "2.62 move 360 840\n"
                          "2.64 move 360 920\n"
                          "2.66 move 360 1020\n"
                          "2.68 move 360 1120\n"
                          "2.70 up 360 1120\n";
  gstest::ProcResult r = gstest::RunShell(
      std::string(GS_PLAYER_EXE) + " --headless --screen 720x1280 " + "--seconds 30 --app " +
      app.str() + " --data " + data.str() + "/run --input " + input.string() +
      " --exec " GS_SOURCE_DIR "/samples/preview/lists_panel.lua 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("lists: clicked bag 2"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("lists: long press bag"), std::string::npos) << r.output;
  size_t clicks = 0;
  for (size_t at = r.output.find("lists: clicked"); at != std::string::npos;
       at = r.output.find("lists: clicked", at + 1))
    ++clicks;
  EXPECT_EQ(clicks, 1u) << r.output;
  EXPECT_NE(r.output.find("lists: ranking filled"), std::string::npos) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("lists: bag at (-?[0-9]+)"))) << r.output;
  // The drag moved the content 340 units and the fling carried it on.
  EXPECT_GT(std::stoi(m[1]), 600) << r.output;
}

}  // namespace
