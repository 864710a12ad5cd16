/*
 * Shows a long grid through a small set of recycled cells. UpdateCount hides the cells in use,
 * sizes the content and raises listCount, at once or a line per frame; scrolling and count changes
 * only set dirty_, and LateUpdate then calls UpdateScroll. That turns the content's position into
 * an index range, hides the cells that left it and places and fills those that entered. A cell is
 * held either in usedMap_ under its 1-based index or in cacheList_ as a spare. Init has to come
 * first, since it finds the template and the grid's measures.
 */
#include "shell/ui/list/LoopScrollHelper.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/widgets/ScrollRect.h"
#include "shell/ui/list/ListSupport.h"
#include "shell/util/UtilRect.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

namespace {
// StartRoutine and StopRoutine are paired by this name, so both have to use the same constant.
constexpr char kLoadRoutine[] = "AsyncUpdateCellCount";
}  // namespace

// The layout code dereferences m_Padding without a null check, so it exists from construction on;
// whoever replaces it must supply a non-null one.
LoopScrollHelper::LoopScrollHelper() : m_Padding(std::make_shared<engine::RectOffset>()) {}
LoopScrollHelper::~LoopScrollHelper() = default;

LoopScrollHelper* LoopScrollHelper::Get(GameObject* go) {
  if (!go) return nullptr;
  if (auto* c = go->GetComponent<LoopScrollHelper>()) return c;
  return go->AddComponent<LoopScrollHelper>();
}

RectTransform* LoopScrollHelper::Content() const {
  return dynamic_cast<RectTransform*>(transform());
}

RectTransform* LoopScrollHelper::Mask() const {
  return dynamic_cast<RectTransform*>(transform()->parent());
}

engine::ScrollRect* LoopScrollHelper::Scroll() {
  // Looked up on first use and again whenever the handle has gone empty.
  if (!scroll_) scroll_ = LuaFramework::UtilRect::GetRootComponent<engine::ScrollRect>(transform());
  return scroll_.Get();
}

void LoopScrollHelper::Init(SetItem setItem) {
  setItem_ = std::move(setItem);
  if (!initCellPool_) InitCellPool();
  InitContent();
}

void LoopScrollHelper::InitCellPool() {
  RectTransform* mask = Mask();
  // The holder sits beside the content rather than in it, and is inactive, so the template under
  // it stays hidden and takes no room in the grid.
  RectTransform* holder =
      LuaFramework::list::MakeHolder("cache", mask ? mask : transform()->parent());
  holder->gameObject()->SetActive(false);
  cache_ = holder->gameObject();
  if (GameObject* first = LuaFramework::list::FirstLiveChild(transform())) {
    first->transform()->SetParent(holder, false);
    itemPrefab_ = first;
  } else {
    engine::Log::Error("itemPrafab is null");
  }
  initCellPool_ = true;
}

// Derives the direction and grid measures from the viewport as it is now; they are not worked out
// again until the next Init, so a resized viewport or changed cell size needs another call.
void LoopScrollHelper::InitContent() {
  engine::ScrollRect* scroll = Scroll();
  if (!scroll) {
    engine::Log::Error("ScrollRect is not exist !");
    return;
  }
  RectTransform* mask = Mask();
  RectTransform* content = Content();
  if (!mask || !content) return;
  const engine::RectOffset& pad = *m_Padding;
  ItemSize = m_CellSize + m_Space;
  const engine::Rect view = mask->rect();
  // A cell pitch of zero would divide by zero below: such a grid holds one cell per line.
  auto lines = [](float room, float pitch) {
    // With cells of 100, a gap of 10 and a view 500 across, LineCellNum gets room = 400 and pitch
    // = 110: trunc(3.63) + 1 = 4 cells, which take 430. The first cell needs no gap, which is why
    // its size is taken off the room beforehand.
    return pitch > 0 ? int32_t(std::trunc(room / pitch)) + 1 : 1;
  };
  // Horizontal wins when the scroll view allows both directions, and vertical scrolling is then
  // switched off.
  if (scroll->horizontal) {
    isHorizontalList = true;
    scroll->vertical = false;
    // The pivot goes to the leading edge because UpdateScroll reads the anchored position as the
    // distance scrolled from there.
    content->SetPivot({0, 0.5f});
    LineCellNum = lines(view.height - pad.top - pad.bottom - m_CellSize.y, ItemSize.y);
    LineNum = lines(view.width - pad.left - pad.right, ItemSize.x);
  } else {
    isHorizontalList = false;
    content->SetPivot({0.5f, 1});
    LineCellNum = lines(view.width - pad.left - pad.right - m_CellSize.x, ItemSize.x);
    LineNum = lines(view.height - pad.top - pad.bottom, ItemSize.y);
  }
  // A view smaller than a cell can give 0 or less here, and LineCellNum is a divisor in
  // ResetContentSize and GetCellPos.
  LineCellNum = std::max(LineCellNum, 1);
  LineNum = std::max(LineNum, 1);
}

