#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "shell/ui/list/ListTestSupport.h"
#include "shell/ui/list/ScrollListHelper.h"
#include "shell/util/UtilRect.h"

using namespace engine;

namespace {

class ScrollListHelperTest : public gstest::ListTest {
 protected:
  // A vertical list in a 300 × 400 view whose items are made from the given templates;
  // each fill names the item after its data index and notes the frame it came in.
  ScrollListHelper* List(std::vector<std::pair<std::string, float>> templates,
                         ScrollListHelper::KeyChooser key = nullptr, float rectOffset = 200,
                         Stack stack = Stack::Vertical) {
    MakeView(300, 400, stack, stack == Stack::Horizontal);
    for (auto& [name, length] : templates)
      stack == Stack::Horizontal ? Template(name, length, 50) : Template(name, 300, length);
    auto* list = ScrollListHelper::Get(content_->gameObject());
    list->Init(
        [this](GameObject* item, int32_t index) {
          item->SetName("item" + std::to_string(index));
          fills_.push_back({Time::frameCount(), index});
        },
        std::move(key), rectOffset);
    return list;
  }
  // The items' data indices in child order.
  std::vector<int> Items() const {
    std::vector<int> out;
    for (int i = 0; i < content_->childCount(); ++i) {
      GameObject* g = content_->GetChild(i)->gameObject();
      if (!g->IsDestroyPending()) out.push_back(std::stoi(g->GetName().substr(4)));
    }
    return out;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
  }
  // The most items filled in one frame.
  int MostFilledInAFrame() const {
    int most = 0;
    for (size_t i = 0; i < fills_.size();) {
      size_t j = i;
      while (j < fills_.size() && fills_[j].frame == fills_[i].frame) ++j;
      most = std::max(most, int(j - i));
      i = j;
    }
    return most;
  }
  struct Fill {
    uint64_t frame;
    int index;
  };
  std::vector<Fill> fills_;
};

TEST_F(ScrollListHelperTest, InitTakesTheTemplatesAndRaisesTheMarginToTheTallest) {
  ScrollListHelper* list = List({{"a", 100}, {"b", 320}});
  EXPECT_EQ(content_->childCount(), 0);
  ASSERT_TRUE(list->cache);
  EXPECT_EQ(list->cache->transform()->parent(), view_);
  EXPECT_FALSE(list->cache->activeSelf());
  EXPECT_EQ(list->itemPool.size(), 2u);
  EXPECT_FLOAT_EQ(list->rectOffset, 370);
  EXPECT_FALSE(list->isHorizontalList);
  EXPECT_EQ(content_->pivot().y, 1);
}

TEST_F(ScrollListHelperTest, WithoutALayoutGroupTheComponentRemovesItself) {
  LogCapture log;
  MakeView(300, 400, Stack::None);
  Template("a", 300, 100);
  ScrollListHelper::Get(content_->gameObject())->Init(nullptr);
  Frames(1);
  EXPECT_TRUE(log.Has(LogLevel::Error, "无效组件:ScrollListHelper"));
  EXPECT_EQ(content_->gameObject()->GetComponent<ScrollListHelper>(), nullptr);
}

TEST_F(ScrollListHelperTest, RefreshMakesUpToElevenItemsAndShowsTheLastAtTheBottom) {
  struct Case {
    int index, count;
    std::vector<int> items;
  };
  const std::vector<Case> cases{
      {-1, 40, Range(0, 10)},  // no index: from 0, 11 items
      {5, 3, {2}},             // the index clamped to the last entry
      {30, 35, Range(30, 34)},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    fills_.clear();
    ScrollListHelper* list = List({{"a", 500}});  // items taller than the view
    list->Refresh(c.index, c.count);
    EXPECT_EQ(Items(), c.items) << c.index << "," << c.count;
    Frames(2);  // laid out, then moved to show the end
    if (!c.items.empty()) {
      // The last item made sits on the mask's bottom edge, and growing on from there (the
      // next frames) moves nothing on screen.
      auto bottomOfLast = [&] {
        std::vector<int> items = Items();
        int at = int(std::find(items.begin(), items.end(), c.items.back()) - items.begin());
        return LuaFramework::UtilRect::CalculateRelativeRect(view_, content_->GetChild(at)).yMin();
      };
      EXPECT_NEAR(bottomOfLast(), view_->rect().yMin(), 0.01) << c.index << "," << c.count;
      Frames(3);
      EXPECT_NEAR(bottomOfLast(), view_->rect().yMin(), 0.01) << c.index << "," << c.count;
    }
    World::Get().Reset();
  }
}

TEST_F(ScrollListHelperTest, UpdateCountFillsTheViewOneItemAFrameThenStops) {
  ScrollListHelper* list = List({{"a", 100}});
  list->UpdateCount(1000);
  EXPECT_EQ(Items(), std::vector<int>{0});
  Frames(30);
  // 100 tall + 10 apart: growing stops once the far edge is 200 below the 400 view.
  EXPECT_EQ(Items(), Range(0, 5));
  EXPECT_EQ(MostFilledInAFrame(), 1);
  EXPECT_EQ(list->beginIndex, 0);
  EXPECT_EQ(list->endIndex, 5);
}

TEST_F(ScrollListHelperTest, AFlingKeepsAWindowOfConsecutiveItemsMadeOneAFrame) {
  ScrollListHelper* list = List({{"a", 100}});
  list->UpdateCount(1000);
  Frames(10);
  // 5,000 units a second down the list for two seconds, then back up as far.
  const float step = 5000.0f / 60;
  size_t most = 0;
  int deepest = 0;
  for (int f = 0; f < 240; ++f) {
    Scroll({0, f < 120 ? step : -step});
    Frames(1);
    std::vector<int> items = Items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items, Range(list->beginIndex, list->endIndex)) << "frame " << f;
    most = std::max(most, items.size());
    deepest = std::max(deepest, list->endIndex);
  }
  EXPECT_EQ(MostFilledInAFrame(), 1);
  EXPECT_LE(most, 16u);            // trimmed as it goes: never the whole list
  EXPECT_GT(deepest, 60);          // it did go down the list
  EXPECT_EQ(list->beginIndex, 0);  // and back up to its start
}

