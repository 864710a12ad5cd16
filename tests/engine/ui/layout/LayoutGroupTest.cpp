/*
 * Checks the layout groups by building small UI trees, stepping frames and comparing where the
 * rectangles end up. The fixture supplies a canvas, the tests hang panels and children under it,
 * and results are read after Frames() has run the layout. PlaceOf turns the engine's
 * pivot-relative, y-up rectangles into insets from the parent's top left, which is how the
 * expected tables are written. The later tests turn to what triggers a new layout, whether a pass
 * after small changes equals a full one, and what a routine at the end of the frame sees.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/runtime/Routine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITestSupport.h"
#include "engine/ui/layout/ContentSizeFitter.h"
#include "engine/ui/layout/GridLayoutGroup.h"
#include "engine/ui/layout/HorizontalLayoutGroup.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/VerticalLayoutGroup.h"

using namespace engine;

namespace {

// A child's place in its parent: left and top insets from the parent's left and top edges.
struct Placed {
  float left, top, width, height;
};

// Finds the pivot in the parent's space, then adds the child's own edges to it. Only anchorMin is
// read, so the anchors are taken to meet at one point. With a parent spanning y -50 to 50,
// anchorMin.y 1, anchoredPosition.y -15 and a 20 high child pivoted at its centre, the pivot is at
// 35, the child's top edge at 45, and the top inset is 5.
Placed PlaceOf(RectTransform* rt) {
  const Rect parent = rt->ParentRect();
  const Rect r = rt->rect();
  // The rect is relative to the pivot; the pivot's place in the parent follows the anchors.
  const Vector2 ap = rt->anchoredPosition();
  const float pivotX = parent.xMin() + parent.width * rt->anchorMin().x + ap.x;
  const float pivotY = parent.yMin() + parent.height * rt->anchorMin().y + ap.y;
  // The y axis points up while insets count down, so the top inset is the parent's yMax less the
  // child's upper edge.
  return {pivotX + r.xMin() - parent.xMin(), parent.yMax() - (pivotY + r.yMax()), r.width,
          r.height};
}

class LayoutGroupTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The canvas comes after the base SetUp and before any test body, since Panel() parents to it.
    canvas_ = MakeCanvas("Canvas");
  }
  RectTransform* Panel(float w, float h) {
    GameObject* go = RectTransform::CreateUIObject("Panel", canvas_->transform());
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetSizeDelta({w, h});
    return rt;
  }
  // The preferred size sits on a LayoutElement and not in sizeDelta, so a group that controls its
  // children's sizes has a value to read. Tests change it later through that same component.
  RectTransform* Child(RectTransform* parent, float prefW, float prefH) {
    GameObject* go = RectTransform::CreateUIObject("Child", parent);
    auto* e = go->AddComponent<LayoutElement>();
    e->SetPreferredWidth(prefW);
    e->SetPreferredHeight(prefH);
    return static_cast<RectTransform*>(go->transform());
  }
  Canvas* canvas_ = nullptr;
};

// Compares with a tolerance of 0.001, because the insets come out of several float additions; what
// names the child in a failure.
void ExpectPlaced(RectTransform* rt, Placed want, const std::string& what) {
  Placed got = PlaceOf(rt);
  EXPECT_NEAR(got.left, want.left, 1e-3) << what;
  EXPECT_NEAR(got.top, want.top, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

// Without expansion the children take 50 + 60 + 70 plus two gaps of 5, which is 190 of the inner
// 280 and leaves 90 spare. MiddleCenter starts at 10 + 45 = 55 and LowerRight at 10 + 90 = 100.
// With expansion each child gains 30, giving widths of 80, 90 and 100. Vertically each child is
// aligned by itself in the inner 90, so the 20 high one has a top of 5 + 35 = 40 when centred.
TEST_F(LayoutGroupTest, HorizontalGroupPlacesChildrenByPaddingSpacingAlignmentAndExpansion) {
  struct Case {
    text::TextAnchor align;
    bool expand;
    std::vector<Placed> want;
  };
  // Panel 300 × 100, padding l10 r10 t5 b5, spacing 5, children preferring 50×20, 60×30, 70×40.
  const std::vector<Case> cases{
      {text::TextAnchor::UpperLeft, false, {{10, 5, 50, 20}, {65, 5, 60, 30}, {130, 5, 70, 40}}},
      {text::TextAnchor::MiddleCenter,
       false,
       {{55, 40, 50, 20}, {110, 35, 60, 30}, {175, 30, 70, 40}}},
      {text::TextAnchor::LowerRight,
       false,
       {{100, 75, 50, 20}, {155, 65, 60, 30}, {220, 55, 70, 40}}},
      // Expanded: the 90 spare units are shared equally; heights fill the inner 90.
      {text::TextAnchor::UpperLeft, true, {{10, 5, 80, 90}, {95, 5, 90, 90}, {190, 5, 100, 90}}},
  };
  for (const Case& c : cases) {
    RectTransform* panel = Panel(300, 100);
    auto* g = panel->gameObject()->AddComponent<HorizontalLayoutGroup>();
    g->SetPadding(std::make_shared<RectOffset>(10, 10, 5, 5));
    g->SetSpacing(5);
    g->SetChildAlignment(c.align);
    g->SetChildForceExpandWidth(c.expand);
    g->SetChildForceExpandHeight(c.expand);
    std::vector<RectTransform*> kids{Child(panel, 50, 20), Child(panel, 60, 30),
                                     Child(panel, 70, 40)};
    Frames(1);
    for (size_t i = 0; i < kids.size(); ++i)
      ExpectPlaced(
          kids[i], c.want[i],
          "anchor " + std::to_string(static_cast<int>(c.align)) + " child " + std::to_string(i));
    // The preferred size must come out the same in all four cases, as neither alignment nor
    // expansion may feed into it. Height is the tallest child plus padding, 40 + 10.
    EXPECT_FLOAT_EQ(g->preferredWidth(), 20 + 180 + 10);
    EXPECT_FLOAT_EQ(g->preferredHeight(), 50);
    // Destroyed at once, so the next case does not share the canvas with this panel.
    Object::DestroyImmediate(panel->gameObject());
  }
}

TEST_F(LayoutGroupTest, VerticalGroupStacksDownAndSkipsIgnoredAndInactiveChildren) {
  RectTransform* panel = Panel(200, 300);
  auto* g = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
  g->SetSpacing(10);
  // Only height expansion is turned off. Width expansion keeps its default, which is why the
  // children below are expected to be 200 wide although they prefer 40.
  g->SetChildForceExpandHeight(false);
  RectTransform* a = Child(panel, 40, 20);
  RectTransform* ignored = Child(panel, 40, 20);
  ignored->gameObject()->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
  // An odd size that no layout here would produce: if the group drove this child after all, the
  // sizeDelta check below would fail.
  ignored->SetSizeDelta({7, 7});
  RectTransform* hidden = Child(panel, 40, 20);
  hidden->gameObject()->SetActive(false);
  RectTransform* b = Child(panel, 40, 30);
  Frames(1);
  ExpectPlaced(a, {0, 0, 200, 20}, "a");
  ExpectPlaced(b, {0, 30, 200, 30}, "b");
  EXPECT_EQ(ignored->sizeDelta(), Vector2(7, 7));
  // Only a and b count: 20 + 10 + 30. A skipped child must not leave its spacing behind either, or
  // b would start lower than 30.
  EXPECT_FLOAT_EQ(g->preferredHeight(), 60);

  // A changed preferred size moves the siblings on the next pass.
  a->gameObject()->GetComponent<LayoutElement>()->SetPreferredHeight(50);
  Frames(1);
  ExpectPlaced(b, {0, 60, 200, 30}, "b after");
}

// Two columns need 100 + 10 + 100 = 210 of the 250 and three would need 320, so Flexible wraps
// after two. A fixed count wins over the panel's width, hence the third column at 220, which runs
// past the right edge. The corner says where the first child goes: five children in two columns
// make three rows, so LowerLeft puts the first at a top of 2 * 60 = 120.
TEST_F(LayoutGroupTest, GridFillsCellsByConstraintCornerAndAxis) {
  struct Case {
    GridLayoutGroup::Constraint constraint;
    int count;
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    std::vector<std::pair<float, float>> want;  // left, top of each of 5 children
  };
  using C = GridLayoutGroup::Constraint;
  using K = GridLayoutGroup::Corner;
  using A = GridLayoutGroup::Axis;
  // Panel 250 × 400, cells 100 × 50, spacing 10: two columns fit.
  const std::vector<Case> cases{
      {C::Flexible,
       0,
       K::UpperLeft,
       A::Horizontal,
       {{0, 0}, {110, 0}, {0, 60}, {110, 60}, {0, 120}}},
      {C::FixedColumnCount,
       3,
       K::UpperLeft,
       A::Horizontal,
       {{0, 0}, {110, 0}, {220, 0}, {0, 60}, {110, 60}}},
      {C::FixedColumnCount,
       3,
       K::UpperRight,
       A::Horizontal,
       {{220, 0}, {110, 0}, {0, 0}, {220, 60}, {110, 60}}},
      {C::FixedRowCount,
       2,
       K::UpperLeft,
       A::Vertical,
       {{0, 0}, {0, 60}, {110, 0}, {110, 60}, {220, 0}}},
      {C::FixedColumnCount,
       2,
       K::LowerLeft,
       A::Horizontal,
       {{0, 120}, {110, 120}, {0, 60}, {110, 60}, {0, 0}}},
  };
  for (const Case& c : cases) {
    RectTransform* panel = Panel(250, 400);
    auto* g = panel->gameObject()->AddComponent<GridLayoutGroup>();
    g->SetCellSize({100, 50});
    g->SetSpacing({10, 10});
    g->SetConstraint(c.constraint);
    // Flexible carries a count of 0 in the table, which means the constraint count is left
    // untouched.
    if (c.count) g->SetConstraintCount(c.count);
    g->SetStartCorner(c.corner);
    g->SetStartAxis(c.axis);
    std::vector<RectTransform*> kids;
    // The children prefer 1 by 1, so the 100 by 50 checked below can only come from the cell size.
    for (int i = 0; i < 5; ++i) kids.push_back(Child(panel, 1, 1));
    Frames(1);
    for (size_t i = 0; i < kids.size(); ++i)
      ExpectPlaced(kids[i], {c.want[i].first, c.want[i].second, 100, 50},
                   "case " + std::to_string(&c - cases.data()) + " child " + std::to_string(i));
    Object::DestroyImmediate(panel->gameObject());
  }
  RectTransform* panel = Panel(250, 400);
  auto* g = panel->gameObject()->AddComponent<GridLayoutGroup>();
  g->SetCellSize({100, 50});
  g->SetSpacing({10, 10});
  g->SetConstraint(C::FixedColumnCount);
  g->SetConstraintCount(3);
  for (int i = 0; i < 5; ++i) Child(panel, 1, 1);
  Frames(1);
  // Three columns take 3 * 100 + 2 * 10, more than the panel's 250: the preferred width reports
  // what the grid wants, not what it has. Five children in three columns fill two rows, 2 * 50 +
  // 10.
  EXPECT_FLOAT_EQ(g->preferredWidth(), 320);
  EXPECT_FLOAT_EQ(g->preferredHeight(), 110);
}

TEST_F(LayoutGroupTest, ContentSizeFitterSizesToGroupsAndTexts) {
  // Starts 10 high, far from the expected 65, so the height check cannot pass on the initial size.
  RectTransform* panel = Panel(200, 10);
  panel->SetPivot({0.5f, 1});
  auto* g = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
  g->SetPadding(std::make_shared<RectOffset>(0, 0, 4, 6));
  g->SetSpacing(5);
  auto* fit = panel->gameObject()->AddComponent<ContentSizeFitter>();
  fit->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  Child(panel, 10, 20);
  RectTransform* last = Child(panel, 10, 30);
  Frames(1);
  EXPECT_FLOAT_EQ(panel->rect().height, 4 + 20 + 5 + 30 + 6);
  EXPECT_FLOAT_EQ(panel->rect().width, 200);  // unconstrained
  Child(panel, 10, 40);
  // One child is added and another resized before the same frame, so a single pass has to take up
  // both changes.
  last->gameObject()->GetComponent<LayoutElement>()->SetPreferredHeight(35);
  Frames(1);
  EXPECT_FLOAT_EQ(panel->rect().height, 4 + 20 + 5 + 35 + 5 + 40 + 6);

  GameObject* label = RectTransform::CreateUIObject("Label", canvas_->transform());
  auto* text = label->AddComponent<Text>();
  text->SetFontSize(20);
  text->SetText("fit me");
  auto* tf = label->AddComponent<ContentSizeFitter>();
  tf->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize);
  tf->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  Frames(1);
  auto* rt = static_cast<RectTransform*>(label->transform());
  // Stops here if the text measured nothing; otherwise the equalities below could hold as 0
  // against 0.
  ASSERT_GT(text->preferredWidth(), 0);
  EXPECT_FLOAT_EQ(rt->rect().width, text->preferredWidth());
  EXPECT_FLOAT_EQ(rt->rect().height, text->preferredHeight());
  const float oneLine = rt->rect().width;
  text->SetText("fit me, and then some more");
  Frames(1);
  EXPECT_GT(rt->rect().width, oneLine);
}

// A simple image asks for the sprite's own rectangle, 64 by 32, and not the 128 by 128 texture. A
// sliced one asks just for room for its borders, 5 + 7 = 12 wide and 6 + 8 = 14 high.
TEST_F(LayoutGroupTest, ImagesAskForTheirSpriteSize) {
  auto tex = std::make_unique<Texture2D>();
  tex->width = 128;
  tex->height = 128;
  tex->pixels.assign(128 * 128 * 4, 255);
  auto sprite = std::make_unique<Sprite>();
  // The sprite holds a raw pointer to the texture and the images below hold one to the sprite, so
  // both locals must stay alive while frames run.
  sprite->texture = tex.get();
  sprite->rect = {0, 0, 64, 32};
  sprite->border = {5, 6, 7, 8};
  sprite->pixelsPerUnit = 100;
  RectTransform* panel = Panel(300, 100);
  auto* g = panel->gameObject()->AddComponent<HorizontalLayoutGroup>();
  // Expansion is off so that each image shows the size it asked for; the spare width of the 300
  // would otherwise be shared out and hide it.
  g->SetChildForceExpandWidth(false);
  g->SetChildForceExpandHeight(false);
  Image* simple = MakeImage(panel, "simple", 0, 0, 1, 1);
  simple->SetSprite(sprite.get());
  Image* sliced = MakeImage(panel, "sliced", 0, 0, 1, 1);
  sliced->SetSprite(sprite.get());
  sliced->SetType(Image::Type::Sliced);
  Frames(1);
  ExpectPlaced(RT(simple), {0, 0, 64, 32}, "simple");
  ExpectPlaced(RT(sliced), {64, 0, 12, 14}, "sliced: its borders");
}

// Loads a tree from JSON and checks both that the fields arrive and that the loaded components
// work together in a layout pass. The padding has four different values, so a swapped side would
// show.
TEST_F(LayoutGroupTest, LayoutsCarryGroupsFittersAndElements) {
  const char* json = R"({"name": "List", "components": [
      {"type": "RectTransform", "sizeDelta": [300, 100]},
      {"type": "HorizontalLayoutGroup", "spacing": 7, "childAlignment": "MiddleRight",
       "padding": {"left": 1, "right": 2, "top": 3, "bottom": 4},
       "childForceExpandWidth": false, "childControlHeight": false},
      {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"}],
    "children": [{"name": "Item", "components": [{"type": "RectTransform"},
      {"type": "LayoutElement", "preferredWidth": 30, "ignoreLayout": false,
       "layoutPriority": 2}]}]})";
  auto built = Layout::Load(json, "list.json", canvas_->transform());
  ASSERT_TRUE(built.ok()) << built.error();
  GameObject* list = built.value()[0];
  auto* g = list->GetComponent<HorizontalLayoutGroup>();
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->spacing(), 7);
  EXPECT_EQ(g->childAlignment(), text::TextAnchor::MiddleRight);
  EXPECT_EQ(*g->padding(), RectOffset(1, 2, 3, 4));
  EXPECT_FALSE(g->childForceExpandWidth());
  EXPECT_FALSE(g->childControlHeight());
  EXPECT_EQ(list->GetComponent<ContentSizeFitter>()->horizontalFit(),
            ContentSizeFitter::FitMode::PreferredSize);
  auto* e = list->transform()->Find("Item")->gameObject()->GetComponent<LayoutElement>();
  EXPECT_EQ(e->layoutPriority(), 2);
  Frames(1);
  // The fitter replaces the 300 from sizeDelta with left padding, the item and right padding. The
  // spacing of 7 is absent because a single child has no gap.
  EXPECT_FLOAT_EQ(static_cast<RectTransform*>(list->transform())->rect().width, 1 + 30 + 2);
}

// Plain children (a rectangle and nothing else) have no graphic or element to speak for
// them: the group itself must notice them come, go, move and show.
TEST_F(LayoutGroupTest, PlainChildrenComingGoingMovingAndShowingRelayTheGroup) {
  RectTransform* panel = Panel(200, 300);
  auto* g = panel->gameObject()->AddComponent<VerticalLayoutGroup>();
  // With height control off the group reads each child's own height, which is all a plain
  // rectangle can offer: 40 each, so b starts at 40.
  g->SetChildControlHeight(false);
  g->SetChildForceExpandHeight(false);
  auto plain = [&](const char* name, Transform* parent) {
    auto* rt =
        static_cast<RectTransform*>(RectTransform::CreateUIObject(name, parent)->transform());
    rt->SetSizeDelta({50, 40});
    return rt;
  };
  RectTransform* a = plain("a", panel);
  RectTransform* b = plain("b", panel);
  // Begins outside the group, directly under the canvas, so that a step can bring it in.
  RectTransform* spare = plain("spare", canvas_->transform());
  Frames(1);
  ASSERT_FLOAT_EQ(PlaceOf(b).top, 40);

  // One change and the state expected a frame later. A negative bTop means that b no longer exists
  // and must not be read.
  struct Step {
    const char* what;
    std::function<void()> act;
    float aTop, bTop, groupHeight;
  };
  // The steps build on each other and cannot be reordered freely. After "added before" the order
  // is spare, b, a, giving tops of 0, 40 and 80; hiding spare moves the other two up by 40.
  // Destroying b comes last, since its pointer is dead from then on.
  const std::vector<Step> steps{
      {"reordered", [&] { b->SetAsFirstSibling(); }, 40, 0, 80},
      {"added before", [&] { spare->SetParent(panel, false), spare->SetAsFirstSibling(); }, 80, 40,
       120},
      {"hidden", [&] { spare->gameObject()->SetActive(false); }, 40, 0, 80},
      {"shown", [&] { spare->gameObject()->SetActive(true); }, 80, 40, 120},
      {"taken away", [&] { spare->SetParent(canvas_->transform(), false); }, 40, 0, 80},
      {"destroyed", [&] { Object::DestroyImmediate(b->gameObject()); }, 0, -1, 40},
  };
  for (const Step& s : steps) {
    s.act();
    Frames(1);
    EXPECT_FLOAT_EQ(PlaceOf(a).top, s.aTop) << s.what;
    if (s.bTop >= 0) {
      EXPECT_FLOAT_EQ(PlaceOf(b).top, s.bTop) << s.what;
    }
    EXPECT_FLOAT_EQ(g->preferredHeight(), s.groupHeight) << s.what;
  }

  // Nothing changed: the next frame lays nothing out.
  const auto before = UISystem::stats().layoutRebuilds;
  Frames(2);
  EXPECT_EQ(UISystem::stats().layoutRebuilds, before);
}

// Every rectangle under root as the layout left it, exactly.
struct Snapshot {
  // Ten floats for each rectangle, in the order Take() visits them. The default comparison is
  // exact, and a differing number of rectangles also makes two snapshots unequal.
  std::vector<std::array<float, 10>> rects;
  bool operator==(const Snapshot&) const = default;
};

// Records the parent first, then its children in sibling order, recursively. Inactive children are
// recorded too, so a hidden rectangle that one pass moves and the other leaves alone counts as a
// difference.
void Take(RectTransform* rt, Snapshot& out) {
  const Vector2 ap = rt->anchoredPosition(), sd = rt->sizeDelta();
  out.rects.push_back({ap.x, ap.y, sd.x, sd.y, rt->anchorMin().x, rt->anchorMin().y,
                       rt->anchorMax().x, rt->anchorMax().y, rt->rect().width, rt->rect().height});
  for (int i = 0; i < rt->childCount(); ++i)
    if (auto* c = dynamic_cast<RectTransform*>(rt->GetChild(i))) Take(c, out);
}

// A pass that follows small changes (children appended, resized, shown, moved, a nested
// group growing) must leave every rectangle exactly where a pass over everything puts it.
TEST_F(LayoutGroupTest, PassesAfterSmallChangesMatchAFullPassExactly) {
  struct Config {
    const char* what;
    bool vertical, control, expand, fitter;
    text::TextAnchor alignment;
  };
  const Config configs[] = {
      {"vertical list in a fitter", true, false, false, true, text::TextAnchor::UpperLeft},
      {"vertical, controlled, expanding", true, true, true, false, text::TextAnchor::UpperLeft},
      {"vertical, controlled, centred", true, true, false, false, text::TextAnchor::MiddleCenter},
      {"horizontal row in a fitter", false, false, false, true, text::TextAnchor::LowerRight},
      {"horizontal, controlled", false, true, false, false, text::TextAnchor::UpperCenter},
  };
  for (const Config& cfg : configs) {
    SCOPED_TRACE(cfg.what);
    // Seeded anew for every configuration with a fixed number, so a failing step can be reached
    // again by running the test.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    RectTransform* panel = Panel(300, 400);
    // Held by the common base class, so the settings below are written once for both directions.
    // The cast on one arm is needed because the two arms of the conditional have unrelated pointer
    // types.
    HorizontalOrVerticalLayoutGroup* g =
        cfg.vertical ? static_cast<HorizontalOrVerticalLayoutGroup*>(
                           panel->gameObject()->AddComponent<VerticalLayoutGroup>())
                     : panel->gameObject()->AddComponent<HorizontalLayoutGroup>();
    g->SetSpacing(3.5f);
    g->SetPadding(std::make_shared<RectOffset>(4, 6, 5, 7));
    g->SetChildAlignment(cfg.alignment);
    g->SetChildControlWidth(cfg.control);
    g->SetChildControlHeight(cfg.control);
    g->SetChildForceExpandWidth(cfg.expand);
    g->SetChildForceExpandHeight(cfg.expand);
    if (cfg.fitter) {
      auto* f = panel->gameObject()->AddComponent<ContentSizeFitter>();
      (cfg.vertical ? f->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize)
                    : f->SetHorizontalFit(ContentSizeFitter::FitMode::PreferredSize));
    }
    std::vector<RectTransform*> kids;
    // Makes one of three kinds of child, which give the group their size in different ways:
    // through a LayoutElement, as a bare rectangle, or with an Image on it. It leaves kids alone,
    // so the caller decides whether the child is tracked.
    auto add = [&](Transform* parent) {
      RectTransform* c = nullptr;
      switch (pick(3)) {
        case 0:
          c = Child(static_cast<RectTransform*>(parent), 10.0f + pick(40), 8.0f + pick(30));
          break;
        case 1:
          c = static_cast<RectTransform*>(
              RectTransform::CreateUIObject("plain", parent)->transform());
          c->SetSizeDelta({12.5f + pick(20), 9.25f + pick(20)});
          break;
        default:
          c = static_cast<RectTransform*>(
              RectTransform::CreateUIObject("image", parent)->transform());
          c->SetSizeDelta({20, 15});
          c->gameObject()->AddComponent<Image>();
          break;
      }
      return c;
    };
    // One child holds a group of its own whose size its children decide.
    RectTransform* nested = Child(panel, 30, 20);
    auto* inner = nested->gameObject()->AddComponent<VerticalLayoutGroup>();
    inner->SetChildControlHeight(false);
    // The nested child is never removed by the steps below, so kids is never empty, pick() is
    // never asked for a remainder by 0, and the inner pointer stays valid.
    kids.push_back(nested);
    Frames(1);
    for (int step = 0; step < 120; ++step) {
      // Of the twelve values, 0 to 4 append one to three children, so the list tends to grow; the
      // others each make one kind of change. A 10 that lands on the nested child does nothing.
      const int op = pick(12);
      RectTransform* some = kids[size_t(pick(int(kids.size())))];
      if (op < 5) {
        for (int n = 1 + pick(3); n > 0; --n) kids.push_back(add(panel));
      } else if (op == 5) {
        if (auto* e = some->GetComponent<LayoutElement>())
          e->SetPreferredHeight(5.0f + pick(50));
        else
          some->SetSizeDelta({some->sizeDelta().x + 1.5f, some->sizeDelta().y});
      } else if (op == 6) {
        some->gameObject()->SetActive(!some->gameObject()->activeSelf());
      } else if (op == 7) {
        // The index is drawn from the panel's child count, which fits because kids holds direct
        // children of the panel only.
        some->SetSiblingIndex(pick(panel->childCount()));
      } else if (op == 8) {
        some->SetAnchoredPosition({some->anchoredPosition().x + 2, 17});
      } else if (op == 9) {
        // Deliberately not put into kids: this is a grandchild of the panel, and it tests growth
        // that has to travel from the inner group to the outer one.
        add(nested);
      } else if (op == 10 && some != nested) {
        // Dropped from the list before it is destroyed, so no later step can pick a dead pointer.
        std::erase(kids, some);
        Object::DestroyImmediate(some->gameObject());
      } else if (op == 11) {
        g->SetSpacing(float(pick(6)));
      }
      // A change nobody reports (a plain child resized or moved by a script) is taken up by
      // the next pass something else asks for: here an appended child.
      if (op == 5 || op == 8) kids.push_back(add(panel));
      Frames(1);
      // Taken before the groups are marked dirty: this is the result of the pass that followed the
      // change, which the full pass would otherwise overwrite.
      Snapshot followed;
      Take(panel, followed);
      // Both groups are marked, the nested one included, so that the second frame lays out
      // everything again from the same tree.
      g->SetLayoutDirty();
      inner->SetLayoutDirty();
      Frames(1);
      Snapshot full;
      Take(panel, full);
      // An assertion and not an expectation, as each step starts from the state the previous one
      // left and one mismatch would spread to all later steps.
      ASSERT_TRUE(followed == full) << "step " << step << " op " << op;
    }
    Object::DestroyImmediate(panel->gameObject());
  }
}

// Writes its findings through pointers into the component that started it, so that component has
// to live until the routine resumes. The doomed object comes as a handle, which can be tested
// after the object is gone, where a raw pointer could not.
Routine ReadSizeAtEndOfFrame(RectTransform* content, float* height, bool* sawGone,
                             Handle<GameObject> doomed) {
  co_await EndOfFrame();
  *height = content->rect().height;
  *sawGone = !doomed;
}

class EndOfFrameReader : public Component {
 public:
  RectTransform* content = nullptr;
  GameObject* doomed = nullptr;
  // Both results start at values the test rejects, so a routine that never resumes fails the
  // checks.
  float height = -1;
  bool sawGone = false;

 protected:
  void Update() override {
    // Acts on the first update only. A second run would add another 70 high child and use doomed
    // after its object has been destroyed.
    if (done_) return;
    done_ = true;
    auto* rt =
        static_cast<RectTransform*>(RectTransform::CreateUIObject("added", content)->transform());
    rt->SetSizeDelta({10, 70});
    // Destroy() takes effect later in the frame, so the pointer can still be turned into a handle
    // on the next line.
    Object::Destroy(doomed);
    StartRoutine(ReadSizeAtEndOfFrame(content, &height, &sawGone, Handle<GameObject>(doomed)));
  }

 private:
  bool done_ = false;
};

// A step at the end of the frame reads the content as it will be drawn: the destroys of the
// frame done and the layout laid out.
TEST_F(LayoutGroupTest, EndOfFrameRoutinesSeeTheLaidOutSizeAndTheFramesDestroys) {
  RectTransform* content = Panel(200, 0);
  auto* g = content->gameObject()->AddComponent<VerticalLayoutGroup>();
  g->SetChildControlHeight(false);
  g->SetChildForceExpandHeight(false);
  content->gameObject()->AddComponent<ContentSizeFitter>()->SetVerticalFit(
      ContentSizeFitter::FitMode::PreferredSize);
  GameObject* doomed = RectTransform::CreateUIObject("doomed", content);
  static_cast<RectTransform*>(doomed->transform())->SetSizeDelta({10, 30});
  Frames(1);
  ASSERT_FLOAT_EQ(content->rect().height, 30);

  // The object takes ownership of the component and hands back a base pointer, hence the cast. The
  // two fields must be set before the next frame, because the first Update uses them.
  auto* reader = static_cast<EndOfFrameReader*>(
      GameObject::Create("reader")->AddComponent(std::make_unique<EndOfFrameReader>()));
  reader->content = content;
  reader->doomed = doomed;
  Frames(2);
  EXPECT_TRUE(reader->sawGone);
  // Just the added child counts. A reading of 30 would mean the layout had not run yet, and 100
  // that the doomed child was still included.
  EXPECT_FLOAT_EQ(reader->height, 70);
}

}  // namespace
