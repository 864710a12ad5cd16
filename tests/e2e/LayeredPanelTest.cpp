// The layered panel in the real player: built by the content tool, its art, masked landscape,
// knight and sparks take orders counted from the panel's canvas, and nothing logs an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "e2e/DemoApp.h"

namespace {

TEST(LayeredPanel, OrdersFollowThePanelCanvasWithoutErrors) {
  gstest::TempDir app, data;
  gstest::ProcResult build = gstest::BuildDemoApp(app);
  ASSERT_EQ(build.status, 0) << build.output;
  auto r = gstest::RunShell(std::string(GS_PLAYER_EXE) +
                            " --headless --screen 720x1280 --fixed-dt 0.0166667 --seconds 30" +
                            " --app " + app.str() + " --data " + data.str() +
                            " --exec " GS_SOURCE_DIR "/samples/preview/layered.lua" +
                            " --lua-path " GS_SOURCE_DIR "/samples/demo/lua");
  EXPECT_EQ(r.status, 0) << r.output;
  // The canvas sorts at 10; the layout asks for 2, 5 and 8 above it.
  EXPECT_NE(r.output.find("layered: canvas 10, art 12, knight 15, sparks 18"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[warning]"), std::string::npos) << r.output;
}

}  // namespace
