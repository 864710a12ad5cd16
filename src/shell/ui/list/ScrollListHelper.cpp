/*
 * Keeps a window of items, beginIndex to endIndex (0-based), alive around the viewport, for items
 * whose lengths may differ. Init hides the content's children as templates; UpdateCount and
 * Refresh make the first items, and Update then adds and trims at the window's ends or moves
 * toward moveIndex. The content's live children must match the window in order, because items are
 * found by index minus beginIndex. The content's pivot is switched between its two ends, with its
 * position corrected, so that items on show stay put when others come or go.
 */
#include "shell/ui/list/ScrollListHelper.h"

#include <algorithm>
#include <cstdint>

#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/HorizontalLayoutGroup.h"
#include "engine/ui/layout/VerticalLayoutGroup.h"
#include "engine/ui/widgets/ScrollRect.h"
#include "shell/ui/list/ListSupport.h"
#include "shell/util/UtilRect.h"

using engine::GameObject;
using engine::RectTransform;
using LuaFramework::UtilRect;

namespace {
// Stopping the routine in Refresh relies on the name it was started under.
constexpr char kRefreshRoutine[] = "RefreshToEnd";
}  // namespace

ScrollListHelper* ScrollListHelper::Get(GameObject* go) {
  if (!go) return nullptr;
  if (auto* c = go->GetComponent<ScrollListHelper>()) return c;
  return go->AddComponent<ScrollListHelper>();
}

RectTransform* ScrollListHelper::Content() const {
  return dynamic_cast<RectTransform*>(transform());
}

RectTransform* ScrollListHelper::Mask() const {
  RectTransform* c = Content();
  return c ? dynamic_cast<RectTransform*>(c->parent()) : nullptr;
}

float ScrollListHelper::MaskLength() const {
  RectTransform* m = Mask();
  if (!m) return 0;
  return isHorizontalList ? m->rect().width : m->rect().height;
}

float ScrollListHelper::ContentLength() const {
  RectTransform* c = Content();
  return isHorizontalList ? c->rect().width : c->rect().height;
}

// Distance of the content's start edge from the mask's start edge, along the axis. For a vertical
// list it grows as the content moves up: content 800 long scrolled by 100 gives 100. For a
// horizontal list the same scroll gives -100.
float ScrollListHelper::StartEdge() const {
  RectTransform* m = Mask();
  RectTransform* c = Content();
  if (!m) return isHorizontalList ? c->rect().xMin() : c->rect().yMax();
  engine::Rect r = UtilRect::CalculateRelativeRect(m, c);
  return isHorizontalList ? r.xMin() - m->rect().xMin() : r.yMax() - m->rect().yMax();
}

// The content's far edge, also measured from the mask's start edge. Vertical content 800 long,
// scrolled by 100, gives -700; in a mask 500 high the far edges meet at -500. A horizontal list
// gives +700 and +500.
float ScrollListHelper::FarEdge() const {
  RectTransform* m = Mask();
  RectTransform* c = Content();
  if (!m) return isHorizontalList ? c->rect().xMax() : c->rect().yMin();
  engine::Rect r = UtilRect::CalculateRelativeRect(m, c);
  return isHorizontalList ? r.xMax() - m->rect().xMin() : r.yMin() - m->rect().yMax();
}

// The exact comparison works because SetPivot writes exactly 0 or 1. True means the content is
// anchored at its start, so it grows and shrinks at the far end.
bool ScrollListHelper::IsFoward() const {
  engine::Vector2 p = Content()->pivot();
  return isHorizontalList ? p.x == 0 : p.y == 1;
}

float ScrollListHelper::Pos() const {
  engine::Vector2 ap = Content()->anchoredPosition();
  return isHorizontalList ? ap.x : ap.y;
}

void ScrollListHelper::SetPos(float p) {
  RectTransform* c = Content();
  engine::Vector2 ap = c->anchoredPosition();
  (isHorizontalList ? ap.x : ap.y) = p;
  c->SetAnchoredPosition(ap);
}

// Anchors the content at its start (forward) or far end. With shift, the position is corrected by
// the content's length: vertical content 800 long going from start to far end moves its anchor by
// -800. Callers that set the position themselves afterwards pass shift as false.
void ScrollListHelper::SetPivot(bool forward, bool shift) {
  RectTransform* c = Content();
  engine::Vector2 pivot = c->pivot();
  if (isHorizontalList)
    pivot.x = forward ? 0.0f : 1.0f;
  else
    pivot.y = forward ? 1.0f : 0.0f;
  if (pivot == c->pivot()) return;
  const float length = ContentLength();
  c->SetPivot(pivot);
  if (!shift) return;
  // The anchored edge moves from one end to the other: the content stays where it is.
  ShiftAnchor(isHorizontalList ? (forward ? -length : length) : (forward ? length : -length));
}

