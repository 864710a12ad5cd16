/*
 * Drives ItemListHelper in a 600-tall view that six rows fill exactly, and checks which rows are
 * filled, in what order and on which frame. The fixture's fill callback writes a record for each
 * call, so the tests step frames and then read the records, the child order and the active flags.
 * Forward and backward filling, refreshing, bad input and failing script callbacks each get a
 * test. Two tests reach further: one sends drags to a VHScrollRect nested in another scroll view,
 * the other checks that a restart destroys three kinds of list and releases what their callbacks
 * captured.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/ui/events/PointerEventData.h"
#include "shell/boot/Main.h"
#include "shell/ui/list/ItemListHelper.h"
#include "shell/ui/list/ListTestSupport.h"
#include "shell/ui/list/LoopScrollHelper.h"
#include "shell/ui/list/ScrollListHelper.h"
#include "shell/util/UtilRect.h"

using namespace engine;

namespace {

// The template stays in the content as child 0, so row i sits at child i + 1 once the list is
// filled from 0.
class ItemListHelperTest : public gstest::ListTest {
 protected:
  // A vertical list in a 300 × 600 view that holds six 100-tall items, touching.
  ItemListHelper* List() {
    MakeView(300, 600, Stack::Vertical);
    // MakeView sets a spacing of 10; with 0, six rows of 100 come to exactly 600, and the item
    // counts and edge checks below depend on that.
    content_->gameObject()->GetComponent<VerticalLayoutGroup>()->SetSpacing(0);
    Template("row", 300, 100);
    // Comes after Template because the list takes its item from the content's children when it is
    // created.
    return ItemListHelper::Get(content_->gameObject());
  }
  // A reused item is renamed on each fill, so its name tells the index it was last filled with.
  // The callback writes to the fixture, so fills_ must be cleared between phases that count.
  ItemListHelper::SetItem Recorder() {
    return [this](GameObject* item, int32_t index) {
      item->SetName("row" + std::to_string(index));
      fills_.push_back({index, item->transform()->GetSiblingIndex(), Time::frameCount()});
    };
  }
  // Starts at 1 to skip the template, and counts active flags because hidden rows remain children
  // of the content.
  int Shown() const {
    int n = 0;
    for (int i = 1; i < content_->childCount(); ++i)
      n += content_->GetChild(i)->gameObject()->activeSelf();
    return n;
  }
  // The position is the sibling index at the time of the fill; rows inserted ahead later push the
  // item down without changing this record.
  struct Fill {
    int index, position;
    uint64_t frame;
  };
  std::vector<Fill> fills_;
  int ends_ = 0;
};

TEST_F(ItemListHelperTest, StartIndicesAreClampedIntoTheCount) {
  ItemListHelper* list = List();
  EXPECT_FALSE(list->item->activeSelf());
  struct Case {
    int index, count, start;
  };
  // With 5 entries, 7 becomes the last index, 4, and -3 becomes 0. With no entries there is no
  // last index to clamp to, so 3 stays 3, and a count of -9 leaves 2 as it was.
  for (Case c : std::vector<Case>{{7, 5, 4}, {-3, 5, 0}, {3, 0, 3}, {2, -9, 2}}) {
    list->StartCreateByIndex(c.index, c.count, Recorder());
    EXPECT_EQ(list->startIndex, c.start) << c.index << "," << c.count;
    EXPECT_GE(list->totalCount, 0);
  }
}

TEST_F(ItemListHelperTest, AStartAtZeroMakesABatchThenOneAFrameWhileTheLastShows) {
  for (bool onlyWhileShown : {true, false}) {
    ItemListHelper* list = List();
    list->justCreateInsideViewOnStart = onlyWhileShown;
    list->StartCreate(100, Recorder(), [this] { ++ends_; });
    // No frame has run yet: the first five are made inside StartCreate itself.
    EXPECT_EQ(fills_.size(), 5u);
    // 95 rows remain after the batch when all 100 are wanted, so at one a frame 120 frames are
    // enough.
    Frames(120);
    // Six fill the view, the seventh touches its bottom edge and counts as inside, so an
    // eighth is made; that one does not show and making stops.
    const size_t want = onlyWhileShown ? 8 : 100;
    ASSERT_EQ(fills_.size(), want) << onlyWhileShown;
    for (size_t i = 0; i < fills_.size(); ++i) EXPECT_EQ(fills_[i].index, int(i));
    // Row 5 is the first made singly, so row 6 is the first whose predecessor also came alone.
    for (size_t i = 6; i < fills_.size(); ++i)
      EXPECT_EQ(fills_[i].frame, fills_[i - 1].frame + 1) << i;  // one a frame
    EXPECT_EQ(ends_, 1);
    fills_.clear();
    ends_ = 0;
    // Removes the first list and its view, so the second mode starts from fresh objects rather
    // than reusing rows.
    World::Get().Reset();
  }
}

TEST_F(ItemListHelperTest, AStartNearTheEndFillsFromTheLastItemsThenBackward) {
  ItemListHelper* list = List();
  // Only 18 and 19 lie from the start index on, too few to fill the view, so the list begins
  // further up, at 13.
  list->StartCreateByIndex(18, 20, Recorder(), [this] { ++ends_; });
  Frames(3);
  EXPECT_TRUE(fills_.empty());  // the first creation comes on the second frame, work on the fourth
  EXPECT_FALSE(scroll_->enabled());  // no dragging while it fills backward
  Frames(40);
  std::vector<int> order;
  for (const Fill& f : fills_) order.push_back(f.index);
  // Six rows, 14 to 19, fill the view and 13 lies just above it. After these seven, the rest come
  // in descending order.
  std::vector<int> want{13, 14, 15, 16, 17, 18, 19};
  for (int i = 12; i >= 0; --i) want.push_back(i);
  EXPECT_EQ(order, want);
  for (const Fill& f : fills_) {
    // Each of these goes in directly behind the template at child 0, ahead of the rows already
    // there, which is how a descending fill still leaves ascending children.
    if (f.index <= 13) {
      EXPECT_EQ(f.position, 1) << f.index;
    }
  }
  // Items 14…19 fill the view; the content reads 0…19 in order.
  for (int i = 1; i < content_->childCount(); ++i)
    EXPECT_EQ(content_->GetChild(i)->gameObject()->GetName(), "row" + std::to_string(i - 1));
  // Child i + 1 is row i because of the template. The small tolerance allows for float rounding in
  // the layout.
  for (int i = 14; i <= 19; ++i) {
    Rect r = LuaFramework::UtilRect::CalculateRelativeRect(view_, content_->GetChild(i + 1));
    EXPECT_GE(r.yMin(), view_->rect().yMin() - 0.01) << i;
    EXPECT_LE(r.yMax(), view_->rect().yMax() + 0.01) << i;
  }
  EXPECT_TRUE(scroll_->enabled());
  // The top-left pivot MakeView gave the content must be in place once filling is over, and
  // dragging must be possible again.
  EXPECT_EQ(content_->pivot(), Vector2(0, 1));
  EXPECT_EQ(ends_, 1);
}

TEST_F(ItemListHelperTest, RefreshHidesTheSurplusRefillsInBatchesAndReusesItems) {
  ItemListHelper* list = List();
  list->justCreateInsideViewOnStart = false;
  std::vector<std::string> cleared;
  list->StartCreate(8, Recorder(), nullptr,
                    [&](GameObject* item) { cleared.push_back(item->GetName()); });
  Frames(10);
  ASSERT_EQ(Shown(), 8);
  cleared.clear();
  fills_.clear();

  // Hiding happens at once and reports each surplus item to the clear callback; the refill of the
  // remaining three waits for the next frame.
  list->Refresh(3);
  EXPECT_EQ(cleared, (std::vector<std::string>{"row3", "row4", "row5", "row6", "row7"}));
  EXPECT_EQ(Shown(), 3);
  EXPECT_TRUE(fills_.empty());
  Frames(1);
  ASSERT_EQ(fills_.size(), 3u);  // the batch, in one frame
  EXPECT_EQ(fills_[2].frame, fills_[0].frame);

  fills_.clear();
  list->maxRefreshCountOnFrame = 4;
  // Only the count is passed, yet the fills are still recorded: the fill callback from the first
  // StartCreate stays in use.
  list->StartCreate(10);  // something shows, not scrolled: a refill that goes on forward
  Frames(12);
  ASSERT_EQ(fills_.size(), 10u);
  EXPECT_EQ(fills_[3].frame, fills_[0].frame);  // 4 a frame
  EXPECT_EQ(fills_[4].frame, fills_[0].frame + 1);
  EXPECT_EQ(content_->childCount(), 1 + 10);  // the 8 old items served, 2 made
  EXPECT_EQ(Shown(), 10);

  // Clear also drops the fill callback, so whatever it captured is no longer held through setItem.
  list->Clear();
  EXPECT_EQ(Shown(), 0);
  EXPECT_FALSE(list->setItem);
}

TEST_F(ItemListHelperTest, ABadCountOrAMissingTemplateIsNoCrash) {
  ItemListHelper* list = List();
  list->StartCreate(-5, Recorder());
  Frames(5);
  EXPECT_EQ(Shown(), 0);
  // The list refers to its template through a handle, so it can outlive it.
  Object::DestroyImmediate(list->item.Get());
  // Only this start passes an end callback, so ends_ says nothing about the empty start before it.
  list->StartCreateByIndex(0, 50, Recorder(), [this] { ++ends_; });
  Frames(5);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(ends_, 0);  // no template: the list waits, and makes nothing
}

TEST_F(ItemListHelperTest, AnInnerViewKeepsDragsAlongItsAxisAndHandsTheRestOut) {
  MakeView(600, 400, Stack::None);  // the outer view scrolls vertically
  GameObject* innerGo = RectTransform::CreateUIObject("inner", content_);
  RT(innerGo->transform())->SetSizeDelta({600, 200});
  GameObject* innerContent = RectTransform::CreateUIObject("innerContent", innerGo->transform());
  RT(innerContent->transform())->SetSizeDelta({2000, 200});
  auto* inner = static_cast<VHScrollRect*>(innerGo->AddComponent<VHScrollRect>());
  inner->SetContent(RT(innerContent->transform()));
  inner->vertical = false;
  // The test never sets parentScroll; after one frame the inner view must have found the scroll
  // view above it, which the drags below rely on.
  Frames(1);
  ASSERT_EQ(inner->parentScroll.Get(), scroll_);

  struct Case {
    Vector2 delta;
    bool inner;
  };
  // The larger part of the delta decides: (30, 10) is mostly sideways and stays inside, (10, 30)
  // goes to the outer view, and the tie (20, 20) goes out as well.
  for (Case c : std::vector<Case>{{{30, 10}, true}, {{10, 30}, false}, {{20, 20}, false}}) {
    PointerEventData e;
    e.button = PointerEventData::InputButton::Left;
    e.position = {400, 300};
    e.delta = c.delta;
    inner->OnInitializePotentialDrag(e);
    inner->OnBeginDrag(e);
    EXPECT_EQ(inner->dragging(), c.inner) << c.delta.x << "," << c.delta.y;
    EXPECT_EQ(scroll_->dragging(), !c.inner) << c.delta.x << "," << c.delta.y;
    e.position = {400 + c.delta.x, 300 + c.delta.y};
    inner->OnDrag(e);
    // The events are sent to the inner view alone, so it must pass the end on too, or the outer
    // view would go on dragging.
    inner->OnEndDrag(e);
    EXPECT_FALSE(inner->dragging());
    EXPECT_FALSE(scroll_->dragging());
  }
}

TEST_F(ItemListHelperTest, FailingScriptCallbacksAreLoggedAndTheListFinishes) {
  // The return value is not needed: the script finds the content by name and gets the list from
  // it.
  List();
  LogCapture log;
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    local list = ItemListHelper.Get(GameObject.Find("content"))
    list.justCreateInsideViewOnStart = false
    FILLED, ENDS = 0, 0
    list:StartCreate(8, function(item, index)
      if index == 3 then error("row 3 is broken") end
      FILLED = FILLED + 1
    end, function()
      ENDS = ENDS + 1
      error("the end call fails too")
    end)
  )LUA",
                     "=rank");
  // Row 3 belongs to the batch made inside StartCreate, yet its error must not come back through
  // Run; it goes to the log.
  ASSERT_FALSE(err) << *err;
  Frames(10);
  EXPECT_TRUE(log.Contains("row 3 is broken"));
  EXPECT_TRUE(log.Contains("the end call fails too"));
  EXPECT_TRUE(log.Contains("stack traceback"));
  EXPECT_EQ(Shown(), 8);
  // Row 3 raises its error before the counter, so 7 of 8 are counted although all 8 show. ENDS is
  // raised before its error, so 1 means that the failed end call was not repeated.
  err = lua.Run("assert(FILLED == 7 and ENDS == 1, FILLED .. ' ' .. ENDS)", "=check");
  EXPECT_FALSE(err) << *err;
}

// A restart takes the lists with their objects: their callbacks (and what those hold) go.
TEST_F(ItemListHelperTest, RestartTakesEveryListAndItsCallbacks) {
  // Four callbacks below capture a copy, so the use count tells whether any of them is still
  // alive.
  auto held = std::make_shared<int>(1);
  MakeView(300, 400, Stack::Vertical);
  Template("a", 300, 100);
  auto* scrollList = ScrollListHelper::Get(content_->gameObject());
  scrollList->Init([held](GameObject*, int32_t) {});
  scrollList->UpdateCount(100);
  GameObject* other = RectTransform::CreateUIObject("grid", view_);
  RectTransform::CreateUIObject("cell", other->transform());
  auto* grid = LoopScrollHelper::Get(other);
  grid->Init([held](GameObject*, int32_t) {});
  grid->UpdateCount(1000);
  GameObject* rows = RectTransform::CreateUIObject("rows", view_);
  RectTransform::CreateUIObject("row", rows->transform());
  auto* items = ItemListHelper::Get(rows);
  items->StartCreateByIndex(
      5, 100, [held](GameObject*, int32_t) {}, [held] {});
  Frames(2);
  ASSERT_GT(held.use_count(), 3);
  // These handles turn false when their component is destroyed, which raw pointers could not show.
  Handle<Component> a(scrollList), b(grid), c(items);

  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // A scene without objects gives the restart something to load that brings no list back.
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  Frames(3);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(c);
  // Only the test's own copy is left, so no callback survived its list.
  EXPECT_EQ(held.use_count(), 1);
  Frames(5);  // nothing of the lists runs any more
}

}  // namespace
