// Buttons and the selectable states behind them.
#include <gtest/gtest.h>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/widgets/Button.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;
using engine::input::PointerPhase;

namespace {

// Drives a 200×80 button at (100, 100) with simulated pointer events and checks the clicks, tint
// and selection state that follow. MakeButton hooks up a listener that counts into clicks, then
// runs a frame before handing the button over. The count is never reset within a test, so each
// expectation builds on the steps before it.
class ButtonTest : public wtest::WidgetTest {
 protected:
  Button* MakeButton() {
    RectTransform* rt = Rect("Button", 100, 100, 200, 80);
    auto* b = rt->gameObject()->AddComponent<Button>();
    b->onClick().AddListener([this] { ++clicks; });
    Frames(1);
    return b;
  }
  int clicks = 0;
};

TEST_F(ButtonTest, ClicksRaiseOnClickOnlyWhileInteractable) {
  Button* b = MakeButton();
  Tap(150, 120);
  EXPECT_EQ(clicks, 1);
  // The third argument is the pointer id: 0 is a finger, while the mouse steps below use -1.
  Tap(150, 120, 0);
  EXPECT_EQ(clicks, 2) << "fingers click too";
  Step(-1, PointerPhase::Down, 150, 120);
  // The button covers x 100 to 300 and y 100 to 180, so a release at (500, 500) is well outside
  // it.
  Step(-1, PointerPhase::Up, 500, 500);
  EXPECT_EQ(clicks, 2) << "released off the button";
  Mouse(PointerPhase::Down, 150, 120, 1);
  Frames(1);
  Mouse(PointerPhase::Up, 150, 120, 1);
  Frames(1);
  EXPECT_EQ(clicks, 2) << "the right button does not click";

  b->SetInteractable(false);
  Tap(150, 120);
  EXPECT_EQ(clicks, 2);
  b->SetInteractable(true);
  auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
  group->SetInteractable(false);
  Tap(150, 120);
  EXPECT_EQ(clicks, 2) << "a group above switches interaction off";
  // IsInteractable() takes the groups above into account, while interactable() is just the
  // button's own flag, which the group leaves alone.
  EXPECT_FALSE(b->IsInteractable());
  EXPECT_TRUE(b->interactable());
  group->SetInteractable(true);
  Tap(150, 120);
  EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, TheTargetGraphicIsTintedByStateAndFades) {
  Button* b = MakeButton();
  Graphic* g = b->targetGraphic();
  ASSERT_NE(g, nullptr) << "defaults to the graphic on the same object";
  const ColorBlock cb = b->colors();
  EXPECT_EQ(g->canvasRenderer().GetColor(), cb.normalColor);
  Step(-1, PointerPhase::Move, 150, 120);
  EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Highlighted);
  EXPECT_NE(g->canvasRenderer().GetColor(), cb.highlightedColor) << "fading, not there yet";
  // Seven frames are about 0.117 s, just past the end of the fade.
  Frames(7);  // 0.1 s fade at 1/60 s frames
  EXPECT_EQ(g->canvasRenderer().GetColor(), cb.highlightedColor);
  Step(-1, PointerPhase::Down, 150, 120);
  Frames(7);
  EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Pressed);
  EXPECT_EQ(g->canvasRenderer().GetColor(), cb.pressedColor);
  EXPECT_EQ(g->color(), (Color{1, 1, 1, 1})) << "the graphic's own colour is the script's";
  Step(-1, PointerPhase::Up, 150, 120);
  Frames(7);
  EXPECT_EQ(b->currentSelectionState(), Selectable::SelectionState::Selected);
  b->SetInteractable(false);
  Frames(7);
  EXPECT_EQ(g->canvasRenderer().GetColor(), cb.disabledColor);
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr)
      << "switching interaction off drops the selection";
  // Dropping the transition puts the tint back to white at once, with no frame run in between.
  b->SetTransition(Selectable::Transition::None);
  EXPECT_EQ(g->canvasRenderer().GetColor(), (Color{1, 1, 1, 1}));
}

TEST_F(ButtonTest, ListenersCanBeRemovedAndMayRemoveThemselves) {
  Button* b = MakeButton();
  std::vector<int> calls;
  int first = 0;
  // The lambda holds first by reference, so it sees the id that is assigned after AddListener
  // returns.
  first = b->onClick().AddListener([&] {
    calls.push_back(1);
    b->onClick().RemoveListener(first);
  });
  b->onClick().AddListener([&] { calls.push_back(2); });
  Tap(150, 120);
  Tap(150, 120);
  // The first tap runs both listeners although 1 removes itself during the call; the second tap
  // finds just 2.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(clicks, 2);
  b->onClick().RemoveAllListeners();
  Tap(150, 120);
  EXPECT_EQ(clicks, 2);
}

}  // namespace