TEST_F(ScrollListHelperTest, TheKeyChooserMixesKindsAndAMissingKeyHoldsThatEnd) {
  bool holes = true;
  ScrollListHelper* list = List({{"mail", 100}, {"notice", 60}}, [&](int32_t i) -> std::string {
    if (holes && i == 3) return "nope";
    return i % 2 ? "notice" : "mail";
  });
  list->UpdateCount(50);
  Frames(10);
  EXPECT_EQ(Items(), Range(0, 2));  // item 3 has no template: the end waits
  holes = false;
  Frames(10);
  std::vector<int> items = Items();
  ASSERT_GT(items.size(), 3u);
  for (int i = 0; i < content_->childCount(); ++i) {
    auto* rt = static_cast<RectTransform*>(content_->GetChild(i));
    EXPECT_FLOAT_EQ(rt->rect().height, items[i] % 2 ? 60 : 100) << items[i];
  }
}

TEST_F(ScrollListHelperTest, MoveToScrollsUntilTheItemShowsWhole) {
  ScrollListHelper* list = List({{"a", 100}});
  list->UpdateCount(200);
  Frames(10);
  list->MoveTo(40);
  for (int f = 0; f < 600 && list->moveIndex != -1; ++f) Frames(1);
  ASSERT_EQ(list->moveIndex, -1);
  ASSERT_TRUE(list->IsCreated(40));
  EXPECT_TRUE(list->ItemInsideView(40));
  std::vector<int> items = Items();
  auto* item = content_->GetChild(int(std::find(items.begin(), items.end(), 40) - items.begin()));
  Rect r = LuaFramework::UtilRect::CalculateRelativeRect(view_, item);
  EXPECT_GE(r.yMin(), view_->rect().yMin() - 0.01);
  EXPECT_LE(r.yMax(), view_->rect().yMax() + 0.01);
  EXPECT_FALSE(list->moveHerlper);
}