void LoopScrollHelper::ResetContentSize(int32_t count) {
  RectTransform* content = Content();
  if (!content) return;
  const engine::RectOffset& pad = *m_Padding;
  // Ten entries at 4 per line give 9 / 4 = 2 further lines; the first line is covered by the cell
  // size alone, so with a pitch of 110 the length is 100 + 220 plus padding.
  const int64_t lines = (int64_t(count) - 1) / LineCellNum;  // 0 for a count of 0 or 1
  if (isHorizontalList) {
    float length = m_CellSize.x + pad.left + pad.right + ItemSize.x * float(lines);
    content->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, length);
  } else {
    float length = m_CellSize.y + pad.top + pad.bottom + ItemSize.y * float(lines);
    content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, length);
  }
}

Vector2 LoopScrollHelper::GetCellPos(int32_t index) const {
  const engine::RectOffset& pad = *m_Padding;
  const int32_t i = index - 1, line = i / LineCellNum, column = i % LineCellNum;
  if (isHorizontalList)
    return {ItemSize.x * float(line) + pad.left, -(ItemSize.y * float(column)) - pad.top};
  return {ItemSize.x * float(column) + pad.left, -(ItemSize.y * float(line)) - pad.top};
}

GameObject* LoopScrollHelper::CellAt(int32_t index) const {
  auto it = usedMap_.find(index);
  return it == usedMap_.end() ? nullptr : it->second.Get();
}

void LoopScrollHelper::UpdateCount(int32_t count, SetItem setItem, int32_t startIndex) {
  if (setItem) setItem_ = std::move(setItem);
  count = std::max(count, 0);
  // An unchanged count keeps the cells and the scroll position, and only runs the fill callback
  // again.
  if (count == listCount) {
    Refresh();
    return;
  }
  StopLoadCo();
  // Cells in use become spares before the size check below, so they count toward what the new list
  // can reuse.
  PushAll();
  ResetContentSize(count);
  // Zero stands for "no cells shown", as indices start at 1; UpdateScroll then hides nothing and
  // brings in the whole visible range.
  beginIndex = endIndex = 0;
  // With a spare for every entry no copies need to be made, so the full count applies at once;
  // otherwise the load is spread over frames.
  if (int64_t(cacheList_.size()) < count) {
    StartLoadCo(std::max(startIndex, 1) - 1, count);
  } else {
    listCount = count;
    dirty_ = true;
  }
}

void LoopScrollHelper::Refresh() {
  if (!setItem_) return;
  // Filled in index order; a callback that changes the list ends the pass.
  std::vector<std::pair<int32_t, GameObject*>> cells;
  // The callbacks may change usedMap_, so the pass runs over a copy taken beforehand.
  for (auto& [index, h] : usedMap_)
    if (GameObject* g = h.Get()) cells.emplace_back(index, g);
  std::sort(cells.begin(), cells.end());
  for (auto& [index, cell] : cells) {
    // An earlier callback in this pass may have taken this index out of use.
    if (!CellAt(index)) continue;
    Fill(cell, index);
  }
}

// The start is normalized position 0 for a horizontal list but 1 for a vertical one, where 0 is
// the bottom.
void LoopScrollHelper::ResetPosition() {
  engine::ScrollRect* scroll = Scroll();
  if (!scroll) return;
  if (scroll->horizontal)
    scroll->SetHorizontalNormalizedPosition(0);
  else if (scroll->vertical)
    scroll->SetVerticalNormalizedPosition(1);
}

void LoopScrollHelper::Clear() {
  StopLoadCo();
  usedMap_.clear();
  cacheList_.clear();
  setItem_ = nullptr;
  itemPrefab_ = nullptr;
  listCount = 0;
  beginIndex = endIndex = 0;
}

void LoopScrollHelper::StopLoadCo() {
  StopRoutine(kLoadRoutine);
  loading_ = false;
}

// Sets up the stepwise load. With offset 0, 4 cells per line, LineNum 5 and 100 entries, loadNext_
// starts at 4 and loadLimit_ is 24, so listCount goes 4, 8, 12, 16, 20 and then straight to 100.
// The sums run in 64 bits because offset and count may be near the top of the int range.
void LoopScrollHelper::StartLoadCo(int32_t offset, int32_t count) {
  loading_ = true;
  loadNext_ = int32_t(std::min<int64_t>(int64_t(offset) + LineCellNum, INT32_MAX));
  loadLimit_ =
      int32_t(std::min<int64_t>(int64_t(offset) + int64_t(LineCellNum) * (LineNum + 1), count));
  loadCount_ = count;
  // While the component is inactive the routine is not started; loading_ stays set and OnEnable
  // starts it.
  if (isActiveAndEnabled()) StartRoutine(AsyncUpdateCellCount(), kLoadRoutine);
}

