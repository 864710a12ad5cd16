// The start-up screen read from the log when no window shows it: one line per frame that
// changed it, the bar in tenths, the pop-up on its own, nothing while a window draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Display.h"
#include "shell/version/UIStartUp.h"
#include "shell/version/VersionTestSupport.h"

namespace {

using LuaFramework::UIStartUp;
using namespace versiontest;

class StartUpLogTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    screen = BuildStartUpScreen();
  }
  void TearDown() override {
    engine::render::Display::Shutdown();
    EngineTest::TearDown();
  }
  // The screen's lines logged so far.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const engine::LogLine& l : cap.Lines())
      if (l.level == engine::LogLevel::Info && l.text.starts_with("[UIStartUp] "))
        out.push_back(l.text);
    return out;
  }
  engine::LogCapture cap;
  UIStartUp* screen = nullptr;
};

TEST_F(StartUpLogTest, ChangesWithinAFrameMakeOneLineAndAQuietFrameNone) {
  Frames(2);  // the cleared screen shows nothing
  screen->SetVersionText("版本号 1.0.1");
  screen->SetTipText("正在检查更新");
  screen->SetInfoText("step one");
  screen->SetInfoText("");
  Frames(3);
  screen->SetTipText("");
  Frames(1);  // an empty screen logs nothing but is remembered
  screen->SetTipText("正在检查更新");
  Frames(1);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"[UIStartUp] 版本号 1.0.1", "[UIStartUp] 正在检查更新",
                                      "[UIStartUp] 正在检查更新"}));
}

TEST_F(StartUpLogTest, TheBarCountsInTenthsAndItsFiguresRideAlong) {
  screen->SetInfoText("正在下载更新");
  struct Step {
    float progress;
    const char* figures;
  } steps[] = {{0, "0KB/s"},       {0.05f, "10KB/s"}, {0.12f, "20KB/s"}, {0.19f, "30KB/s"},
               {0.995f, "40KB/s"}, {1, "50KB/s"},     {1, "0KB/s"}};
  for (const Step& s : steps) {
    screen->SetLoadProgress(true, s.progress);
    screen->SetPercentText(s.figures);
    Frames(1);
  }
  screen->SetLoadProgress(false, 0);
  Frames(1);  // the bar gone, the texts are the screen again
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "[UIStartUp] 正在下载更新 0KB/s [----------]",
                         "[UIStartUp] 正在下载更新 20KB/s [#---------]",
                         "[UIStartUp] 正在下载更新 40KB/s [#########-]",
                         "[UIStartUp] 正在下载更新 50KB/s [##########]",
                         "[UIStartUp] 正在下载更新 0KB/s",
                     }));
}

TEST_F(StartUpLogTest, APopUpIsLoggedAloneAndTheScreenAgainWhenItCloses) {
  screen->SetTipText("正在检查更新");
  Frames(1);
  screen->SetPop(true, 0, "更新服务器没有响应，请稍后再试", nullptr, nullptr);
  Frames(2);
  screen->SetPop(false, 0, "", nullptr, nullptr);
  Frames(1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[UIStartUp] 正在检查更新",
                                               "[UIStartUp] pop-up: 更新服务器没有响应，请稍后再试",
                                               "[UIStartUp] 正在检查更新"}));
}

// Stands in for the window backend: what the player uses when a display opens.
class FakeWindow : public engine::render::Renderer {
 public:
  std::string_view name() const override { return "window"; }
  bool Draw(const engine::render::DrawList&, engine::render::PixelBuffer*) override { return true; }
};

TEST_F(StartUpLogTest, NothingIsLoggedWhileAWindowShowsTheScreen) {
  engine::render::Display::Use(std::make_unique<FakeWindow>());
  screen->SetTipText("正在检查更新");
  screen->SetLoadProgress(true, 0.5f);
  screen->SetPop(true, 0, "message", nullptr, nullptr);
  Frames(3);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
