/*
 * Checks which rectangular mask a graphic belongs to, the clip it gets and whether it is culled.
 * The first tests use fixed rectangles for nesting, padding and registration. The last one builds
 * a larger tree, applies a list of changes one after another and runs a frame after each. It then
 * compares what the frame left on the graphics with a result worked out again from the masks and
 * world rects. The changes build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/widgets/ScrollRect.h"

using namespace engine;

namespace {

class RectMask2DTest : public gstest::UITest {};

// Registration is read directly after each change, with no frame between; the clip rectangle is
// read only after a frame has passed it on to the graphic.
TEST_F(RectMask2DTest, GraphicsRegisterWithTheNearestMaskAndFollowChanges) {
  Canvas* canvas = MakeCanvas("Canvas");
  Image* outerImg = MakeImage(canvas->transform(), "outer", 0, 0, 100, 100);
  auto* outer = outerImg->gameObject()->AddComponent<RectMask2D>();
  Image* innerImg = MakeImage(outerImg->transform(), "inner", 50, 50, 100, 100);
  auto* inner = innerImg->gameObject()->AddComponent<RectMask2D>();
  Image* item = MakeImage(innerImg->transform(), "item", 0, 0, 10, 10);

  EXPECT_EQ(item->parentRectMask(), inner);
  Frames(1);
  // Nested masks clip to their intersection.
  EXPECT_TRUE(item->clipRectValid());
  // The outer mask covers 0 to 100 and the inner one 50 to 150, so 50 to 100 is left on both axes.
  EXPECT_EQ(item->clipRect(), (Rect{50, 50, 50, 50}));

  item->transform()->SetParent(outerImg->transform(), false);
  EXPECT_EQ(item->parentRectMask(), outer);
  EXPECT_FALSE(inner->IsRegistered(item));
  Frames(1);
  EXPECT_EQ(item->clipRect(), (Rect{0, 0, 100, 100}));

  item->transform()->SetParent(innerImg->transform(), false);
  // While a mask is disabled its graphics belong to the next enabled mask above; enabling it takes
  // them back.
  inner->SetEnabled(false);
  EXPECT_EQ(item->parentRectMask(), outer);
  inner->SetEnabled(true);
  EXPECT_EQ(item->parentRectMask(), inner);

  item->SetMaskable(false);
  EXPECT_EQ(item->parentRectMask(), nullptr);
  EXPECT_FALSE(inner->IsRegistered(item));
  item->SetMaskable(true);
  item->gameObject()->SetActive(false);
  EXPECT_EQ(item->parentRectMask(), nullptr);
  // A mask's own graphic registers with that mask and not with the one above, so one remains after
  // the item has left.
  EXPECT_EQ(inner->clippableCount(), 1u);  // its own image only
}

TEST_F(RectMask2DTest, PaddingShrinksTheClipInScreenPixels) {
  Canvas* canvas = MakeCanvas("Canvas");
  canvas->SetScaleFactor(2);
  Image* view = MakeImage(canvas->transform(), "view", 10, 10, 100, 50);
  auto* mask = view->gameObject()->AddComponent<RectMask2D>();
  mask->SetPadding({5, 0, 5, 10});  // left, bottom, right, top in canvas units
  bool valid = false;
  Rect r = mask->canvasRect(&valid);
  EXPECT_TRUE(valid);
  // At scale 2 the view covers x 20 to 220 and y 20 to 120. The padding doubles too, to 10 left,
  // 10 right and 20 on top, which leaves x 30 to 210 and y 20 to 100.
  EXPECT_EQ(r, (Rect{30, 20, 180, 80}));
  // 60 from each side is more than the width of 100, so no clip is left and the rectangle is
  // reported as not valid.
  mask->SetPadding({60, 0, 60, 0});
  mask->canvasRect(&valid);
  EXPECT_FALSE(valid);
}

// Culling is kept up to date only for what changed; after each kind of change the result must
// match culling everything from scratch: for each graphic the nearest enabled mask's clip, and
// culled exactly when its world rect misses that clip.
class MaskCullingChangesTest : public gstest::UITest {
 protected:
  // The defaults describe a graphic without a mask: neither clipped nor culled. `clip` and `valid`
  // have a meaning only when `clipped` is set.
  struct Expected {
    bool cull = false;
    bool clipped = false;
    Rect clip;
    bool valid = false;
  };

  // Looks up the nearest mask through the parents instead of asking which one the graphic is
  // registered with, so a stale registration shows up as a difference.
  static Expected Recompute(Graphic* g) {
    Expected e;
    RectMask2D* m = g->maskable() && g->IsActive() ? RectMask2D::FindFor(g->transform()) : nullptr;
    if (!m) return e;
    e.clipped = true;
    e.clip = m->canvasRect(&e.valid);
    Rect r = RT(g)->WorldRect();
    // The comparisons are strict: a rect that only touches the clip's edge counts as outside. An
    // item from 200 to 240 is culled by a clip that ends at 200.
    e.cull = !e.valid || !(r.xMax() > e.clip.xMin() && r.xMin() < e.clip.xMax() &&
                           r.yMax() > e.clip.yMin() && r.yMin() < e.clip.yMax());
    return e;
  }

  // The culled flags a full recompute gives, after checking the frame's own result matches.
  std::vector<bool> Check() {
    // Entries follow the order of all_, so two results can be compared as whole vectors.
    std::vector<bool> culled;
    for (auto& h : all_) {
      Graphic* g = h.Get();
      if (!g) continue;
      SCOPED_TRACE(g->gameObject()->GetName());
      Expected e = Recompute(g);
      EXPECT_EQ(g->canvasRenderer().cull, e.cull);
      // For a graphic without a mask only the culled flag is compared, not the clip it may still
      // hold.
      if (e.clipped) {
        EXPECT_EQ(g->clipRectValid(), e.valid);
        if (e.valid) {
          EXPECT_EQ(g->clipRect(), e.clip);
        }
      }
      culled.push_back(e.cull);
    }
    return culled;
  }

  void Build() {
    canvas_ = MakeCanvas("Canvas");
    panel_ = MakeImage(canvas_->transform(), "panel", 100, 100, 400, 400);
    view_ = MakeImage(panel_->transform(), "view", 50, 50, 200, 200);
    viewMask_ = view_->gameObject()->AddComponent<RectMask2D>();
    // Starting 300 below the view, whose height is 200, the content shows rows 6 to 9 of its 16.
    // Row 6 spans 0 to 40 in the view, while row 10 starts at 200 and only touches the edge.
    content_ = RT(MakeImage(view_->transform(), "content", 0, -300, 200, 800));
    for (int i = 0; i < 64; ++i)
      items_.push_back(MakeImage(content_, "item" + std::to_string(i), float(i % 4) * 50,
                                 float(i / 4) * 50, 40, 40));
    scroll_ = view_->gameObject()->AddComponent<ScrollRect>();
    scroll_->SetContent(content_);
    scroll_->horizontal = false;
    scroll_->movementType = ScrollRect::MovementType::Unrestricted;
    // Reaches from 100 to 250 in a view that ends at 200, so its clip is cut there. The third
    // nested image starts at 100 + 120 = 220 and is culled from the beginning.
    inner_ = MakeImage(view_->transform(), "inner", 100, 100, 150, 150);
    inner_->gameObject()->AddComponent<RectMask2D>();
    for (int i = 0; i < 3; ++i)
      nested_.push_back(
          MakeImage(inner_->transform(), "nested" + std::to_string(i), float(i) * 60, 20, 40, 40));
    other_ = MakeImage(canvas_->transform(), "other", 600, 100, 100, 100);
    otherMask_ = other_->gameObject()->AddComponent<RectMask2D>();
    // Collected once the tree is complete, inactive objects included; a graphic added after this
    // would not be checked.
    for (Component* c :
         canvas_->gameObject()->GetComponentsInChildren(reflect::TypeOf<Graphic>(), true))
      all_.emplace_back(static_cast<Graphic*>(c));
  }

  // Searched for when the change runs, because the earlier changes decide which items are culled
  // by then. With none found it records a failure and still returns an item, so the caller can go
  // on.
  Image* FirstCulled() const {
    for (Image* i : items_)
      if (i->canvasRenderer().cull) return i;
    ADD_FAILURE() << "no culled item";
    return items_[0];
  }

  Canvas* canvas_ = nullptr;
  Image *panel_ = nullptr, *view_ = nullptr, *inner_ = nullptr, *other_ = nullptr;
  RectMask2D *viewMask_ = nullptr, *otherMask_ = nullptr;
  RectTransform* content_ = nullptr;
  ScrollRect* scroll_ = nullptr;
  std::vector<Image*> items_, nested_;
  std::vector<Handle<Graphic>> all_;
};

TEST_F(MaskCullingChangesTest, EachKindOfChangeGivesWhatAFullRecomputeGives) {
  Build();
  struct Change {
    const char* what;
    std::function<void()> apply;
    // False only means that no difference is demanded; Check still compares each graphic.
    bool flips;  // some graphic's culling must change
  };
  std::vector<Change> changes = {
      {"an item moves into view",
       [&] {
         // Item 60 is in row 15, at 750 in the content and 450 in the view. At 320 it spans 20 to
         // 60 in the view.
         RT(items_[60])->SetAnchoredPosition({0, 320});
       },
       true},
      {"an item grows into view",
       [&] {
         RT(items_[1])->SetSizeDelta({40, 400});
       },
       true},
      {"an item is written through its local position",
       [&] {
         RT(items_[62])->SetLocalPosition({20, 320, 0});
       },
       true},
      {"an item is scaled into view",
       [&] {
         RT(items_[0])->SetLocalScale({1, 12, 1});
       },
       true},
      {"an item is rotated out of view",
       [&] {
         // The half turn goes about a corner pivot, which swings the item out past the view's left
         // edge. About its centre the rect would stay where it was.
         RT(items_[60])->SetLocalEulerAngles({0, 0, 180});
       },
       true},
      {"the content scrolls",
       [&] {
         scroll_->SetNormalizedPosition({0, 0.8f});
       },
       true},
      {"the content moves through its local position",
       [&] {
         content_->SetLocalPosition(content_->localPosition + Vector3{0, -200, 0});
       },
       true},
      {"the mask moves, its content with it",
       [&] {
         // The clip and the world rects below it shift by the same amount, so they all need
         // updating although no culling flips.
         RT(view_)->SetAnchoredPosition({50, 150});
       },
       false},
      {"the mask resizes",
       [&] {
         RT(view_)->SetSizeDelta({200, 120});
       },
       true},
      {"the mask's padding grows",
       [&] {
         viewMask_->SetPadding({0, 0, 0, 60});
       },
       true},
      {"an object above the mask moves",
       [&] {
         RT(panel_)->SetAnchoredPosition({80, 60});
       },
       false},
      {"the outer mask shrinks over the inner one",
       [&] {
         // The fourth column starts at x 150, so it now only touches the clip's right edge and is
         // culled.
         RT(view_)->SetSizeDelta({150, 120});
       },
       true},
      {"the outer mask is disabled", [&] { viewMask_->SetEnabled(false); }, true},
      {"the outer mask is enabled", [&] { viewMask_->SetEnabled(true); }, true},
      {"a culled item is disabled", [&] { items_[63]->SetEnabled(false); }, true},
      {"it is enabled again", [&] { items_[63]->SetEnabled(true); }, true},
      {"a culled item's object is deactivated", [&] { items_[59]->gameObject()->SetActive(false); },
       true},
      {"it is activated again", [&] { items_[59]->gameObject()->SetActive(true); }, true},
      {"an item moves under the other mask",
       [&] { items_[58]->transform()->SetParent(other_->transform(), false); }, true},
      {"a culled item leaves every mask",
       [&] { FirstCulled()->transform()->SetParent(canvas_->transform(), false); }, true},
      {"the item under the other mask moves into it",
       [&] {
         // The reparenting kept the anchored position (100, 700), far outside this 100 by 100
         // mask. At (10, 10) the item spans 10 to 50, inside it.
         RT(items_[58])->SetAnchoredPosition({10, 10});
       },
       true},
      {"the other mask moves, its item with it",
       [&] {
         RT(other_)->SetAnchoredPosition({0, 0});
       },
       false},
      {"the canvas scale changes", [&] { canvas_->SetScaleFactor(2); }, false},
      {"the screen resizes", [&] { Screen::SetSize(1000, 700); }, false},
  };
  Frames(1);
  // The state before the first change, which the first entry's flip is measured against.
  std::vector<bool> before = Check();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    Frames(1);
    std::vector<bool> after = Check();
    if (c.flips) {
      EXPECT_NE(after, before);
    }
    before = after;
    Frames(1);  // nothing changed: the same result
    EXPECT_EQ(Check(), before);
  }
}

}  // namespace