// Prepares the list from the content's current children, which all become templates, so it must
// run before any items are made. Without a RectTransform or a horizontal or vertical layout group
// the component destroys itself.
void ScrollListHelper::Init(SetItem _setItem, KeyChooser _getItemKey, float _rectOffset) {
  setItem = std::move(_setItem);
  getItemKey = std::move(_getItemKey);
  rectOffset = _rectOffset;
  beginIndex = endIndex = listCount = 0;
  moveIndex = -1;
  RectTransform* content = Content();
  if (!content) {
    engine::Log::Error("无效组件:ScrollListHelper");
    engine::Object::Destroy(this);
    return;
  }

  // The templates wait, hidden, under a holder beside the content.
  engine::Transform* holderParent =
      Mask() ? static_cast<engine::Transform*>(Mask()) : content->parent();
  RectTransform* holder = LuaFramework::list::MakeHolder("cache", holderParent);
  holder->gameObject()->SetActive(false);
  cache = holder->gameObject();
  itemPool.clear();
  // A separate list is needed because reparenting changes the children being walked. The order in
  // which templates reach the holder matters: without a key chooser, CreateItem uses the holder's
  // first child.
  std::vector<GameObject*> templates = LuaFramework::list::LiveChildren(content);
  for (auto it = templates.rbegin(); it != templates.rend(); ++it) {
    GameObject* t = *it;
    t->transform()->SetParent(holder, false);
    // Templates are looked up by name, so a second one of the same name could not be told apart;
    // setup stops there, before layout is assigned, and Update does nothing while layout is unset.
    if (!itemPool.emplace(t->GetName(), t).second) {
      engine::Log::Error("ScrollListHelper: two templates are named '" + t->GetName() + "'");
      return;
    }
  }

  auto* group = gameObject()->GetComponent<engine::HorizontalOrVerticalLayoutGroup>();
  if (!group) {
    engine::Log::Error("无效组件:ScrollListHelper");
    engine::Object::Destroy(this);
    return;
  }
  layout = group;
  isHorizontalList = dynamic_cast<engine::HorizontalLayoutGroup*>(group) != nullptr;
  for (auto& [key, t] : itemPool)
    if (GameObject* g = t.Get()) rectOffset = std::max(rectOffset, ItemLength(g) + 50);
  SetPivot(true, true);
}

float ScrollListHelper::ItemLength(GameObject* item) const {
  auto* rt = dynamic_cast<RectTransform*>(item->transform());
  if (!rt) return 0;
  return isHorizontalList ? rt->rect().width : rt->rect().height;
}

// Makes and fills the item for dataIndex as a child of the content. Null means that no usable item
// came out: the chooser threw, the key is empty or unknown, the template is gone, or the fill
// callback removed the copy. Placing it among its siblings and widening the window are left to the
// caller.
GameObject* ScrollListHelper::CreateItem(int32_t dataIndex) {
  std::string key;
  if (getItemKey) {
    KeyChooser chooser = getItemKey;  // the callback may replace itself
    if (!LuaFramework::list::Guard("ScrollListHelper.getItemKey",
                                   [&] { key = chooser(dataIndex); }))
      return nullptr;
  } else if (GameObject* holder = cache.Get(); holder && holder->transform()->childCount() > 0) {
    key = holder->transform()->GetChild(0)->gameObject()->GetName();
  }
  if (key.empty()) return nullptr;
  auto it = itemPool.find(key);
  if (it == itemPool.end()) return nullptr;
  GameObject* t = it->second.Get();
  if (!t || t->IsDestroyPending()) return nullptr;
  GameObject* copy = engine::Instantiate(t, transform());
  if (!copy) return nullptr;
  engine::Handle<GameObject> h(copy);
  if (setItem) {
    // A copy, since the callback may call Init and replace setItem while it runs. If it throws,
    // the error is logged and the item still counts as made.
    SetItem fill = setItem;
    LuaFramework::list::Guard("ScrollListHelper.setItem", [&] { fill(copy, dataIndex); });
  }
  // The callback may have destroyed it, or the list under it.
  if (!h || copy->IsDestroyPending() || copy->transform()->parent() != transform()) return nullptr;
  return copy;
}

