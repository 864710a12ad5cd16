/*
 * Checks LoopScrollHelper, a grid that keeps cells only for the lines near the view and reuses
 * them as the content moves. The fixture builds a grid whose fill callback names each cell after
 * its index, and a shared check compares those names with the grid's own index range and
 * positions. Tests set a count, step frames because lines arrive one a frame, then scroll or
 * change the count and run the check again. The last two set the grid up from a script and load
 * the list components from a JSON layout.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/object/Layout.h"
#include "engine/runtime/Log.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "shell/ui/list/ItemListHelper.h"
#include "shell/ui/list/ListTestSupport.h"
#include "shell/ui/list/LoopScrollHelper.h"
#include "shell/ui/list/ScrollListHelper.h"

using namespace engine;

namespace {

// filled_ counts calls of the fill callback, not cells, so refilling a cell already in place
// raises it too.
class LoopScrollHelperTest : public gstest::ListTest {
 protected:
  // A grid in a 700 × 400 view: cells 200 × 100, 20 apart, padding 10 all round.
  LoopScrollHelper* Grid(bool horizontal = false) {
    // No layout group is added, since the grid places its cells itself by GetCellPos.
    MakeView(700, 400, Stack::None, horizontal);
    Template("cell", 200, 100);
    auto* grid = LoopScrollHelper::Get(content_->gameObject());
    *grid->m_Padding = RectOffset(10, 10, 10, 10);
    // The sizes and padding go in before Init because the tests read LineCellNum and LineNum right
    // after it, with no frame in between.
    grid->m_CellSize = {200, 100};
    grid->m_Space = {20, 20};
    grid->Init([this](GameObject* cell, int32_t index) {
      cell->SetName("cell" + std::to_string(index));
      ++filled_;
    });
    return grid;
  }
  // Every cell in use sits where its index says and carries that index.
  void ExpectCellsInPlace(LoopScrollHelper* grid) {
    // Three checks together rule out gaps and duplicates: a live cell must be the one CellAt gives
    // for its index, the index must lie in the range, and the number of live cells must equal the
    // range's length, for example 12 for 1 to 12.
    int live = 0;
    for (int i = 0; i < content_->childCount(); ++i) {
      GameObject* g = content_->GetChild(i)->gameObject();
      // Inactive children are spares that still carry the name of an old index, so they must not
      // be compared.
      if (!g->activeSelf()) continue;
      ++live;
      // Drops the four letters of "cell". The template has no number and would make stoi throw,
      // but it is no longer under the content.
      int index = std::stoi(g->GetName().substr(4));
      EXPECT_EQ(grid->CellAt(index), g);
      EXPECT_EQ(RT(g->transform())->anchoredPosition(), grid->GetCellPos(index)) << index;
      EXPECT_TRUE(index >= grid->beginIndex && index <= grid->endIndex) << index;
    }
    EXPECT_EQ(live, grid->endIndex - grid->beginIndex + 1);
  }
  int filled_ = 0;
};

TEST_F(LoopScrollHelperTest, TheGridFollowsTheViewAndIndicesCountFromOne) {
  LoopScrollHelper* grid = Grid();
  // (700 − 20 − 200) / 220 → 2, + 1
  EXPECT_EQ(grid->LineCellNum, 3);
  EXPECT_EQ(grid->LineNum, 4);  // (400 − 20) / 120 → 3, + 1
  // Positions start at the padding of 10 and step by cell plus gap, 220 across and 120 down: index
  // 3 is at 10 + 2 × 220 = 450, and index 4 starts a new line at -(10 + 120) = -130.
  EXPECT_EQ(grid->GetCellPos(1), Vector2(10, -10));
  EXPECT_EQ(grid->GetCellPos(3), Vector2(450, -10));
  EXPECT_EQ(grid->GetCellPos(4), Vector2(10, -130));  // the second line
  EXPECT_FALSE(content_->transform()->Find("cell"));  // the template went under "cache"

  // The comma makes the reset run before the new grid is built. The first grid goes with the old
  // world, so its pointer must not be used from here on.
  LoopScrollHelper* across = (World::Get().Reset(), Grid(true));
  EXPECT_TRUE(across->isHorizontalList);
  EXPECT_FALSE(scroll_->vertical);
  EXPECT_EQ(across->LineCellNum, 3);  // down the view: (400 − 20 − 100) / 120 → 2, + 1
  // Lines run downward here, three cells to a column. Index 5 is the fifth cell, so one full
  // column precedes it and one cell lies above it: x = 10 + 220, y = -(10 + 120).
  EXPECT_EQ(across->GetCellPos(5), Vector2(230, -130));  // second column, second row
}

TEST_F(LoopScrollHelperTest, AHundredThousandEntriesComeInALineAFrameAndRecycleWhileScrolling) {
  LoopScrollHelper* grid = Grid();
  grid->UpdateCount(100000);
  // 1 + 10 + 120 × 33,333 tall
  EXPECT_FLOAT_EQ(content_->rect().height, 100 + 20 + 120.0f * 33333);
  std::vector<int> shown;
  for (int f = 0; f < 8; ++f) {
    Frames(1);
    shown.push_back(grid->endIndex);
  }
  // One line of three a frame, up to the four lines the view and its margin reach.
  EXPECT_EQ(shown, (std::vector<int>{3, 6, 9, 12, 12, 12, 12, 12}));
  ExpectCellsInPlace(grid);
  // The number of children once the view is full, the baseline for the reuse check after
  // scrolling.
  const int made = content_->childCount();

  // 300 steps of 83.3 units make 25,000, or about 208 lines of 120. At three cells a line the
  // first index ends up a little over 620, hence the bound of 600 below.
  for (int f = 0; f < 300; ++f) {
    Scroll({0, 5000.0f / 60});
    Frames(1);
  }
  ExpectCellsInPlace(grid);
  EXPECT_GT(grid->beginIndex, 600);
  // One extra line of three is allowed for; without reuse, over 200 lines would have added some
  // 600 cells.
  EXPECT_LE(content_->childCount(), made + 3);  // the spares serve: no cell per line passed

  // Less than a unit: nothing changes.
  const int before = filled_;
  Scroll({0, 0.5f});
  Frames(2);
  EXPECT_EQ(filled_, before);

  // The jump back is far longer than the view, so none of the cells in use can stay where they
  // were. The range may still be growing after two frames, which the check allows because it
  // compares with the current range.
  grid->ResetPosition();
  Frames(2);
  EXPECT_EQ(grid->beginIndex, 1);
  ExpectCellsInPlace(grid);
}

TEST_F(LoopScrollHelperTest, CountsRefreshHideAndClear) {
  LoopScrollHelper* grid = Grid();
  // Ten entries make three full lines and one single cell, so the range must end at 10 and not at
  // the 12 that four lines could hold.
  grid->UpdateCount(10);
  Frames(6);
  ExpectCellsInPlace(grid);
  EXPECT_EQ(grid->endIndex, 10);

  const int before = filled_;
  grid->UpdateCount(10);  // the same count: only a refresh
  // Compared without running a frame: the refresh fills all ten cells inside UpdateCount.
  EXPECT_EQ(filled_, before + 10);

  grid->UpdateCount(0);
  Frames(1);
  // An empty grid keeps the height of one line plus the padding.
  EXPECT_FLOAT_EQ(content_->rect().height, 100 + 20);
  // The ten cells are not destroyed but kept as inactive children for later use.
  EXPECT_EQ(grid->spareCount(), 10u);
  for (int i = 0; i < content_->childCount(); ++i)
    EXPECT_FALSE(content_->GetChild(i)->gameObject()->activeSelf());

  grid->UpdateCount(-4);  // no entries, as 0 is
  EXPECT_EQ(grid->listCount, 0);

  grid->Clear();
  // Clear has removed both sources of cells, so the count is accepted but no line can be made, and
  // CellAt answers null.
  grid->UpdateCount(30);  // no template and no spares: nothing to show, no crash
  Frames(6);
  EXPECT_EQ(grid->CellAt(1), nullptr);
}

TEST_F(LoopScrollHelperTest, AFailingScriptFillIsLoggedAndTheGridGoesOn) {
  // Grid() is not used because the script does the set-up itself, with the same sizes and padding.
  // It hands the fill function to UpdateCount instead of Init.
  MakeView(700, 400, Stack::None);
  Template("cell", 200, 100);
  LogCapture log;
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    local grid = LoopScrollHelper.Get(GameObject.Find("content"))
    grid.m_CellSize = Vector2(200, 100)
    grid.m_Space = Vector2(20, 20)
    local pad = grid.m_Padding
    pad.left, pad.right, pad.top, pad.bottom = 10, 10, 10, 10
    grid.m_Padding = pad
    grid:Init()
    FILLED = 0
    grid:UpdateCount(30, function(cell, index)
      if index == 2 then error("bad cell 2") end
      FILLED = FILLED + 1
    end)
  )LUA",
                     "=bag");
  ASSERT_FALSE(err) << *err;
  // Four lines at one a frame need four frames; the others show that nothing further is filled.
  Frames(8);
  EXPECT_TRUE(log.Contains("bad cell 2"));
  EXPECT_TRUE(log.Contains("stack traceback"));
  // Twelve of the 30 entries are in reach of the view, and cell 2 fails before the counter, which
  // leaves 11.
  err = lua.Run("assert(FILLED == 11, FILLED)", "=check");
  EXPECT_FALSE(err) << *err;
}

TEST_F(LoopScrollHelperTest, TheListsComeFromLayoutsWithTheirSettings) {
  canvas_ = MakeCanvas("Canvas");
  // The four padding sides have different values, so a mixed-up side would show. "Inner" names its
  // parent scroll view by a path to an object that comes later in the text, so the reference has
  // to resolve whatever the order.
  const char* json = R"({"name": "Lists", "components": [{"type": "RectTransform"}],
    "children": [
      {"name": "Grid", "components": [{"type": "RectTransform"},
        {"type": "LoopScrollHelper", "m_CellSize": [120, 80], "m_Space": [4, 6],
         "m_Padding": {"left": 1, "right": 2, "top": 3, "bottom": 4}, "m_CacheCount": 3}]},
      {"name": "Rows", "components": [{"type": "RectTransform"},
        {"type": "ItemListHelper", "maxCreateCountOnStart": 9, "maxRefreshCountOnFrame": 7,
         "justCreateInsideViewOnStart": false}],
       "children": [{"name": "row", "components": [{"type": "RectTransform"}]}]},
      {"name": "Mail", "components": [{"type": "RectTransform"},
        {"type": "ScrollListHelper", "rectOffset": 150}]},
      {"name": "Inner", "components": [{"type": "RectTransform"},
        {"type": "VHScrollRect", "parentScroll": "Lists/Outer", "horizontal": true,
         "vertical": false}]},
      {"name": "Outer", "components": [{"type": "RectTransform"}, {"type": "ScrollRect"}]}]})";
  auto built = Layout::Load(json, "lists.json", canvas_->transform());
  ASSERT_TRUE(built.ok()) << built.error();
  // The first built object is the root, "Lists", so the paths below are relative to it.
  Transform* t = built.value()[0]->transform();
  auto* grid = t->Find("Grid")->gameObject()->GetComponent<LoopScrollHelper>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->m_CellSize, Vector2(120, 80));
  EXPECT_EQ(grid->m_Space, Vector2(4, 6));
  EXPECT_EQ(*grid->m_Padding, RectOffset(1, 2, 3, 4));
  EXPECT_EQ(grid->m_CacheCount, 3);
  auto* rows = t->Find("Rows")->gameObject()->GetComponent<ItemListHelper>();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->maxCreateCountOnStart, 9);
  EXPECT_EQ(rows->maxRefreshCountOnFrame, 7);
  EXPECT_FALSE(rows->justCreateInsideViewOnStart);
  EXPECT_EQ(rows->item.Get(), t->Find("Rows/row")->gameObject());  // taken at creation
  EXPECT_FALSE(rows->item->activeSelf());
  EXPECT_FLOAT_EQ(t->Find("Mail")->gameObject()->GetComponent<ScrollListHelper>()->rectOffset, 150);
  auto* inner = t->Find("Inner")->gameObject()->GetComponent<VHScrollRect>();
  ASSERT_NE(inner, nullptr);
  // The path must resolve to the ScrollRect component on that object, and no frame has run to look
  // for a parent instead.
  EXPECT_EQ(inner->parentScroll.Get(), t->Find("Outer")->gameObject()->GetComponent<ScrollRect>());
}

}  // namespace