engine::Routine LoopScrollHelper::AsyncUpdateCellCount() {
  while (loadNext_ < loadLimit_) {
    listCount = loadNext_;
    // UpdateScroll caps its range at listCount, so each raised value lets another line of cells in
    // at the next LateUpdate.
    dirty_ = true;
    co_await engine::EndOfFrame();
    loadNext_ += LineCellNum;
  }
  listCount = loadCount_;
  dirty_ = true;
  loading_ = false;
}

void LoopScrollHelper::PushAll() {
  std::vector<int32_t> indices;
  indices.reserve(usedMap_.size());
  // PushCell erases from usedMap_, so the keys are collected first; sorting them puts the spares
  // in index order, and PopCell hands them out again from the front.
  for (auto& [index, h] : usedMap_) indices.push_back(index);
  std::sort(indices.begin(), indices.end());
  for (int32_t i : indices) PushCell(i);
}

void LoopScrollHelper::OnEnable() {
  // The listener captures this, so OnDisable has to remove it; the id kept here is what it removes
  // by, and 0 means none.
  if (engine::ScrollRect* scroll = Scroll())
    listenerId_ = scroll->onValueChanged().AddListener([this](Vector2) { OnScrollValueChanged(); });
  // loadNext_ keeps its value while the list is disabled, so an unfinished load goes on from the
  // line it had reached.
  if (loading_) StartRoutine(AsyncUpdateCellCount(), kLoadRoutine);
}

void LoopScrollHelper::OnDisable() {
  if (engine::ScrollRect* scroll = scroll_.Get(); scroll && listenerId_)
    scroll->onValueChanged().RemoveListener(listenerId_);
  listenerId_ = 0;
}

void LoopScrollHelper::OnDestroy() { Clear(); }

void LoopScrollHelper::OnScrollValueChanged() {
  RectTransform* content = Content();
  if (!content) return;
  Vector2 d = content->anchoredPosition() - lastPosition_;
  // The distance is measured from the position last laid out, not from the last event, so slow
  // scrolling adds up until it passes magnitude_.
  if (std::sqrt(d.x * d.x + d.y * d.y) <= magnitude_) return;
  dirty_ = true;
  // The scroll view moved the content after this frame's update: bring the cells in now
  // rather than a frame late.
  if (lateUpdatedFrame_ == engine::Time::frameCount()) LateUpdate();
}

void LoopScrollHelper::LateUpdate() {
  lateUpdatedFrame_ = engine::Time::frameCount();
  if (!dirty_) return;
  // Cleared before the work, so that a callback that calls UpdateCount during UpdateScroll can set
  // it again for the next frame.
  dirty_ = false;
  UpdateScroll();
  if (RectTransform* content = Content()) lastPosition_ = content->anchoredPosition();
}

// Gives the 0-based line at distance p from the content's start: p = 350 with an inset of 10 and a
// pitch of 110 gives trunc(3.09) = 3. Positions before the first line give 0, and the upper clamp
// leaves room for the caller's + 1.
int32_t LoopScrollHelper::CheckLineNo(float p) const {
  const engine::RectOffset& pad = *m_Padding;
  const float pitch = isHorizontalList ? ItemSize.x : ItemSize.y;
  const float inset = isHorizontalList ? pad.left : pad.top;
  if (pitch <= 0) return 0;
  const double line = std::trunc((double(p) - inset) / pitch);
  return int32_t(std::clamp(line, 0.0, double(INT32_MAX / 2)));
}

void LoopScrollHelper::UpdateScroll() {
  RectTransform* content = Content();
  RectTransform* mask = Mask();
  if (!content || !mask) return;
  const Vector2 ap = content->anchoredPosition();
  float from, to;
  if (isHorizontalList) {
    from = -ap.x;
    // The extra 10 units bring the next line in slightly before it reaches the view's edge.
    to = mask->rect().width - ap.x + 10;
  } else {
    from = ap.y;
    to = ap.y + mask->rect().height + 10;
  }
  const int64_t L = LineCellNum;
  const int32_t newBegin = int32_t(std::min<int64_t>(L * CheckLineNo(from) + 1, INT32_MAX));
  const int32_t newEnd = int32_t(std::min<int64_t>(listCount, L * (CheckLineNo(to) + 1)));
  // Only indices beginIndex..endIndex hold cells: the loops stay within what exists.
  if (beginIndex != 0)
    for (int32_t i = beginIndex; i <= std::min(newBegin - 1, endIndex); ++i) PushCell(i);
  if (endIndex != 0)
    for (int32_t i = endIndex; i >= std::max(newEnd + 1, beginIndex); --i) PushCell(i);
  if (newBegin < beginIndex)
    for (int32_t i = newBegin; i <= std::min(newEnd, beginIndex - 1); ++i) PopCell(i);
  if (newEnd > endIndex)
    for (int32_t i = std::max(newBegin, endIndex + 1); i <= newEnd; ++i) PopCell(i);
  beginIndex = newBegin;
  endIndex = newEnd;
}