void ScrollListHelper::UpdateCount(int32_t count) {
  count = std::max(count, 0);
  bool wasEmpty = listCount == 0;
  listCount = count;
  // Clear leaves the window at 0..0, and CheckCrerate goes on from endIndex + 1, so item 0 has to
  // be made here. A change from one non-zero count to another only moves the limit that
  // CheckCrerate tests.
  if (wasEmpty && count >= 1) {
    Clear();
    CreateItem(0);
  }
}

void ScrollListHelper::Refresh(int32_t index, int32_t count, bool movend) {
  // A count of -1 keeps the present number of entries; other negative values empty the list.
  if (count != -1) listCount = std::max(count, 0);
  Clear();
  if (listCount <= 0) return;
  // An index of -1, the scripts' default, becomes 0.
  index = std::clamp(index, 0, listCount - 1);
  beginIndex = index;
  // With 100 entries, index 95 and maxRefreshCreateCount 10, last is 105 and endIndex stops at 99,
  // which gives five items. The 64-bit sum cannot overflow.
  int64_t last = int64_t(index) + std::max(maxRefreshCreateCount, 0);
  endIndex = last < listCount ? int32_t(last) : listCount - 1;
  engine::Handle<engine::Component> self(this);
  for (int32_t i = beginIndex; i <= endIndex; ++i) {
    CreateItem(i);
    // A fill callback may destroy this component, after which no member may be touched.
    if (!self) return;
  }
  if (movend && isActiveAndEnabled()) {
    StopRoutine(kRefreshRoutine);
    // A routine stopped halfway does not reach its own reset, and Update would stay blocked.
    refreshing = false;
    StartRoutine(RefreshToEnd(), kRefreshRoutine);
  }
}

engine::Routine ScrollListHelper::RefreshToEnd() {
  // Holds Update off, so the window does not change while the end is being lined up.
  refreshing = true;
  // The items were made this frame; the content's length is read only after the wait, once layout
  // has had its turn.
  co_await engine::EndOfFrame();
  if (ContentLength() > MaskLength()) {
    SetPivot(false, false);
    // The far edge on the mask's far edge: the last items made show.
    const float target = isHorizontalList ? MaskLength() : -MaskLength();
    // Vertical, with a mask 500 high and the far edge at -900: the target is -500, so the content
    // moves up by 400.
    SetPos(Pos() + (target - FarEdge()));
    co_await engine::EndOfFrame();
  }
  refreshing = false;
}

void ScrollListHelper::Clear() {
  RectTransform* content = Content();
  if (!content) return;
  std::vector<GameObject*> items = LuaFramework::list::LiveChildren(content);
  // Destroyed items may remain children for a while; LiveChildren leaves them out, so new items
  // can be made straight away.
  for (auto it = items.rbegin(); it != items.rend(); ++it) engine::Object::Destroy(*it);
  SetPivot(true, false);
  // The old length would otherwise still be read by ContentLength until the next layout.
  content->SetSizeWithCurrentAnchors(
      isHorizontalList ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, 0);
  SetPos(0);
  beginIndex = endIndex = 0;
}

bool ScrollListHelper::ItemInsideView(int32_t index) {
  if (!IsCreated(index)) return false;
  RectTransform* m = Mask();
  if (!m) return true;
  std::vector<GameObject*> items = LuaFramework::list::LiveChildren(Content());
  // Child position and data index differ by beginIndex, as the window holds no gaps.
  size_t at = size_t(index - beginIndex);
  if (at >= items.size()) return false;
  return UtilRect::UIIntersect(m, items[at]->transform(), m);
}

void ScrollListHelper::Update() {
  if (refreshing || listCount == 0 || !layout || !Content()) return;
  // A fast scroll needs an item made nearly every frame: trimming waits for no frame of its
  // own, or the window would grow without end.
  const bool made = CheckListCreate();
  const bool trimmed = CheckListRemove();
  if (!made && !trimmed) CheckMove();
}

// The far end goes first, and the start is tried only if nothing was made there, so a call adds at
// most one item.
bool ScrollListHelper::CheckListCreate() { return CheckCrerate(true) || CheckCrerate(false); }

bool ScrollListHelper::CheckCrerate(bool atEnd) {
  const float M = MaskLength(), R = rectOffset, C = ContentLength();
  const int32_t candidate = atEnd ? endIndex + 1 : beginIndex - 1;
  if (candidate < 0 || candidate >= listCount) return false;
  bool needed;
  if (atEnd) {
    const float E = FarEdge();
    // With M = 500 and R = 200, a vertical list makes another item while its far edge is above
    // -700, that is, less than 200 beyond the view.
    needed = isHorizontalList ? E < M + R : E > -M - R;
  } else {
    const float S = StartEdge();
    needed = isHorizontalList ? S > -R : S < R;
  }
  if (!needed) return false;
  // Grow at the unanchored end, so the items already shown stay put.
  if (C > M && IsFoward() != atEnd) SetPivot(atEnd, true);
  GameObject* item = CreateItem(candidate);
  // The indices move only once the item exists, so the window still matches the children after a
  // failure, and the same candidate is tried again on a later Update.
  if (!item) return false;
  if (atEnd) {
    item->transform()->SetAsLastSibling();
    ++endIndex;
  } else {
    item->transform()->SetAsFirstSibling();
    --beginIndex;
  }
  return true;
}

