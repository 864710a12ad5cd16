/*
 * Checks how anchors, pivot, anchored position and size delta place a rectangle in its parent, and
 * that this survives resizes, direct position writes, component replacement, layout loading and
 * copying. Most tests put children under one 400 by 300 parent centred on the origin, so world
 * corners can be worked out by hand from its edges at ±200 and ±150. The last test makes random
 * changes to two parents and recomputes each child's place from its anchors after each resize.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Layout.h"

using namespace engine;

namespace {

class RectTransformTest : public gstest::UITest {
 protected:
  // A 400 × 300 parent whose pivot is at its centre: its rect is (-200, -150, 400, 300).
  RectTransform* Parent() {
    GameObject* go = RectTransform::CreateUIObject("Parent");
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetSizeDelta({400, 300});
    return rt;
  }
};

// Compares x and y only, within a thousandth; z is not looked at.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
}

// The inputs come first and the expectations after them. The cases are plain brace lists, so they
// depend on this order of the fields.
struct PlacementCase {
  const char* name;
  Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  // Measured from the pivot: a width of 100 with the pivot at 0.5 starts at -50, and with the
  // pivot at 0 it starts at 0.
  Rect rect;               // expected local rect
  Vector2 worldMin;        // expected lower-left world corner (parent at the origin)
  Vector2 offMin, offMax;  // expected offsets
};

TEST_F(RectTransformTest, AnchorsPivotAndOffsetsGiveRectAndCorners) {
  // In "stretched with margins" the anchors span the parent's 400 by 300 and the size delta takes
  // off 20 and 40, giving 380 by 260. In "top-right" the anchor is (200, 150), the pivot lands at
  // (195, 145), and a 40 by 30 rect hanging from it starts at (155, 115).
  const PlacementCase cases[] = {
      {"centred",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {100, 50},
       {-50, -25, 100, 50},
       {-50, -25},
       {-50, -25},
       {50, 25}},
      {"bottom-left corner",
       {0, 0},
       {0, 0},
       {0, 0},
       {10, 20},
       {100, 50},
       {0, 0, 100, 50},
       {-190, -130},
       {10, 20},
       {110, 70}},
      {"top-right, pivot top-right",
       {1, 1},
       {1, 1},
       {1, 1},
       {-5, -5},
       {40, 30},
       {-40, -30, 40, 30},
       {155, 115},
       {-45, -35},
       {-5, -5}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-20, -40},
       {-190, -130, 380, 260},
       {-190, -130},
       {10, 20},
       {-10, -20}},
      {"stretched horizontally, pivot left",
       {0, .5f},
       {1, .5f},
       {0, .5f},
       {0, 10},
       {0, 60},
       {0, -30, 400, 60},
       {-200, -20},
       {0, -20},
       {0, 40}},
  };
  RectTransform* parent = Parent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = RectTransform::CreateUIObject(c.name, parent);
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetAnchorMin(c.anchorMin);
    rt->SetAnchorMax(c.anchorMax);
    rt->SetPivot(c.pivot);
    rt->SetSizeDelta(c.sizeDelta);
    rt->SetAnchoredPosition(c.anchoredPosition);
    EXPECT_EQ(rt->rect(), c.rect);
    auto corners = rt->GetWorldCorners();
    // Corner 0 is the lower left and corner 2 the upper right.
    ExpectNear(corners[0], {c.worldMin.x, c.worldMin.y, 0});
    ExpectNear(corners[2], {c.worldMin.x + c.rect.width, c.worldMin.y + c.rect.height, 0});
    EXPECT_EQ(rt->offsetMin(), c.offMin);
    EXPECT_EQ(rt->offsetMax(), c.offMax);
  }
}

TEST_F(RectTransformTest, OffsetSettersKeepTheOtherCorner) {
  RectTransform* parent = Parent();
  auto* rt = static_cast<RectTransform*>(RectTransform::CreateUIObject("c", parent)->transform());
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({1, 1});
  // Offsets are measured from the anchor corners. Setting the second one must leave the first as
  // it was, so both are read back after both writes.
  rt->SetOffsetMin({10, 20});
  rt->SetOffsetMax({-30, -40});
  EXPECT_EQ(rt->offsetMin(), (Vector2{10, 20}));
  EXPECT_EQ(rt->offsetMax(), (Vector2{-30, -40}));
  EXPECT_EQ(rt->rect().width, 400 - 10 - 30);
  EXPECT_EQ(rt->rect().height, 300 - 20 - 40);
  auto corners = rt->GetWorldCorners();
  // -200 + 10 and -150 + 20 give the lower corner; 200 - 30 and 150 - 40 give the upper one.
  ExpectNear(corners[0], {-190, -130, 0});
  ExpectNear(corners[2], {170, 110, 0});
}

TEST_F(RectTransformTest, EdgeInsetsAndAxisSizes) {
  RectTransform* parent = Parent();
  // The inset runs inwards from the named edge. For Right the far side is 200 - 10 = 190, and a
  // size of 50 puts the near side at 140.
  struct Case {
    RectTransform::Edge edge;
    float inset, size;
    float lo, hi;  // expected world extent on that axis
  } cases[] = {
      {RectTransform::Edge::Left, 10, 50, -190, -140},
      {RectTransform::Edge::Right, 10, 50, 140, 190},
      {RectTransform::Edge::Bottom, 5, 20, -145, -125},
      {RectTransform::Edge::Top, 5, 20, 125, 145},
  };
  for (const auto& c : cases) {
    auto* rt = static_cast<RectTransform*>(RectTransform::CreateUIObject("e", parent)->transform());
    rt->SetInsetAndSizeFromParentEdge(c.edge, c.inset, c.size);
    Rect w = rt->WorldRect();
    // An edge fixes the extent on its own axis only, so only that axis is compared.
    bool vertical = c.edge == RectTransform::Edge::Top || c.edge == RectTransform::Edge::Bottom;
    EXPECT_NEAR(vertical ? w.yMin() : w.xMin(), c.lo, 1e-3f) << int(c.edge);
    EXPECT_NEAR(vertical ? w.yMax() : w.xMax(), c.hi, 1e-3f) << int(c.edge);
  }
  auto* rt = static_cast<RectTransform*>(RectTransform::CreateUIObject("s", parent)->transform());
  // The anchors span half the width, 200, and the full height, 300. The asked size is reached
  // through the size delta alone: 120 - 200 = -80 and 100 - 300 = -200.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0.5f, 1});
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 120);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 100);
  EXPECT_EQ(rt->rect().width, 120);
  EXPECT_EQ(rt->rect().height, 100);
  EXPECT_EQ(rt->sizeDelta(), (Vector2{120 - 200, 100 - 300}));
}

TEST_F(RectTransformTest, ParentResizeKeepsAnchoredPositionAndStretchesChildren) {
  RectTransform* parent = Parent();
  auto* corner =
      static_cast<RectTransform*>(RectTransform::CreateUIObject("corner", parent)->transform());
  corner->SetAnchorMin({1, 1});
  corner->SetAnchorMax({1, 1});
  corner->SetAnchoredPosition({-10, -10});
  auto* fill =
      static_cast<RectTransform*>(RectTransform::CreateUIObject("fill", parent)->transform());
  fill->SetAnchorMin({0, 0});
  fill->SetAnchorMax({1, 1});
  fill->SetSizeDelta({0, 0});
  auto* grandchild = static_cast<RectTransform*>(
      RectTransform::CreateUIObject("gc", fill->transform())->transform());
  grandchild->SetAnchorMin({0, 0});
  grandchild->SetAnchorMax({1, 0});
  grandchild->SetSizeDelta({0, 10});
  // Read before the resize. The grandchild is not written to again, so a higher value afterwards
  // means the change two levels up reached it.
  uint64_t before = grandchild->dimensionsRevision();

  parent->SetSizeDelta({600, 500});

  EXPECT_EQ(corner->anchoredPosition(), (Vector2{-10, -10}));
  // The parent's top-right corner is now (300, 250), and the anchored position keeps the child 10
  // inside it on both axes.
  ExpectNear(corner->position(), {290, 240, 0});
  EXPECT_EQ(fill->rect(), (Rect{-300, -250, 600, 500}));
  EXPECT_EQ(grandchild->rect().width, 600);
  EXPECT_GT(grandchild->dimensionsRevision(), before);
  // Stretched along the bottom edge at y -250 with a height of 10 and the pivot in the middle, so
  // half of it hangs below, down to -255.
  ExpectNear(grandchild->GetWorldCorners()[0], {-300, -255, 0});
}

TEST_F(RectTransformTest, WritingLocalPositionMovesTheAnchoredPosition) {
  RectTransform* parent = Parent();
  auto* rt = static_cast<RectTransform*>(RectTransform::CreateUIObject("c", parent)->transform());
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  // Assigned to the member itself, not through a setter. The anchor is the parent's lower-left
  // corner (-200, -150), which makes the anchored position (50, 50).
  rt->localPosition = Vector3{-150, -100, 0};
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{50, 50}));
  // ...and the new anchored position survives a parent resize.
  parent->SetSizeDelta({200, 200});
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{50, 50}));
  // The corner has moved to (-100, -100), so the same anchored position now gives (-50, -50).
  ExpectNear(rt->position(), {-50, -50, 0});
}

TEST_F(RectTransformTest, AddingARectTransformReplacesTheTransformKeepingTheTree) {
  GameObject* root = GameObject::Create("root");
  GameObject* child = GameObject::Create("child");
  child->transform()->SetParent(root->transform());
  root->transform()->localPosition = Vector3{5, 6, 0};
  // The handle shows whether the old transform is gone: it has to compare equal to null once the
  // component has been replaced.
  Handle<Transform> oldTransform(root->transform());

  Component* added = root->AddComponent("RectTransform");
  auto* rt = dynamic_cast<RectTransform*>(added);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(root->transform(), rt);
  EXPECT_TRUE(oldTransform == nullptr);
  EXPECT_EQ(rt->gameObject(), root);
  EXPECT_EQ(rt->childCount(), 1);
  EXPECT_EQ(child->transform()->parent(), rt);
  EXPECT_EQ(rt->localPosition, (Vector3{5, 6, 0}));
  // Without a parent there is no anchor offset, so the anchored position equals the local one.
  EXPECT_EQ(rt->anchoredPosition(), (Vector2{5, 6}));
  // Asking for the base type by name finds the replacement as well.
  EXPECT_EQ(root->GetComponent("Transform"), rt);
  // Asking again gives the same one.
  EXPECT_EQ(root->AddComponent("RectTransform"), rt);
  // Counts one component after two add calls: the old transform was removed and the second call
  // added nothing.
  EXPECT_EQ(root->components().size(), 1u);
}

TEST_F(RectTransformTest, CopiesAndLayoutsCarryRectTransforms) {
  const char* json = R"({"name": "Panel", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]}],
    "children": [{"name": "Icon", "components": [
      {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
       "sizeDelta": [32, 32], "anchoredPosition": [4, -4]}]}]})";
  RectTransform* parent = Parent();
  auto built = Layout::Load(json, "panel.json", parent);
  ASSERT_TRUE(built.ok()) << built.error();
  GameObject* panel = built.value()[0];
  auto* prt = dynamic_cast<RectTransform*>(panel->transform());
  ASSERT_NE(prt, nullptr);
  // The parent's 400 by 300 less 20 on each axis, centred on the pivot.
  EXPECT_EQ(prt->rect(), (Rect{-190, -140, 380, 280}));
  auto* icon = dynamic_cast<RectTransform*>(prt->Find("Icon"));
  ASSERT_NE(icon, nullptr);
  // Corner 1 is the upper left, where this icon has both its anchor and its pivot: (-190, 140)
  // moved by (4, -4).
  ExpectNear(icon->GetWorldCorners()[1], {-186, 136, 0});

  // The copy goes under the same parent and is placed by its own anchors, so it must land exactly
  // where the original is, children included.
  GameObject* copy = Instantiate(panel, parent, false);
  auto* crt = dynamic_cast<RectTransform*>(copy->transform());
  ASSERT_NE(crt, nullptr);
  EXPECT_EQ(crt->rect(), prt->rect());
  auto* cicon = dynamic_cast<RectTransform*>(crt->Find("Icon"));
  ASSERT_NE(cicon, nullptr);
  EXPECT_EQ(cicon->anchoredPosition(), (Vector2{4, -4}));
  EXPECT_EQ(cicon->pivot(), (Vector2{0, 1}));
  ExpectNear(cicon->GetWorldCorners()[1], {-186, 136, 0});
}

}  // namespace

namespace {

TEST_F(RectTransformTest, ChildrenFollowAParentPivotAwayFromTheCentre) {
  // View is 360 by 200 with its pivot in the middle of the bottom edge, so its rect starts at
  // (-180, 0) instead of being centred on the pivot.
  const char* json = R"({"name": "View", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
       "sizeDelta": [-40, 200], "anchoredPosition": [0, 10]}],
    "children": [{"name": "Port", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-10, -10]}]}]})";
  RectTransform* parent = Parent();
  auto built = Layout::Load(json, "view.json", parent);
  ASSERT_TRUE(built.ok()) << built.error();
  GameObject* view = built.value()[0];
  // Loading and copying both have to place the child, so the same values are expected of the
  // loaded object and its copy.
  for (GameObject* go : {view, Instantiate(view, parent, false)}) {
    auto* port = dynamic_cast<RectTransform*>(go->transform()->Find("Port"));
    ASSERT_NE(port, nullptr);
    // The middle of View's rect is 100 above View's pivot, and Port's centred pivot sits there. 0
    // would mean that the parent's pivot was left out.
    EXPECT_EQ(port->localPosition, (Vector3{0, 100, 0})) << go->GetName();
    EXPECT_EQ(port->rect(), (Rect{-175, -95, 350, 190})) << go->GetName();
  }
}

// A parent's resize leaves the children on its shared anchor alone and carries the rest; after
// any mix of resizes, pivots, new children, anchor changes, moves between parents and
// destroys, every child sits exactly where its anchors and anchored position put it in its
// parent's rectangle, and each position change was listed as a move.
TEST_F(RectTransformTest, ResizedParentsPlaceEveryChildAsItsAnchorsSay) {
  RectTransform* parents[2] = {Parent(), Parent()};
  std::vector<Handle<RectTransform>> kids;
  // The top-left anchor is listed three times, so that many children share one anchor while others
  // differ from it.
  const Vector2 anchors[] = {{0, 1}, {0, 1}, {0, 1}, {0.5f, 0.5f}, {1, 0}};
  std::mt19937 rng(5);
  auto make = [&](RectTransform* parent) {
    GameObject* go = RectTransform::CreateUIObject("kid", parent);
    auto* rt = static_cast<RectTransform*>(go->transform());
    const Vector2 a = anchors[rng() % 5];
    rt->SetAnchorMin(a);
    // The minimum stays at the drawn anchor, so how far the child stretches varies: from (0, 1)
    // only in width, from (0.5, 0.5) over half of both axes.
    rt->SetAnchorMax(rng() % 6 == 0 ? Vector2{1, 1} : a);  // now and then stretched
    rt->SetSizeDelta({float(rng() % 50), float(rng() % 50)});
    // The cast comes before the minus sign because the generator returns unsigned numbers, which
    // would wrap around when negated.
    rt->SetAnchoredPosition({float(rng() % 300), -float(rng() % 300)});
    kids.emplace_back(rt);
  };
  for (int i = 0; i < 120; ++i) make(parents[i % 2]);
  // Works out each living child's place from its anchors alone, without relying on earlier steps.
  // In a parent rect of (-200, -150, 400, 300), a child with both anchors at (0, 1) and anchored
  // position (10, -20) must be at (-190, 130).
  auto check = [&](int step) {
    for (auto& h : kids) {
      RectTransform* rt = h.Get();
      if (!rt) continue;
      const Rect pr = static_cast<RectTransform*>(rt->parent())->rect();
      const Vector2 lo = rt->anchorMin(), hi = rt->anchorMax(), pivot = rt->pivot();
      const Vector2 size{pr.width * (hi.x - lo.x) + rt->sizeDelta().x,
                         pr.height * (hi.y - lo.y) + rt->sizeDelta().y};
      // The reference point lies between the two anchors in proportion to the pivot: anchors (0,
      // 1) and (1, 1) with pivot 0.5 give (0.5, 1).
      const Vector2 a{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
      const Vector2 at{pr.x + pr.width * a.x + rt->anchoredPosition().x,
                       pr.y + pr.height * a.y + rt->anchoredPosition().y};
      // Compared exactly and not within a tolerance, so rounding errors may not build up over the
      // 400 steps.
      ASSERT_EQ(rt->rect(), (Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}))
          << "step " << step;
      ASSERT_EQ(rt->localPosition.x, at.x) << "step " << step;
      ASSERT_EQ(rt->localPosition.y, at.y) << "step " << step;
    }
  };
  RectTransform::TrackMoves(true);
  for (int step = 0; step < 400; ++step) {
    RectTransform* p = parents[rng() % 2];
    // Null when the child drawn was destroyed in an earlier step: its handle stays in the list,
    // and so the cases below test for it.
    RectTransform* kid = kids[rng() % kids.size()].Get();
    switch (rng() % 8) {
      case 0: p->SetPivot({float(rng() % 3) / 2, float(rng() % 3) / 2}); break;
      case 1: make(p); break;
      case 2:
        // Only the minimum changes, so it can end up beyond the maximum and the span between them
        // turns negative. The formula in check covers that too.
        if (kid) kid->SetAnchorMin(anchors[rng() % 5]);
        break;
      case 3:
        // May draw the parent the child already has. False keeps the anchored position, so the
        // child is placed anew by its anchors.
        if (kid) kid->SetParent(parents[rng() % 2], false);
        break;
      case 4:
        if (kid) Object::DestroyImmediate(kid->gameObject());
        break;
      // Draws 5 to 7 change nothing first, so these steps test the resize alone.
      default: break;
    }
    // Drops the moves the random change caused, so that the list taken below holds only what the
    // resize did.
    RectTransform::TakeMoved();
    std::vector<std::pair<RectTransform*, Vector3>> before;
    for (auto& h : kids)
      if (RectTransform* rt = h.Get(); rt && rt->parent() == p)
        before.emplace_back(rt, rt->localPosition);
    p->SetSizeDelta({float(200 + rng() % 400), float(200 + rng() % 400)});
    std::vector<Handle<RectTransform>> moved = RectTransform::TakeMoved();
    check(step);
    // A failed assertion inside the lambda leaves only the lambda, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    // Each child the resize carried to a new position is listed as moved itself.
    for (auto& [rt, was] : before)
      if (!(rt->localPosition == was)) {
        // The name comes from a structured binding, which the lambda takes in as a fresh copy
        // because C++17 does not allow capturing it directly.
        EXPECT_TRUE(std::any_of(moved.begin(), moved.end(),
                                [rt = rt](const auto& m) { return m.Get() == rt; }))
            << "step " << step;
      }
  }
  RectTransform::TrackMoves(false);
}

}  // namespace
