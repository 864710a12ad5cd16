// Screen adaptation: vertical shifts on tall screens, the canvas scaler set-up per screen
// shape, and the sideways safe-area shift.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "shell/ui/layout/ResolutionAdaptation.h"
#include "shell/ui/layout/ScreenCanvas.h"
#include "shell/ui/layout/ScreeniPhoneX.h"

using namespace engine;
using Align = ResolutionAdaptation::Alignment;

namespace {

class ScreenAdaptationTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResolutionAdaptation::IsSafeAreaTop = false;
  }
  void TearDown() override {
    ResolutionAdaptation::IsSafeAreaTop = false;
    EngineTest::TearDown();
  }
  // An element at anchored (10, 100) that adapts on its first frame.
  RectTransform* Element(Align a, const std::string& name = "Element") {
    GameObject* go = RectTransform::CreateUIObject(name);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetAnchoredPosition({10, 100});
    go->AddComponent<ResolutionAdaptation>()->alignment = a;
    return rt;
  }
};

TEST_F(ScreenAdaptationTest, TallScreensShiftElementsByAlignment) {
  struct Case {
    int w, h;
    float safeTop;  // the safe area's yMax in pixels
    bool fixedInset;
    Align align;
    float dy;
  };
  // 1080 × 2340: A = 1560, B = 140. Safe top 2250: D = 60, K = 30. Fixed inset: D = 80, K = 80/3.
  const Case cases[] = {
      {1080, 1920, 1800, false, Align::Up, 0},  // A = 1280: the reference shape
      {1080, 2340, 2250, false, Align::Up, -60},
      {1080, 2340, 2250, false, Align::Down, 30},
      {1080, 2340, 2250, false, Align::UpToCenter, -70},
      {1080, 2340, 2250, false, Align::CenterToUp, 70},
      {1080, 2340, 2250, false, Align::CenterToDown, -55},
      {1080, 2340, 2250, false, Align::DownToCenter, 55},
      {1080, 2340, 2250, false, Align::None, 0},
      {1080, 2340, 2340, false, Align::Up, 0},  // no unsafe strip: D = 0
      {1080, 2340, 2340, true, Align::Up, -80},
      {1080, 2340, 2340, true, Align::Down, 80.0f / 3},
      {1080, 2340, 2340, true, Align::CenterToDown, -(140 - 80.0f / 3) / 2},
  };
  for (const Case& c : cases) {
    World::Get().Reset();
    Screen::SetSize(c.w, c.h);
    Screen::SetSafeArea({0, 0, float(c.w), c.safeTop});
    ResolutionAdaptation::IsSafeAreaTop = c.fixedInset;
    RectTransform* rt = Element(c.align);
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{10, 100})) << "before the first frame";
    Frames(1);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 100 + c.dy)
        << c.w << "x" << c.h << " top " << c.safeTop << " align " << int(c.align);
    EXPECT_EQ(rt->anchoredPosition().x, 10);
    auto* ra = rt->gameObject()->GetComponent<ResolutionAdaptation>();
    EXPECT_EQ(ra->screenWidth, c.w);
    EXPECT_EQ(ra->screenHeight, c.h);
  }
}

TEST_F(ScreenAdaptationTest, RerunningReplacesTheShiftAndLogsTheFigures) {
  Screen::SetSize(1080, 2340);
  Screen::SetSafeArea({0, 0, 1080, 2250});
  RectTransform* rt = Element(Align::Up, "TopBar");
  LogCapture cap;
  Frames(1);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Adaptation TopBar:2250|1560|60|30"));
  auto* ra = rt->gameObject()->GetComponent<ResolutionAdaptation>();
  ra->UpdateAdaptation();
  ra->UpdateAdaptation();
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 40);

  // The native layer reports the screen type: the fixed inset replaces the safe area's.
  cap.Clear();
  ResolutionAdaptation::IsSafeAreaTop = true;
  ra->UpdateAdaptation();
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 20);
  EXPECT_FALSE(cap.Contains("Adaptation"));

  // A safe area reaching the top logs and leaves the element alone.
  ResolutionAdaptation::IsSafeAreaTop = false;
  Screen::SetSafeArea({0, 0, 1080, 2340});
  ra->UpdateAdaptation();
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Adaptation TopBar:2340|1560|0|0"));
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 20);
}

TEST_F(ScreenAdaptationTest, ScreenCanvasSetsTheScalerUpForTheScreen) {
  using Mode = CanvasScaler::ScreenMatchMode;
  struct Case {
    int w, h;
    Mode mode;
    Vector2 reference;
    float match;
  };
  const Vector2 ref{720, 1280};
  const Case cases[] = {
      {600, 1000, Mode::MatchWidthOrHeight, {600, 1000}, 0.5f},  // one unit per pixel
      {1536, 2048, Mode::MatchWidthOrHeight, ref, 1},            // 0.75: follow the height
      {1080, 2340, Mode::MatchWidthOrHeight, ref, 0},            // 0.46: follow the width
      // 720 / 1200 as a float is a hair above 0.6 as a double: follow the height.
      {720, 1200, Mode::MatchWidthOrHeight, ref, 1},
      {700, 1300, Mode::MatchWidthOrHeight, ref, 0},  // only one side below the reference
      {1536, 2048, Mode::Expand, ref, 0.5f},          // other match modes are left alone
  };
  for (const Case& c : cases) {
    Screen::SetSize(c.w, c.h);
    GameObject* go = RectTransform::CreateUIObject("Canvas");
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->referenceResolution = ref;
    scaler->screenMatchMode = c.mode;
    scaler->matchWidthOrHeight = 0.5f;
    auto* sc = go->AddComponent<ScreenCanvas>();  // sets up at creation
    EXPECT_EQ(scaler->referenceResolution, c.reference) << c.w << "x" << c.h;
    EXPECT_EQ(scaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
    scaler->matchWidthOrHeight = 0.5f;
    sc->UpdateScaler();
    EXPECT_EQ(scaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h << " again";
  }
  // Without a scaler there is nothing to set up.
  GameObject* bare = RectTransform::CreateUIObject("Bare");
  bare->AddComponent<ScreenCanvas>()->UpdateScaler();
}

TEST_F(ScreenAdaptationTest, SafeAreaLeftInsetMovesElementsTowardsTheMiddle) {
  struct Case {
    float insetX, x, expected;
  };
  const Case cases[] = {
      {0, 100, 100},                   // no inset
      {44, 100, 144},                  // left of the middle (540 px): moved right
      {44, 539, 583}, {44, 540, 496},  // from the middle on: moved left
      {44, -20, 24},
  };
  Screen::SetSize(1080, 2340);
  for (const Case& c : cases) {
    Screen::SetSafeArea({c.insetX, 0, 1080 - 2 * c.insetX, 2340});
    GameObject* go = RectTransform::CreateUIObject("Side");
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetAnchoredPosition({c.x, 7});
    go->AddComponent<ScreeniPhoneX>();
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{c.expected, 7})) << c.insetX << " " << c.x;
  }
}

}  // namespace