bool ScrollListHelper::CheckListRemove() {
  const float M = MaskLength(), C = ContentLength();
  // At least one item stays, and content no longer than the view is left alone.
  if (C <= M || endIndex <= beginIndex) return false;
  // The end opposite the anchoring first: removing there moves nothing else.
  return IsFoward() ? TrimEnd() || TrimStart() : TrimStart() || TrimEnd();
}

bool ScrollListHelper::TrimEnd() {
  GameObject* last = LuaFramework::list::LastLiveChild(Content());
  if (!last) return false;
  const float M = MaskLength(), R = rectOffset;
  const float E = FarEdge(), Sz = ItemLength(last) + (layout ? layout->spacing() : 0);
  // The second test keeps making and trimming from alternating. Vertical, M = 500, R = 200: at E =
  // -950 an item taking 110 may go, as -840 is still beyond the -700 at which CheckCrerate would
  // make it again.
  bool far =
      isHorizontalList ? (E >= M + 2 * R && E - Sz > M + R) : (E <= -M - 2 * R && E + Sz < -M - R);
  if (!far) return false;
  // Anchored at its far edge, the content would close up toward it: shift it back by the
  // item's room so the items left stay where they are.
  if (!IsFoward()) ShiftAnchor(isHorizontalList ? -Sz : Sz);
  engine::Object::Destroy(last);
  --endIndex;
  return true;
}

bool ScrollListHelper::TrimStart() {
  GameObject* first = LuaFramework::list::FirstLiveChild(Content());
  if (!first) return false;
  const float R = rectOffset;
  const float S = StartEdge(), Sz = ItemLength(first) + (layout ? layout->spacing() : 0);
  bool far = isHorizontalList ? (S <= -2 * R && S + Sz < -R) : (S >= 2 * R && S - Sz > R);
  if (!far) return false;
  // Anchored at its start, the content would pull the remaining items toward the start by Sz;
  // moving it the opposite way cancels that. With far-end anchoring no correction is needed.
  if (IsFoward()) ShiftAnchor(isHorizontalList ? Sz : -Sz);
  engine::Object::Destroy(first);
  ++beginIndex;
  return true;
}

// For jumps that keep the picture still: the scroll view is told of the same delta, provided this
// content is the one it scrolls. Real movement goes through MoveContent, which does not report it.
void ScrollListHelper::ShiftAnchor(float delta) {
  SetPos(Pos() + delta);
  RectTransform* c = Content();
  if (auto* scroll = UtilRect::GetRootComponent<engine::ScrollRect>(c);
      scroll && scroll->content() == c)
    scroll->ContentAnchorShifted(isHorizontalList ? engine::Vector2{delta, 0}
                                                  : engine::Vector2{0, delta});
}

void ScrollListHelper::MoveContent(float delta) { SetPos(Pos() + delta); }

