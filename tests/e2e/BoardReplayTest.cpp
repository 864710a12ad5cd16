// The demo's board screen in the real player, driven by an input script: a long press on its
// button is not a click, a quick press is, and a finger tap on a piece reaches the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(BoardReplay, ALongPressSwallowsItsClickAndAFingerTapLightsAPiece) {
  gstest::TempDir dir;
  const fs::path src = GS_SOURCE_DIR;
  // The demo app with its content built beside it, as scripts/build-demo-content makes it.
  const fs::path app = dir.path() / "app";
  fs::create_directories(app);
  fs::copy(src / "apps/demo", app, fs::copy_options::recursive);
  gstest::ProcResult built = gstest::RunShell(
      std::string(GS_CONTENT_EXE) + " --app " + app.string() + " build " +
      (src / "samples/demo").string() + " " + (app / "StreamingAssets/Res").string());
  ASSERT_EQ(built.status, 0) << built.output;
  // 720×1280: the Hold button is centred at (360, 220), Piece6 at (560, 590). The clock is
  // the real one: the panel arrives from a worker's read, and a fixed step would run the
  // replay's times past before it is there on a busy machine.
  std::ofstream(dir.path() / "input.txt") << "1.50 down 360 220\n"
                                             "2.30 up 360 220\n"  // held 0.8 s, past its 0.6 s
                                             "2.50 click 360 220\n"
                                             "2.70 click 560 590 finger 0\n";
  gstest::ProcResult r = gstest::RunShell(
      "timeout 120 " + std::string(GS_PLAYER_EXE) + " --app " + app.string() + " --data " +
      (dir.path() / "data").string() + " --headless --screen 720x1280 --seconds 30 --input " +
      (dir.path() / "input.txt").string() + " --exec " +
      (src / "samples/preview/board.lua").string() + " --lua-path " +
      (src / "samples/demo/lua").string());
  EXPECT_EQ(r.status, 0) << r.output;
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = r.output.find(text); at != std::string::npos; at = r.output.find(text, at + 1))
      ++n;
    return n;
  };
  ASSERT_EQ(count("board: ready"), 1) << r.output;
  EXPECT_EQ(count("board: long press Hold"), 1) << r.output;
  EXPECT_EQ(count("board: click Hold"), 1) << "only the quick press clicks\n" << r.output;
  EXPECT_EQ(count("board: press Piece6"), 1) << r.output;
  EXPECT_EQ(count("board: tap Piece6 at 2.00 -0.50"), 1) << r.output;
}

}  // namespace
