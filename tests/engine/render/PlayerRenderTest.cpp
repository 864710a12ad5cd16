// The player drawing frames: screenshots headless (offscreen target) and from a real window
// under a virtual X display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "engine/assets/Asset.h"

namespace {

using gstest::ProcResult;
using gstest::RunShell;

// An app folder whose boot scene is one camera clearing to orange.
class PlayerRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(app_.path() / "Resources");
    std::filesystem::copy_file(std::string(GS_SOURCE_DIR) + "/apps/demo/gameshell.json",
                               app_.path() / "gameshell.json");
    std::ofstream(app_.path() / "Resources" / "main.scene.json")
        << R"({"objects": [{"name": "Main Camera", "components": [
               {"type": "Camera", "backgroundColor": "#FF8000", "orthographicSize": 5}]}]})";
  }
  ProcResult Player(const std::string& args, const std::string& env = "") {
    return RunShell(env + " " + GS_PLAYER_EXE + " --app " + app_.str() + " --data " + data_.str() +
                    " " + args);
  }
  std::string Shot() const { return (data_.path() / "shot.png").string(); }
  // Every pixel of the screenshot is the camera's orange.
  void ExpectOrangeShot(int w, int h) {
    std::ifstream in(Shot(), std::ios::binary);
    ASSERT_TRUE(in) << "no screenshot at " << Shot();
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto img = engine::Texture2D::Decode(bytes.str());
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img.value().width, w);
    ASSERT_EQ(img.value().height, h);
    const auto& px = img.value().pixels;
    for (size_t i = 0; i < px.size(); i += 4)
      ASSERT_TRUE(px[i] == 255 && px[i + 1] == 128 && px[i + 2] == 0 && px[i + 3] == 255)
          << "pixel " << i / 4 << " is " << int(px[i]) << "," << int(px[i + 1]) << ","
          << int(px[i + 2]) << "," << int(px[i + 3]);
  }

  gstest::TempDir app_, data_;
};

TEST_F(PlayerRenderTest, HeadlessScreenshotFromTheOffscreenTarget) {
  // Three frames of 0.1 s end before the default 0.5 s: the last frame is taken.
  ProcResult r =
      Player("--headless --fixed-dt 0.1 --frames 3 --screen 64x48 --screenshot " + Shot());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("screenshot: wrote " + Shot() + " (64x48)"), std::string::npos)
      << r.output;
  ExpectOrangeShot(64, 48);

  std::filesystem::remove(Shot());
  r = Player(
      "--headless --fixed-dt 0.1 --seconds 2 --screen 30x20 --screenshot-at 0.3 "
      "--screenshot " +
      Shot());
  ASSERT_EQ(r.status, 0) << r.output;
  ExpectOrangeShot(30, 20);
}

TEST_F(PlayerRenderTest, ScreenshotOptionsAreChecked) {
  EXPECT_EQ(Player("--headless --screenshot-at 1").status, 2);
  EXPECT_EQ(Player("--headless --screenshot " + Shot() + " --screenshot-at -1").status, 2);
  ProcResult r = Player("--headless --frames 1 --screenshot " + data_.str() + "/no/such/dir.png");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("screenshot: cannot write"), std::string::npos) << r.output;
}

TEST_F(PlayerRenderTest, WithoutADisplayTheWindowedPlayerRunsHeadless) {
  ProcResult r = Player("--fixed-dt 0.1 --frames 2 --screen 16x16 --screenshot " + Shot(),
                        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("; running headless"), std::string::npos) << r.output;
  ExpectOrangeShot(16, 16);
}

TEST_F(PlayerRenderTest, WindowUnderAVirtualDisplay) {
  GS_NEED_TOOL("xvfb-run");
  // The accelerated renderer here is Mesa's GL; it and the session bus library keep
  // allocations to process exit, which sanitizer builds would report as our leaks.
  ProcResult r = Player("--fixed-dt 0.05 --frames 4 --screen 64x48 --screenshot " + Shot(),
                        "xvfb-run -a -s '-screen 0 640x480x24' env -u SDL_VIDEODRIVER "
                        "-u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("window: 64x48 (x11"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
  // No error line, the display libraries' own included: without XDG_RUNTIME_DIR there is no
  // Wayland display to try (the Wayland library would say so on stderr).
  EXPECT_EQ(r.output.find("XDG_RUNTIME_DIR"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("[error]"), std::string::npos) << r.output;
  ExpectOrangeShot(64, 48);
}

// Scripts see the camera and sprite renderer under their usual names.
TEST_F(PlayerRenderTest, ScriptsReachCamerasAndSpriteRenderers) {
  std::ofstream(data_.path() / "camera.lua") << R"(
    local cam = GameObject.New("cam"):AddComponent("Camera")
    cam.orthographicSize = 3
    cam.depth = -1
    assert(Camera.main == cam, "Camera.main")
    local p = cam:WorldToScreenPoint(Vector3.New(1.6875, -3, 0))
    assert(math.abs(p.x - 720) < 1e-3 and math.abs(p.y) < 1e-3, "WorldToScreenPoint " .. p.x)
    local w = cam:ScreenToWorldPoint(Vector3.New(360, 1280, 5))
    assert(math.abs(w.y - 3) < 1e-3 and math.abs(w.z - 5) < 1e-3, "ScreenToWorldPoint")
    local sr = GameObject.New("spr"):AddComponent("SpriteRenderer")
    sr.flipX = true
    sr.sortingOrder = 4
    sr.color = Color.New(1, 0, 0, 0.5)
    assert(sr.flipX and not sr.flipY and sr.sortingOrder == 4 and sr.color.a == 0.5)
    print("camera script done")
    LuaFramework.Util.Quit()
  )";
  ProcResult r =
      Player("--headless --fixed-dt 0.02 --frames 5 --exec " + data_.str() + "/camera.lua");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("camera script done"), std::string::npos) << r.output;
}

}  // namespace
