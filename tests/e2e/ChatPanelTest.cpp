// The demo's chat panel in the real player over the demo content the real content tool
// built: 200 rich text messages laid out and placed, and clicks on a link and a reply button
// reaching the script with their codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "e2e/DemoApp.h"

namespace {

TEST(ChatPanelProcess, LinkAndButtonClicksReachTheScriptWithTheirCodes) {
  gstest::TempDir app, data;
  gstest::ProcResult build = gstest::BuildDemoApp(app);
  ASSERT_EQ(build.status, 0) << build.output;
  // Screen pixels from the bottom: the first message's item link, then the fifth's button. On
  // the clock, so that the templates' loads (on workers) are in however busy the machine is.
  const std::filesystem::path clicks = app.path() / "clicks.txt";
  std::ofstream(clicks) << "2.5 click 290 1083\n2.6 click 75 795\n";
  gstest::ProcResult r = gstest::RunShell(
      std::string(GS_PLAYER_EXE) + " --headless --screen 720x1280 --seconds 30 --app " + app.str() +
      " --data " + data.str() + " --input " + clicks.string() +
      " --lua-path " GS_SOURCE_DIR "/samples/demo/lua --exec " GS_SOURCE_DIR
      "/samples/preview/chat_panel.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  const size_t link = r.output.find("chat: clicked item1");
  EXPECT_NE(link, std::string::npos) << r.output;
  EXPECT_NE(r.output.find("chat: clicked reply5", link), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[warning]"), std::string::npos) << r.output;
}

}  // namespace
