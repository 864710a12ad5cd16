/*
 * Builds small canvas trees and checks which graphics a screen point hits, in what order. Canvases
 * sort by their order first; within one order, what is drawn later comes before what is drawn
 * earlier. The fixture's helper runs a frame and then casts, so a test can change the scene and
 * compare hit names straight away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"

using namespace engine;

namespace {

class GraphicRaycasterTest : public gstest::UITest {
 protected:
  // Changes made since the last frame are settled by Frames(1) before the cast. The names keep the
  // order RaycastAll gives, which is what the tests compare.
  std::vector<std::string> Hits(Vector2 p) {
    Frames(1);
    std::vector<std::string> names;
    for (const auto& r : GraphicRaycaster::RaycastAll(p)) names.push_back(r.gameObject->GetName());
    return names;
  }
};

TEST_F(GraphicRaycasterTest, FrontMostFirstAcrossNestedAndSortedCanvases) {
  Canvas* back = MakeCanvas("Back");
  back->SetSortingOrder(1);
  Canvas* front = MakeCanvas("Front");
  front->SetSortingOrder(5);
  Image* panel = MakeImage(back->transform(), "panel", 0, 0, 200, 200);
  MakeImage(panel->transform(), "button", 10, 10, 50, 50);
  Image* host = MakeImage(back->transform(), "host", 100, 100, 10, 10);
  Canvas* popup = MakeCanvas("Popup", host->transform());
  // With the override, order 9 counts among all canvases, although the popup hangs below a canvas
  // of order 1.
  popup->SetOverrideSorting(true);
  popup->SetSortingOrder(9);
  MakeImage(popup->transform(), "popupItem", -100, -100, 60, 60);
  MakeImage(front->transform(), "overlay", 0, 0, 30, 30);
  // A nested canvas that does not override sorting stays in its parent's order.
  Canvas* inline_ = MakeCanvas("Inline", panel->transform());
  MakeImage(inline_->transform(), "inlineItem", -60, -60, 100, 100);

  // (20, 20): overlay (front canvas) > inlineItem (drawn after button) > button > panel.
  EXPECT_EQ(Hits({20, 20}), (std::vector<std::string>{"overlay", "inlineItem", "button", "panel"}));
  // The popup, an override canvas at order 9, is in front of the canvases of order 1 and 5.
  EXPECT_EQ(Hits({5, 5}),
            (std::vector<std::string>{"popupItem", "overlay", "inlineItem", "panel"}));
  EXPECT_TRUE(Hits({500, 500}).empty());
}

TEST_F(GraphicRaycasterTest, TargetsGroupsMasksAndActivityDecideWhatIsHit) {
  Canvas* canvas = MakeCanvas("Canvas");
  // Covers 0 to 400 on both axes, so it comes last in each hit list below until it is deactivated,
  // and shows that the point did reach the canvas.
  Image* bg = MakeImage(canvas->transform(), "bg", 0, 0, 400, 400);
  Image* invisible = MakeImage(canvas->transform(), "invisible", 0, 0, 100, 100);
  invisible->SetColor({1, 1, 1, 0});  // fully transparent still hits
  Image* deco = MakeImage(canvas->transform(), "deco", 0, 0, 100, 100);
  deco->raycastTarget = false;
  Image* view = MakeImage(canvas->transform(), "view", 200, 200, 50, 50);
  view->gameObject()->AddComponent<RectMask2D>();
  // The item spans 200 to 350 but its mask ends at 250: (220, 220) hits it, while (300, 300) is
  // inside the item and outside the clip.
  MakeImage(view->transform(), "clippedItem", 0, 0, 150, 150);
  Image* mask = MakeImage(canvas->transform(), "mask", 0, 200, 50, 50);
  mask->gameObject()->AddComponent<Mask>()->SetShowMaskGraphic(false);
  MakeImage(mask->transform(), "maskedItem", 0, 0, 150, 150);
  Image* grouped = MakeImage(canvas->transform(), "grouped", 300, 0, 50, 50);
  auto* group = grouped->gameObject()->AddComponent<CanvasGroup>();

  EXPECT_EQ(Hits({50, 50}), (std::vector<std::string>{"invisible", "bg"}));
  EXPECT_EQ(Hits({220, 220}), (std::vector<std::string>{"clippedItem", "view", "bg"}));
  EXPECT_EQ(Hits({300, 300}), (std::vector<std::string>{"bg"}));  // clipped away
  // A hidden mask graphic still takes hits; its children only inside it.
  EXPECT_EQ(Hits({20, 220}), (std::vector<std::string>{"maskedItem", "mask", "bg"}));
  EXPECT_EQ(Hits({100, 220}), (std::vector<std::string>{"bg"}));

  group->SetInteractable(false);
  Frames(1);
  auto r = GraphicRaycaster::RaycastAll({310, 10});
  // An assertion, because r[0] is read next.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].interactable);  // still hit, marked not interactable
  group->SetBlocksRaycasts(false);
  EXPECT_EQ(Hits({310, 10}), (std::vector<std::string>{"bg"}));
  group->SetBlocksRaycasts(true);
  group->SetEnabled(false);
  EXPECT_EQ(Hits({310, 10}), (std::vector<std::string>{"grouped", "bg"}));

  // Two ways to stop being hit: the graphic itself disabled, and its whole object deactivated.
  // "deco" also covers (50, 50) but is no raycast target.
  invisible->SetEnabled(false);
  bg->gameObject()->SetActive(false);
  EXPECT_TRUE(Hits({50, 50}).empty());
}

TEST_F(GraphicRaycasterTest, CanvasesWithoutARaycasterTakeNoHits) {
  // Put together by hand because canvases from MakeCanvas already take hits. The same image is
  // missed, then hit, with only the raycaster added between.
  GameObject* go = RectTransform::CreateUIObject("Plain");
  Canvas* plain = go->AddComponent<Canvas>();
  MakeImage(plain->transform(), "img", 0, 0, 100, 100);
  EXPECT_TRUE(Hits({10, 10}).empty());
  go->AddComponent<GraphicRaycaster>();
  EXPECT_EQ(Hits({10, 10}), (std::vector<std::string>{"img"}));
}

}  // namespace