TEST_F(ScrollListHelperTest, CountsClearingAndAListThatFits) {
  ScrollListHelper* list = List({{"a", 100}});
  list->UpdateCount(2);  // fits in the view
  Frames(10);
  EXPECT_EQ(Items(), Range(0, 1));
  EXPECT_EQ(content_->pivot().y, 1);  // never switched, never trimmed

  list->UpdateCount(0);  // only the count: the items stay, nothing more happens
  Frames(5);
  EXPECT_EQ(Items(), Range(0, 1));

  list->UpdateCount(-7);  // a negative count is no entries
  EXPECT_EQ(list->listCount, 0);
  list->Refresh(INT_MAX, INT_MAX, false);  // a huge one: 11 items at the clamped index
  EXPECT_EQ(Items(), Range(INT_MAX - 1, INT_MAX - 1));
  list->Refresh(INT_MAX - 20, -1, false);
  EXPECT_EQ(Items(), Range(INT_MAX - 20, INT_MAX - 10));
  Frames(5);

  list->Clear();
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(list->IsCreated(0));  // the empty range 0…0
  EXPECT_FALSE(list->ItemInsideView(0));
  EXPECT_EQ(list->listCount, INT_MAX);  // the count stays: the next frames grow on past 0,
  Frames(3);                            // which counts as made
  EXPECT_EQ(Items(), Range(1, 3));
}

TEST_F(ScrollListHelperTest, ACountLoweredMidScrollAndATemplateDestroyedUnderTheList) {
  ScrollListHelper* list = List({{"a", 100}});
  list->UpdateCount(100);
  Frames(8);
  Scroll({0, 300});
  Frames(1);
  list->UpdateCount(7);  // fewer entries than items may soon be needed
  for (int f = 0; f < 30; ++f) {
    Scroll({0, 40});
    Frames(1);
  }
  EXPECT_LE(list->endIndex, 6);
  for (int i : Items()) EXPECT_LT(i, 7);

  list->UpdateCount(0);
  list->Refresh(0, 100, false);
  Object::DestroyImmediate(list->itemPool.at("a").Get());
  Frames(1);
  list->Clear();
  list->UpdateCount(0);
  list->UpdateCount(100);  // nothing to make items from: no item, no crash
  Frames(10);
  EXPECT_TRUE(Items().empty());
}

TEST_F(ScrollListHelperTest, AHorizontalListGrowsRightward) {
  ScrollListHelper* list = List({{"a", 100}}, nullptr, 200, Stack::Horizontal);
  EXPECT_TRUE(list->isHorizontalList);
  list->UpdateCount(100);
  Frames(30);
  // 300 wide, margin 200: items until the right edge is past 500.
  EXPECT_EQ(Items(), Range(0, 4));
  for (int f = 0; f < 60; ++f) {
    Scroll({-5000.0f / 60, 0});
    Frames(1);
    EXPECT_EQ(Items(), Range(list->beginIndex, list->endIndex));
  }
  EXPECT_GT(list->beginIndex, 10);
  EXPECT_EQ(MostFilledInAFrame(), 1);
}

TEST_F(ScrollListHelperTest, ScriptsFillAndChooseAndTheirErrorsLeaveTheListWorking) {
  MakeView(300, 400, Stack::Vertical);
  Template("mail", 300, 100);
  Template("notice", 300, 60);
  LogCapture log;
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    local list = ScrollListHelper.Get(GameObject.Find("content"))
    FILLED = {}
    list:Init(function(item, index)
      if index == 2 then error("cannot fill 2") end
      FILLED[#FILLED + 1] = index
      item.name = "item" .. index
    end, function(index)
      if index == 4 then error("no key for 4") end
      return index % 2 == 0 and "mail" or "notice"
    end)
    assert(list.rectOffset == 200)
    list:UpdateCount(6)
    LIST = list
  )LUA",
                     "=mail");
  ASSERT_FALSE(err) << *err;
  Frames(20);
  EXPECT_TRUE(log.Contains("cannot fill 2"));
  EXPECT_TRUE(log.Contains("no key for 4"));
  EXPECT_TRUE(log.Contains("stack traceback"));
  // Item 2 was made but not filled; 4 had no key, so the end waited there.
  err = lua.Run(R"LUA(
    assert(#FILLED == 3 and FILLED[3] == 3, #FILLED)
    assert(LIST:IsCreated(3) and not LIST:IsCreated(4))
  )LUA",
                "=check");
  EXPECT_FALSE(err) << *err;
}

}  // namespace