// Advances a pending MoveTo by at most one step; -1 means none is pending. Update calls it only on
// frames that neither made nor trimmed an item.
void ScrollListHelper::CheckMove() {
  if (moveIndex == -1) return;
  const float step = MOVE_SPEED * engine::Time::deltaTime();
  // Vertical: earlier items are above, so the content goes down to reach them.
  const float towardStart = isHorizontalList ? step : -step;
  // The item does not exist yet, so only the direction is known; as the content moves, Update
  // makes further items until the window reaches the index.
  if (moveIndex < beginIndex) return MoveContent(towardStart);
  if (moveIndex > endIndex) return MoveContent(-towardStart);

  RectTransform* mask = Mask();
  std::vector<GameObject*> items = LuaFramework::list::LiveChildren(Content());
  size_t at = size_t(moveIndex - beginIndex);
  if (!mask || at >= items.size()) {
    moveIndex = -1;  // nothing to bring into view
    return;
  }
  GameObject* marker = moveHerlper.Get();
  if (!marker) {
    auto* item = static_cast<RectTransform*>(items[at]->transform());
    RectTransform* m = LuaFramework::list::MakeHolder("moveHerlper", mask);
    m->SetAnchorMin(item->anchorMin());
    m->SetAnchorMax(item->anchorMax());
    m->SetPivot(item->pivot());
    m->SetSizeDelta({item->rect().width, item->rect().height});
    m->SetPosition(item->position());
    moveHerlper = m->gameObject();
    return;
  }
  auto* mrt = static_cast<RectTransform*>(marker->transform());
  const float M = MaskLength();
  engine::Rect r = UtilRect::CalculateRelativeRect(mask, mrt);
  float low, high;  // the marker's edges along the axis, from the mask's start edge
  if (isHorizontalList) {
    low = r.xMin() - mask->rect().xMin();
    high = r.xMax() - mask->rect().xMin();
  } else {
    low = r.yMin() - mask->rect().yMax();
    high = r.yMax() - mask->rect().yMax();
  }
  // The view spans 0..M horizontally and -M..0 vertically, as y points up from the mask's top
  // edge.
  const float lo = isHorizontalList ? 0 : -M, hi = isHorizontalList ? M : 0;
  float shift = 0;
  if (low >= lo && high <= hi) {
    engine::Object::Destroy(marker);
    moveHerlper = nullptr;
    moveIndex = -1;
    return;
  }
  // Never past the place where the item shows whole.
  if (low < lo)
    shift = std::min(step, lo - low);
  else if (high > hi)
    shift = -std::min(step, high - hi);
  MoveContent(shift);
  engine::Vector3 p = mrt->localPosition;
  (isHorizontalList ? p.x : p.y) += shift;
  mrt->SetLocalPosition(p);
}

// Drops the callbacks, and with them whatever they captured.
void ScrollListHelper::OnDestroy() {
  setItem = nullptr;
  getItemKey = nullptr;
}

// For Refresh, the default of -1 means "from the first entry" as index and "keep the number" as
// count, which matches how the method treats these values.
GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  using Key = ScrollListHelper::GetItemPrefabKey;
  ClassBuilder<Key>("GetItemPrefabKey")
      .Outer<ScrollListHelper>()
      .Doc("The key chooser's shape: a function (index) returning the template's name")
      .Constructor<ScrollListHelper::KeyChooser>({"fn"})
      .Doc("Wraps a function (index) -> key")
      .Method("Invoke", &Key::Invoke, {"index"})
      .Doc("The key the function gives for index; empty without a function")
      .ReachesScripts();
  ClassBuilder<ScrollListHelper>("ScrollListHelper")
      .Doc(
          "A scroll view's content as a list of script-filled items made from templates as it "
          "scrolls; one item made or removed per frame")
      .Method("Get", &ScrollListHelper::Get, {"go"})
      .ReachesScripts()
      .Doc("The ScrollListHelper on go, added when absent")
      .Method("Init", &ScrollListHelper::Init,
              {"_setItem", {"_getItemKey", nullptr}, {"_rectOffset", 200.0f}})
      .Doc(
          "Takes the content's children as templates by name and sets the list up; _setItem "
          "(item, index) fills each item, _getItemKey (index) names its template")
      .ReachesScripts()
      .Method("UpdateCount", &ScrollListHelper::UpdateCount, {"count"})
      .Doc("Sets the number of entries; an empty list that gets some makes item 0 at once")
      .ReachesScripts()
      .Method("Refresh", &ScrollListHelper::Refresh,
              {{"index", -1}, {"count", -1}, {"movend", true}})
      .Doc(
          "Rebuilds up to 11 items from index (count replaces the number of entries); movend "
          "then shows the last of them")
      .ReachesScripts()
      .Method("Clear", &ScrollListHelper::Clear)
      .Doc("Destroys every item and puts the content back at its start")
      .ReachesScripts()
      .Method("MoveTo", &ScrollListHelper::MoveTo, {"index"})
      .Doc("Scrolls, over the next frames, until the item of index lies inside the view")
      .Method("IsCreated", &ScrollListHelper::IsCreated, {"index"})
      .Doc("Whether index lies in the range of items made")
      .Method("ItemInsideView", &ScrollListHelper::ItemInsideView, {"index"})
      .Doc("Whether the item of index exists and overlaps the view (touching counts)")
      .Field("rectOffset", &ScrollListHelper::rectOffset)
      .Doc("The margin beyond the view within which items are made, in canvas units")
      .Field("maxRefreshCreateCount", &ScrollListHelper::maxRefreshCreateCount)
      .NotScripted()
      .Doc("How many items beyond the first one Refresh makes at once")
      .Field("MOVE_SPEED", &ScrollListHelper::MOVE_SPEED)
      .NotScripted()
      .Doc("The speed of MoveTo, canvas units per second");
}
