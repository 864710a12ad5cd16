// The start-up screen: texts by path, the progress bar's sliver and NaN, the pop-up's looks,
// buttons and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/settings/VersionConfig.h"
#include "shell/version/UIStartUp.h"
#include "shell/version/VersionTestSupport.h"

namespace {

using LuaFramework::UIStartUp;
using namespace versiontest;

// Drives the start-up screen through its setters and reads the outcome back from the object tree
// by path. Each test gets a fresh screen and a config whose tips are "tip0" to "tip15", so a label
// such as "tip13" tells which index the screen picked. The pop-up tests hand over a callback,
// press a button through Click and then look at visibility and counters. No frames are stepped, so
// every effect checked here has to happen inside the call that causes it.
class UIStartUpTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    screen = BuildStartUpScreen();
    cfg.tips = std::vector<std::string>();
    for (int i = 0; i < 16; ++i) cfg.tips->push_back("tip" + std::to_string(i));
  }
  // Reads the fill from the Image under the bar rather than from the screen, so a test sees the
  // value after the screen has limited or rejected what it was given.
  float Fill() {
    return At(screen, "Bottom/Progress/bar")
        ->gameObject()
        ->GetComponent<engine::Image>()
        ->fillAmount();
  }
  UIStartUp* screen = nullptr;
  VersionSpace::VersionConfig cfg;
};

TEST_F(UIStartUpTest, CreationRegistersClearsTheTextsAndHidesPopAndBar) {
  EXPECT_EQ(UIStartUp::main(), screen);
  for (const char* path :
       {"Top/textVersion", "Bottom/textTip", "Bottom/textPercent", "Bottom/textInfo"})
    EXPECT_EQ(TextAt(screen, path), "") << path;
  EXPECT_FALSE(ShownAt(screen, "Pop"));
  EXPECT_FALSE(ShownAt(screen, "Bottom/Progress"));
  screen->SetTipText("checking");
  screen->SetVersionText("v1");
  EXPECT_EQ(TextAt(screen, "Bottom/textTip"), "checking");
  EXPECT_EQ(TextAt(screen, "Top/textVersion"), "v1");
  engine::Object::DestroyImmediate(screen->gameObject());
  // No frame runs between the destruction and this check, so the screen has to unregister itself
  // while it is being destroyed.
  EXPECT_EQ(UIStartUp::main(), nullptr);
}

TEST_F(UIStartUpTest, ProgressShowsASliverForZeroAndKeepsTheFillForNaN) {
  struct Case {
    float value;
    // The order of the rows matters: NaN expects 1.0 only because the 1.5 row before it left the
    // bar full.
    float fill;
  } cases[] = {{0, 0.000001f},
               {-3, 0.000001f},
               {0.4f, 0.4f},
               {1.5f, 1.0f},
               {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const Case& c : cases) {
    screen->SetLoadProgress(true, c.value);
    EXPECT_TRUE(ShownAt(screen, "Bottom/Progress"));
    EXPECT_FLOAT_EQ(Fill(), c.fill) << c.value;
  }
  // The 0.7 is there to be ignored: a hide that applied it would change the fill of 1.0 left by
  // the loop.
  screen->SetLoadProgress(false, 0.7f);
  EXPECT_FALSE(ShownAt(screen, "Bottom/Progress"));
  EXPECT_FLOAT_EQ(Fill(), 1.0f);  // hiding leaves the fill alone
}

TEST_F(UIStartUpTest, EachLookLabelsItsRightButtonAndLookThreeHidesQuit) {
  struct Case {
    int type;
    const char* right;
    const char* label;
    bool quitShown;
  } cases[] = {{0, "btnRetry", "tip13", true},
               {1, "btnFlow", "tip14", true},
               {2, "btnGo", "tip15", true},
               {3, "btnGo", "tip15", false},
               {0, "btnRetry", "tip13", true}};  // after 3, quit shows again
  // All rows share one screen, so each also checks that the look before it was fully undone. Looks
  // 2 and 3 use the same right button and differ in whether quit is shown.
  for (const Case& c : cases) {
    int calls = 0;
    screen->SetPop(true, c.type, "message " + std::to_string(c.type), &cfg, [&] { ++calls; });
    EXPECT_TRUE(ShownAt(screen, "Pop"));
    EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "message " + std::to_string(c.type));
    EXPECT_EQ(ShownAt(screen, "Pop/Center/btnQuit"), c.quitShown) << c.type;
    EXPECT_EQ(TextAt(screen, "Pop/Center/btnQuit/Text"), "tip12");
    EXPECT_EQ(TextAt(screen, std::string("Pop/Center/") + c.right + "/Text"), c.label);
    EXPECT_EQ(At(screen, "Pop")->gameObject()->GetComponent<IStatus>()->status(), c.type);
    for (int look = 0; look < 4; ++look)
      EXPECT_EQ(ShownAt(screen, "Pop/look" + std::to_string(look)), look == c.type);
    Click(screen, c.right);
    EXPECT_EQ(calls, 1) << c.type;
    EXPECT_FALSE(ShownAt(screen, "Pop"));
  }
}

TEST_F(UIStartUpTest, RightButtonHidesThePopBeforeItsCallWhichMayShowItAgain) {
  // Starts as true so that the later check also fails when the callback never runs.
  bool shownDuringCall = true;
  screen->SetPop(true, 0, "first", &cfg, [&] {
    shownDuringCall = ShownAt(screen, "Pop");
    // Replaces the stored callback while that callback is running. The pop-up stays open
    // afterwards only if the hide comes before the call; a hide after it would close "again" at
    // once.
    screen->SetPop(true, 0, "again", &cfg, nullptr);
  });
  Click(screen, "btnRetry");
  EXPECT_FALSE(shownDuringCall);
  EXPECT_TRUE(ShownAt(screen, "Pop"));
  EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "again");
}

TEST_F(UIStartUpTest, OnlyTheLatestCallbackRunsAndHidingKeepsTextsAndActions) {
  int first = 0, second = 0;
  screen->SetPop(true, 1, "one", nullptr, [&] { ++first; });
  screen->SetPop(true, 1, "two", nullptr, [&] { ++second; });
  EXPECT_EQ(TextAt(screen, "Pop/Center/btnFlow/Text"), "btnFlow label");  // no cfg: layout labels
  screen->SetPop(false, 1, "ignored", &cfg, nullptr);
  EXPECT_FALSE(ShownAt(screen, "Pop"));
  EXPECT_EQ(TextAt(screen, "Pop/Center/textContext"), "two");
  // The button is pressed on a hidden pop-up: the hide was given a null callback, yet the one
  // stored with "two" must still run.
  Click(screen, "btnFlow");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(UIStartUpTest, QuitButtonQuitsTheApplication) {
  screen->SetPop(true, 2, "new build", &cfg, nullptr);
  EXPECT_FALSE(engine::Application::IsQuitting());
  Click(screen, "btnQuit");
  EXPECT_TRUE(engine::Application::IsQuitting());
}

}  // namespace
