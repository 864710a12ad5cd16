/*
 * Counts mesh rebuilds and layout calls to pin down when interface work happens and when it is
 * skipped. Each test changes something, runs frames, and compares the per-widget counters, the
 * global statistics or a call log with what that change should cost. The global statistics are
 * reset by the fixture's set-up, so absolute totals hold within a test as long as every widget
 * made so far is counted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UITestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

class UIRebuildTest : public gstest::UITest {};

TEST_F(UIRebuildTest, OnlyChangedGraphicsRebuildAndIdleFramesRebuildNothing) {
  Canvas* canvas = MakeCanvas("Canvas");
  std::vector<Image*> images;
  for (int i = 0; i < 10; ++i) {
    std::string name = "i";
    name += std::to_string(i);
    images.push_back(MakeImage(canvas->transform(), name, i * 20.0f, 0, 10, 10));
  }
  Frames(1);
  for (Image* img : images) EXPECT_EQ(img->meshRebuildCount(), 1u);
  // One build for each of the ten images and nothing else, since the canvas itself carries no
  // graphic.
  uint64_t after = UISystem::stats().meshRebuilds;
  EXPECT_EQ(after, 10u);

  Frames(5);
  EXPECT_EQ(UISystem::stats().meshRebuilds, after);

  // Several changes to one graphic in a frame: one rebuild, of that graphic only.
  images[3]->SetColor({1, 0, 0, 1});
  images[3]->SetFillAmount(0.5f);
  // The colour, the fill and the size each dirty the mesh on their own; they must collapse into a
  // single rebuild when the frame runs.
  RT(images[3])->SetSizeDelta({12, 12});
  Frames(1);
  EXPECT_EQ(UISystem::stats().meshRebuilds, after + 1);
  EXPECT_EQ(images[3]->meshRebuildCount(), 2u);
  EXPECT_EQ(images[4]->meshRebuildCount(), 1u);

  // Setting a value it already has, or moving it, rebuilds nothing: meshes are local.
  images[5]->SetColor(images[5]->color());
  RT(images[5])->SetAnchoredPosition({300, 300});
  // Moved through the transform and not through the anchored position, so both ways of moving are
  // covered.
  images[6]->transform()->localPosition = Vector3{1, 2, 0};
  Frames(1);
  EXPECT_EQ(UISystem::stats().meshRebuilds, after + 1);

  // Resizing the parent rebuilds the children whose rect depends on it, and only those.
  Image* stretched = MakeImage(canvas->transform(), "s", 0, 0, 10, 10);
  // With anchors at opposite corners the width is the parent's plus the size delta: 810 at first
  // and 1010 once the screen is 1000 wide. The ten other images are anchored to one corner with a
  // fixed size, so the resize leaves their meshes alone.
  RT(stretched)->SetAnchorMax({1, 1});
  Frames(1);
  uint64_t before = UISystem::stats().meshRebuilds;
  Screen::SetSize(1000, 600);
  Frames(1);
  EXPECT_EQ(UISystem::stats().meshRebuilds, before + 1);
  EXPECT_EQ(stretched->meshRebuildCount(), 2u);
}

TEST_F(UIRebuildTest, InactiveAndCulledGraphicsCatchUpWhenShownAgain) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* view = MakeImage(canvas->transform(), "view", 0, 0, 100, 100);
  view->gameObject()->AddComponent<RectMask2D>();
  Image* item = MakeImage(view->transform(), "item", 0, 0, 10, 10);
  std::vector<bool> events;
  // Records each change of the cull state, so a repeated notification for the same state would
  // show up as an extra entry.
  item->onCullStateChanged.AddListener([&](bool culled) { events.push_back(culled); });
  Frames(1);
  EXPECT_EQ(item->meshRebuildCount(), 1u);

  // The view spans 0 to 100, so an item at 500 lies wholly outside it. The colour change in the
  // same frame leaves a rebuild owing.
  RT(item)->SetAnchoredPosition({500, 0});
  item->SetColor({0, 1, 0, 1});
  Frames(1);
  EXPECT_TRUE(item->canvasRenderer().cull);
  EXPECT_EQ(item->meshRebuildCount(), 1u);  // culled: left dirty

  RT(item)->SetAnchoredPosition({0, 0});
  // Two frames leave time for the cull state and the mesh to catch up; the counter shows that only
  // one rebuild was spent on it.
  Frames(2);
  EXPECT_FALSE(item->canvasRenderer().cull);
  EXPECT_EQ(item->meshRebuildCount(), 2u);
  EXPECT_EQ(events, (std::vector<bool>{true, false}));

  item->gameObject()->SetActive(false);
  // A change made while inactive costs nothing until the object is active again, and then one
  // rebuild in the next frame.
  item->SetColor({0, 0, 1, 1});
  Frames(2);
  EXPECT_EQ(item->meshRebuildCount(), 2u);
  item->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(item->meshRebuildCount(), 3u);
}

// A layout controller that records when it is called, to check the pass order.
class Recorder : public UIBehaviour, public ILayoutElement, public ILayoutGroup {
  GS_OBJECT(Recorder, UIBehaviour)

 public:
  // Shared by all recorders and not owned. While it is null nothing is recorded, so a test must
  // clear it before its vector goes out of scope.
  static inline std::vector<std::string>* log = nullptr;
  void CalculateLayoutInputHorizontal() override { Note("calcH"); }
  void CalculateLayoutInputVertical() override { Note("calcV"); }
  void SetLayoutHorizontal() override { Note("setH"); }
  void SetLayoutVertical() override { Note("setV"); }
  float minWidth() const override { return 0; }
  float preferredWidth() const override { return 0; }
  float flexibleWidth() const override { return 0; }
  float minHeight() const override { return 0; }
  float preferredHeight() const override { return 0; }
  float flexibleHeight() const override { return 0; }
  int layoutPriority() const override { return 0; }

 private:
  void Note(const char* what) {
    if (log) log->push_back(gameObject()->GetName() + ":" + what);
  }
};

TEST_F(UIRebuildTest, LayoutPassRunsChildrenFirstForSizesAndParentsFirstForPlacement) {
  std::vector<std::string> log;
  Recorder::log = &log;
  Canvas* canvas = MakeCanvas("Canvas");
  GameObject* outer = RectTransform::CreateUIObject("outer", canvas->transform());
  GameObject* inner = RectTransform::CreateUIObject("inner", outer->transform());
  outer->AddComponent(std::make_unique<Recorder>());
  inner->AddComponent(std::make_unique<Recorder>());
  Frames(1);
  // Drops the calls of the first frame, which come from adding the components and not from the
  // requests under test.
  log.clear();

  // A request from below starts at the top-most group of the chain, once per frame.
  UISystem::MarkLayoutForRebuild(static_cast<RectTransform*>(inner->transform()));
  UISystem::MarkLayoutForRebuild(static_cast<RectTransform*>(outer->transform()));
  Frames(1);
  // Two requests give one pass of eight calls. Children report sizes before their parent because
  // the parent's size can depend on them, and parents place before children because a child's area
  // comes from its parent. The horizontal axis is finished before the vertical one starts, so
  // heights can follow from final widths.
  EXPECT_EQ(log,
            (std::vector<std::string>{"inner:calcH", "outer:calcH", "outer:setH", "inner:setH",
                                      "inner:calcV", "outer:calcV", "outer:setV", "inner:setV"}));
  log.clear();
  Frames(2);
  EXPECT_TRUE(log.empty());
  Recorder::log = nullptr;
}

// A rebuild works in the stored mesh's buffers: a longer text grows them, a shorter one
// and the long one again reuse them, and every mesh equals the one a fresh widget builds.
TEST_F(UIRebuildTest, RebuiltMeshesReuseTheirBuffersAndMatchAFreshBuild) {
  Canvas* canvas = MakeCanvas("Canvas");
  auto makeText = [&](const std::string& name, bool outlined) {
    GameObject* go = RectTransform::CreateUIObject(name, canvas->transform());
    static_cast<RectTransform*>(go->transform())->SetSizeDelta({400, 300});
    auto* t = go->AddComponent<Text>();
    t->SetFontSize(20);
    if (outlined) go->AddComponent<Outline>()->SetEffectDistance({1, -1});
    return t;
  };
  const std::string longText = "a long line of text 中文 that wraps over several lines, twice";
  const std::string shortText = "short";
  for (bool outlined : {false, true}) {
    SCOPED_TRACE(outlined ? "outlined" : "plain");
    Text* t = makeText("reused", outlined);
    t->SetText(longText);
    Frames(1);
    // Kept only to compare addresses later; a buffer that was reallocated would give a different
    // one.
    const UIVertex* grown = t->mesh().vertices.data();
    ASSERT_GT(t->mesh().vertices.size(), 4u);
    for (const std::string& s : {shortText, longText}) {
      t->SetText(s);
      Frames(1);
      // The fresh widget has the same size, font size and text, and meshes are local, so the two
      // must match vertex for vertex.
      Text* fresh = makeText("fresh", outlined);
      fresh->SetText(s);
      Frames(1);
      EXPECT_EQ(t->mesh().vertices, fresh->mesh().vertices) << s;
      EXPECT_EQ(t->mesh().indices, fresh->mesh().indices) << s;
      EXPECT_EQ(t->mesh().vertices.data(), grown) << s;
      // Put out of the way so that it takes no part in later frames.
      fresh->gameObject()->SetActive(false);
    }
  }
}

}  // namespace