void LoopScrollHelper::PopCell(int32_t index) {
  if (CellAt(index)) return;
  GameObject* cell = nullptr;
  while (!cacheList_.empty() && !cell) {
    // A spare may have been destroyed while it waited; its handle then gives null and the next one
    // is tried.
    cell = cacheList_.front().Get();
    cacheList_.pop_front();
  }
  if (!cell) {
    GameObject* prefab = itemPrefab_.Get();
    if (!prefab) return;  // no template and no spare: nothing to show it with
    cell = engine::Instantiate(prefab, transform());
    if (!cell) return;
    if (auto* rt = dynamic_cast<RectTransform*>(cell->transform())) {
      // GetCellPos counts from the content's top-left corner, so pivot and anchors go there.
      // Spares were set up this way when they were first made.
      rt->SetPivot({0, 1});
      rt->SetAnchorMin({0, 1});
      rt->SetAnchorMax({0, 1});
    }
  }
  // Registered, activated and placed before the fill, so the callback gets a cell in its final
  // place that CellAt already finds.
  usedMap_[index] = cell;
  cell->SetActive(true);
  if (auto* rt = dynamic_cast<RectTransform*>(cell->transform()))
    rt->SetAnchoredPosition(GetCellPos(index));
  Fill(cell, index);
}

void LoopScrollHelper::Fill(GameObject* cell, int32_t index) {
  if (!setItem_) return;
  // The callback may replace or clear setItem_ while it runs; the copy keeps the running function
  // alive.
  SetItem fill = setItem_;
  LuaFramework::list::Guard("LoopScrollHelper.setItem", [&] { fill(cell, index); });
}

void LoopScrollHelper::PushCell(int32_t index) {
  auto it = usedMap_.find(index);
  if (it == usedMap_.end()) return;
  engine::Handle<GameObject> h = it->second;
  usedMap_.erase(it);
  // A cell that was destroyed from outside is dropped from the map without becoming a spare.
  if (GameObject* cell = h.Get()) {
    cacheList_.push_back(h);
    cell->SetActive(false);
  }
}

// The default arguments here repeat those declared in the header for Init and UpdateCount; change
// both together.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<LoopScrollHelper>("LoopScrollHelper")
      .Doc(
          "A long grid of equal cells in a scroll view; only the visible lines' cells live, "
          "recycled as they scroll (1-based indices)")
      .Method("Get", &LoopScrollHelper::Get, {"go"})
      .ReachesScripts()
      .Doc("The LoopScrollHelper on go, added when absent")
      .Method("Init", &LoopScrollHelper::Init, {{"_setItem", nullptr}})
      .Doc(
          "Stores _setItem (cell, index), takes the content's first child as the template the "
          "first time, and works the grid out from the viewport")
      .Method("UpdateCount", &LoopScrollHelper::UpdateCount,
              {"count", {"_setItem", nullptr}, {"startIndex", 1}})
      .Doc("Lays the list out for count entries; the same count only refreshes the cells")
      .ReachesScripts()
      .Method("Refresh", &LoopScrollHelper::Refresh)
      .Doc("Calls the fill callback again for every cell in use")
      .ReachesScripts()
      .Method("ResetPosition", &LoopScrollHelper::ResetPosition)
      .Doc("Scrolls to the start of the list")
      .ReachesScripts()
      .Method("Clear", &LoopScrollHelper::Clear)
      .Doc("Forgets every cell, spare, the callback and the template; the objects stay")
      .Field("m_Padding", &LoopScrollHelper::m_Padding)
      .Doc("Space between the content's border and the cells: left, right, top, bottom")
      .Field("m_CellSize", &LoopScrollHelper::m_CellSize)
      .Doc("A cell's width and height")
      .Field("m_Space", &LoopScrollHelper::m_Space)
      .Doc("The gap between neighbouring cells, across and down")
      .Field("m_CacheCount", &LoopScrollHelper::m_CacheCount)
      .Doc("Kept for the scripts; the list does not use it");
}
