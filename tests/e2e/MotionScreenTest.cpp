// The demo's motion screen in the real player: built by the content tool, run for a fixed
// time, its clip events have reached both script receivers and the title has finished typing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "e2e/DemoApp.h"

namespace {

TEST(MotionScreen, ClipEventsReachScriptsAndTheTitleTypesOut) {
  gstest::TempDir app, data;
  gstest::ProcResult build = gstest::BuildDemoApp(app);
  ASSERT_EQ(build.status, 0) << build.output;
  const struct {
    const char* at;
    const char* said;
  } moments[] = {
      // Events at 0 and 0.6 s of the 1.2 s clip; typing takes about 0.8 s.
      {"0.3", "motion: clip events: 1 (step) |  | typing"},
      {"1.0", "motion: clip events: 2 (step) | Hello! | shining"},
  };
  for (const auto& m : moments) {
    SCOPED_TRACE(m.at);
    auto r = gstest::RunShell(std::string("MOTION_AT=") + m.at + " " + GS_PLAYER_EXE +
                              " --headless --fixed-dt 0.0166667 --seconds 30 --app " + app.str() +
                              " --data " + data.str() +
                              " --exec " GS_SOURCE_DIR "/samples/preview/motion.lua --lua-path " +
                              GS_SOURCE_DIR "/samples/demo/lua");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(m.said), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
  }
}

}  // namespace
