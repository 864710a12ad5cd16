/*
 * Builds a list from copies of a hidden template, driven by indices that Update advances one step
 * per frame. Child 0 is the template, the items in use follow it, and the hidden spares in
 * cacheList come last; the sibling arithmetic relies on that order. A start resets the children
 * and sets createIndex and reverseCreateIndex, the next entries to make at the end and at the
 * front. Update then serves a pending refresh first, next the forward and backward steps, and at
 * last Finish. Script callbacks may restart the list or destroy the component, so state is settled
 * before or rechecked after them.
 */
#include "shell/ui/list/ItemListHelper.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/layout/HorizontalLayoutGroup.h"
#include "engine/ui/layout/VerticalLayoutGroup.h"
#include "shell/ui/list/ListSupport.h"
#include "shell/util/UtilRect.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

ItemListHelper* ItemListHelper::Get(GameObject* go) {
  if (!go) return nullptr;
  if (auto* c = go->GetComponent<ItemListHelper>()) return c;
  return go->AddComponent<ItemListHelper>();
}

RectTransform* ItemListHelper::Content() const { return dynamic_cast<RectTransform*>(transform()); }

// Only the direct parent counts as the view, and only if it carries a mask. Null means there is no
// visible area to test against, so creation is not held back by visibility.
RectTransform* ItemListHelper::ViewMask() const {
  auto* parent = dynamic_cast<RectTransform*>(transform()->parent());
  if (!parent) return nullptr;
  GameObject* g = parent->gameObject();
  if (g->GetComponent<engine::Mask>() || g->GetComponent<engine::RectMask2D>()) return parent;
  return nullptr;
}

engine::ScrollRect* ItemListHelper::Scroll() const {
  auto* s = LuaFramework::UtilRect::GetRootComponent<engine::ScrollRect>(transform());
  // A scroll view that scrolls some other content is ignored, so enabling or disabling never
  // touches an enclosing list's view.
  return s && s->content() == Content() ? s : nullptr;
}

bool ItemListHelper::ScrollRectEnabled() {
  engine::ScrollRect* s = Scroll();
  return s && s->enabled();
}

void ItemListHelper::SetScrollRectEnabled(bool on) {
  if (engine::ScrollRect* s = Scroll()) s->SetEnabled(on);
}

// A move under 0.1 units counts as none, and so does a missing or disabled scroll view.
// StartCreate uses this to choose between a restart and a refill.
bool ItemListHelper::IsMoved() {
  if (!ScrollRectEnabled()) return false;
  Vector2 d = Content()->anchoredPosition() - initContentPos;
  return std::sqrt(d.x * d.x + d.y * d.y) >= 0.1f;
}

void ItemListHelper::SetPivot(Vector2 pivot) {
  RectTransform* c = Content();
  if (!c || c->pivot() == pivot) return;
  const Vector2 old = c->pivot();
  const engine::Rect r = c->rect();
  Vector2 ap = c->anchoredPosition();
  // Moving the pivot alone would shift the content, so the position is corrected by the same
  // distance: height 400 and pivot y from 1 to 0 changes the anchored y by -400.
  ap.x += r.width * (pivot.x - old.x);
  ap.y += r.height * (pivot.y - old.y);
  c->SetPivot(pivot);
  c->SetAnchoredPosition(ap);
}

int ItemListHelper::ShownCount() const {
  return transform()->childCount() - 1 - int(cacheList.size());
}

// Reuses the oldest spare that is still alive, dropping dead handles on the way, and clones the
// template when none is left. Returns null once the template is gone, which callers take as the
// end of their work.
GameObject* ItemListHelper::GetCacheObj() {
  while (!cacheList.empty()) {
    engine::Handle<GameObject> h = cacheList.front();
    cacheList.erase(cacheList.begin());
    if (GameObject* g = h.Get(); g && !g->IsDestroyPending()) return g;
  }
  GameObject* t = item.Get();
  if (!t || t->IsDestroyPending()) return nullptr;
  return engine::Instantiate(t, transform());
}

// Must be called after GetCacheObj, when the object has already left the cache. With a template, 3
// items and 2 spares, taking one spare leaves 6 - 1 - 1 = 4, the place right after the third item.
int ItemListHelper::GetNextSiblingIndex() const {
  return transform()->childCount() - 1 - int(cacheList.size());
}

void ItemListHelper::Hide(GameObject* go) {
  if (clearItem) {
    // Calls a copy, because the callback may replace or clear clearItem while it is running. Fill
    // does the same with setItem.
    ClearItem clear = clearItem;
    LuaFramework::list::Guard("ItemListHelper.clearItem", [&] { clear(go); });
  }
  go->SetActive(false);
}

void ItemListHelper::Fill(GameObject* go, int32_t index) {
  if (!setItem) return;
  SetItem fill = setItem;
  LuaFramework::list::Guard("ItemListHelper.setItem", [&] { fill(go, index); });
}

void ItemListHelper::ClearOnStart() {
  cacheList.clear();
  std::vector<GameObject*> children = LuaFramework::list::LiveChildren(transform());
  for (size_t i = 1; i < children.size(); ++i) {
    // The handle is taken before the callback runs, so an item destroyed by it is not kept as a
    // spare. The loop starts at 1 to pass over the template.
    engine::Handle<GameObject> h(children[i]);
    Hide(children[i]);
    if (h) cacheList.push_back(h);
  }
  // The pivot goes first because SetPivot changes the anchored position, which is then reset to
  // its starting value.
  SetPivot(initPivot);
  if (RectTransform* c = Content()) c->SetAnchoredPosition(initContentPos);
}

void ItemListHelper::Awake() {
  if (RectTransform* c = Content()) {
    // Pivot and position must be recorded before ClearOnStart below, which restores them.
    initPivot = c->pivot();
    initContentPos = c->anchoredPosition();
    if (GameObject* first = LuaFramework::list::FirstLiveChild(c)) {
      item = first;
      first->SetActive(false);
    } else {
      engine::Log::Error("ItemListHelper没有拷贝对象！");
    }
  }
  ClearOnStart();
  // Picks up a start that was requested before this object woke: from index 0 the items are made
  // at once, from a higher index after the countdown in Update.
  if (!ready && readyCount == -1 && setItem) {
    if (startIndex <= 0) {
      CreateOnStart();
      ready = true;
    } else {
      readyCount = ReadyFrameCount;
    }
  }
}

// Covers a start requested while the component was disabled. A countdown begun in Awake has
// readyCount above -1 and is left to run.
void ItemListHelper::OnEnable() {
  if (!ready && readyCount == -1 && setItem) {
    CreateOnStart();
    ready = true;
  }
}

void ItemListHelper::OnDestroy() {
  setItem = nullptr;
  clearItem = nullptr;
  endcall = nullptr;
}

void ItemListHelper::StartCreate(int32_t count, SetItem _setItem, EndCall _endcall,
                                 ClearItem _clearItem) {
  if (ShownCount() <= 0 || IsMoved()) {
    StartCreateByIndex(0, count, std::move(_setItem), std::move(_endcall), std::move(_clearItem));
    return;
  }
  // A null setItem or clearItem keeps the earlier callback, whereas endcall is replaced even by
  // null, so an old one cannot fire for the new run.
  if (_setItem) setItem = std::move(_setItem);
  if (_clearItem) clearItem = std::move(_clearItem);
  endcall = std::move(_endcall);
  Refresh(count);
}

void ItemListHelper::StartCreateByIndex(int32_t index, int32_t count, SetItem _setItem,
                                        EndCall _endcall, ClearItem _clearItem) {
  count = std::max(count, 0);
  index = std::max(index, 0);
  // An index past the end starts at the last entry: index 9 of 5 becomes 4.
  if (count > 0 && index >= count) index = count - 1;
  startIndex = index;
  totalCount = count;
  if (_setItem) setItem = std::move(_setItem);
  if (_clearItem) clearItem = std::move(_clearItem);
  endcall = std::move(_endcall);
  refreshOrder = -1;
  // When the component is inactive or has no template yet, only the request is stored, with
  // readyCount at -1 so that Awake or OnEnable can carry it out.
  const bool canCreate = isActiveAndEnabled() && item;
  if (index == 0) {
    readyCount = -1;
    if (canCreate) {
      ClearOnStart();
      CreateOnStart();
      ready = true;
    } else {
      ready = false;
    }
  } else {
    ready = false;
    if (canCreate) {
      ClearOnStart();
      readyCount = ReadyFrameCount;
    } else {
      readyCount = -1;
    }
  }
}

// Sets the two work indices for a new run. A start at 0 also makes a first batch here, while a
// start at 12 makes nothing yet and leaves createIndex at 12 and reverseCreateIndex at 11 for
// Update.
void ItemListHelper::CreateOnStart() {
  if (CheckCreateFromLast()) return;
  if (startIndex != 0) {
    createIndex = startIndex;
    reverseCreateIndex = startIndex - 1;
  } else {
    const int32_t k = std::min(totalCount, maxCreateCountOnStart);
    engine::Handle<engine::Component> self(this);
    int32_t made = 0;
    for (int32_t i = 0; i < k; ++i) {
      GameObject* g = GetCacheObj();
      if (!g) break;
      g->SetActive(true);
      g->transform()->SetSiblingIndex(GetNextSiblingIndex());
      Fill(g, i);
      // The callback may have destroyed this component; its members must not be touched after
      // that.
      if (!self) return;
      ++made;
    }
    createIndex = made;
    reverseCreateIndex = -1;
  }
  // With only backward work left, scrolling is turned off until Finish turns it on again.
  if ((createIndex < 0 || createIndex >= totalCount) && reverseCreateIndex >= 0 &&
      ScrollRectEnabled()) {
    SetScrollRectEnabled(false);
    needSetScrollRectEnabled = true;
    isReverseCreateOnThisFrame = true;
  } else {
    isReverseCreateOnThisFrame = false;
  }
}

// Handles a start so near the end that the remaining entries would not fill the view, and aligns
// the content to its end instead. It needs a masked parent, a start above 0, a template and a
// layout group; otherwise the normal start applies.
bool ItemListHelper::CheckCreateFromLast() {
  RectTransform* mask = ViewMask();
  if (!mask || startIndex <= 0) return false;
  auto* t = item.Get() ? dynamic_cast<RectTransform*>(item->transform()) : nullptr;
  if (!t) return false;
  RectTransform* c = Content();
  if (auto* v = gameObject()->GetComponent<engine::VerticalLayoutGroup>()) {
    const float H = mask->rect().height, h = t->rect().height + v->spacing();
    // Whole items that fit: a view of 550 with items of 90 and spacing 10 gives a = 5. Of 20
    // entries, a start at 16 reaches the end (16 + 5 >= 20), a start at 12 does not. The 64-bit
    // sum cannot overflow.
    const int32_t a = h > 0 ? int32_t(std::trunc(H / h)) : 0;
    if (a > 0 && int64_t(startIndex) + a >= totalCount) {
      Vector2 ap = c->anchoredPosition();
      // With the numbers above and a vertical padding of 20, y = 100 * 5 + 20 - 550 = -30. The
      // horizontal case below has the opposite sign.
      ap.y = h * float(a) + float(v->padding()->vertical()) - H;
      c->SetAnchoredPosition(ap);
      CreateFromLast(a);
      return true;
    }
  } else if (auto* hz = gameObject()->GetComponent<engine::HorizontalLayoutGroup>()) {
    const float W = mask->rect().width, w = t->rect().width + hz->spacing();
    const int32_t a = w > 0 ? int32_t(std::trunc(W / w)) : 0;
    if (a > 0 && int64_t(startIndex) + a >= totalCount) {
      Vector2 ap = c->anchoredPosition();
      ap.x = W - w * float(a) - float(hz->padding()->horizontal());
      c->SetAnchoredPosition(ap);
      CreateFromLast(a);
      return true;
    }
  }
  return false;
}

// Splits the work around the last a entries: 20 entries with a = 5 go forward from 15 and backward
// from 14. With 3 entries and a = 5 everything is made forward from 0.
void ItemListHelper::CreateFromLast(int32_t a) {
  if (totalCount - a < 0) {
    createIndex = 0;
    reverseCreateIndex = -1;
  } else {
    createIndex = totalCount - a;
    reverseCreateIndex = totalCount - a - 1;
    if (a != totalCount && ScrollRectEnabled()) {
      SetScrollRectEnabled(false);
      needSetScrollRectEnabled = true;
    }
  }
  isReverseCreateOnThisFrame = true;
}

bool ItemListHelper::ObjInsideView(GameObject* go) {
  RectTransform* mask = ViewMask();
  if (!mask) return true;
  return LuaFramework::UtilRect::UIIntersect(mask, go->transform(), mask);
}

bool ItemListHelper::LastSetObjInsideView() {
  if (createIndex <= 0 || !ViewMask()) return true;
  engine::Transform* t = transform();
  for (int i = t->childCount() - 1; i >= 1; --i) {
    GameObject* g = t->GetChild(i)->gameObject();
    if (!g->activeSelf() || g->IsDestroyPending()) continue;
    // A child placed beyond the forward count is not taken for the last item made, so it does not
    // hold creation back.
    if (i - 1 >= createIndex) return true;
    return ObjInsideView(g);
  }
  return true;
}

void ItemListHelper::StepForward() {
  // The original pivot is set before the content grows at its end; a backward step may have left
  // the mirrored one.
  SetPivot(initPivot);
  GameObject* g = GetCacheObj();
  if (!g) {
    createIndex = totalCount;  // nothing to make items from: forward work is over
    return;
  }
  g->transform()->SetSiblingIndex(GetNextSiblingIndex());
  if (!g->activeSelf()) g->SetActive(true);
  // The index advances before the callback, so a callback that restarts the list does not have its
  // new index changed afterwards.
  const int32_t index = createIndex++;
  Fill(g, index);
}

void ItemListHelper::StepBackward() {
  // The mirrored pivot makes the content grow at its front: from (0.5, 1) it becomes (0.5, 0),
  // which holds the bottom edge while an item is added on top, so what shows stays in place.
  SetPivot({1 - initPivot.x, 1 - initPivot.y});
  // Gives the next frame's turn to forward work, if there is any.
  isReverseCreateOnThisFrame = false;
  GameObject* g = GetCacheObj();
  if (!g) {
    reverseCreateIndex = -1;
    return;
  }
  g->transform()->SetSiblingIndex(1);
  if (!g->activeSelf()) g->SetActive(true);
  const int32_t index = reverseCreateIndex--;
  Fill(g, index);
}

// Runs on every idle frame, so each action must happen once: the flag and endcall are cleared
// before use. Clearing endcall first also lets the callback start a new run with its own endcall.
void ItemListHelper::Finish() {
  if (needSetScrollRectEnabled) {
    needSetScrollRectEnabled = false;
    SetScrollRectEnabled(true);
  }
  SetPivot(initPivot);
  if (endcall) {
    EndCall call = std::move(endcall);
    endcall = nullptr;
    LuaFramework::list::Guard("ItemListHelper.endcall", [&] { call(); });
  }
}

void ItemListHelper::Update() {
  if (!ready) {
    if (readyCount < 0) return;
    // The count runs 2, 1, 0, -1: the second Update calls CreateOnStart, the third sets ready, and
    // the fourth does the first step. Ending at -1 restores the idle value.
    if (readyCount == 1)
      CreateOnStart();
    else if (readyCount == 0)
      ready = true;
    --readyCount;
    return;
  }
  // A refresh has priority, and no items are made until it is through. Child i + 1 receives entry
  // i; with 120 items and a batch of 50 the frames handle 50, 50 and 20.
  if (setItem && refreshOrder >= 0 && refreshOrder < createIndex) {
    const int32_t n = std::min(maxRefreshCountOnFrame, createIndex - refreshOrder);
    engine::Transform* t = transform();
    engine::Handle<engine::Component> self(this);
    const int32_t from = refreshOrder;
    for (int32_t i = 0; i < n; ++i) {
      engine::Transform* child = t->GetChild(from + i + 1);
      if (!child) break;
      child->gameObject()->SetActive(true);
      Fill(child->gameObject(), from + i);
      if (!self) return;
    }
    if (refreshOrder == from) {  // a callback that restarted the list keeps its own order
      refreshOrder += n;
      if (refreshOrder >= createIndex) refreshOrder = -1;
    }
    return;
  }
  const bool forward = createIndex < totalCount, backward = reverseCreateIndex >= 0;
  if (!forward && !backward) return Finish();
  if ((isReverseCreateOnThisFrame && backward) || !forward) return StepBackward();
  if (LastSetObjInsideView()) return StepForward();
  // The last item is out of view, so the turn passes to the backward side, now or on the next
  // frame.
  isReverseCreateOnThisFrame = true;
  if (!justCreateInsideViewOnStart) return StepForward();
  if (backward) return StepBackward();
  // Nothing to fill backward and the view is full, so endcall fires although forward entries
  // remain. Once scrolling brings the last item into view, StepForward resumes.
  Finish();
}

void ItemListHelper::Refresh(int32_t tCount) {
  if (!setItem) return;
  if (tCount != -1) totalCount = std::max(tCount, 0);
  // Spares move to the end and count as ordinary children again, so they can be refilled before
  // any new clone is made.
  for (auto& h : cacheList)
    if (GameObject* g = h.Get()) g->transform()->SetAsLastSibling();
  cacheList.clear();
  reverseCreateIndex = -1;
  isReverseCreateOnThisFrame = false;
  engine::Transform* t = transform();
  const int n = t->childCount() - 1;
  // With 10 children after the template, a total of 6 hides children 7 to 10 and sets createIndex
  // to 6; a total of 15 refills all 10 and goes on from entry 10.
  if (n >= totalCount) {
    for (int i = totalCount + 1; i <= n; ++i) {
      engine::Transform* child = t->GetChild(i);
      if (!child) break;
      engine::Handle<GameObject> h(child->gameObject());
      Hide(child->gameObject());
      if (h) cacheList.push_back(h);
    }
    createIndex = totalCount;
  } else {
    createIndex = n;
  }
  refreshOrder = n >= 1 ? 0 : -1;
  // A batch of 0 would never advance refreshOrder and would block all further steps.
  if (maxRefreshCountOnFrame <= 0) maxRefreshCountOnFrame = 1;
}

void ItemListHelper::Clear() {
  engine::Transform* t = transform();
  // Handles are collected first because the clear callback may destroy or reorder the children.
  std::vector<engine::Handle<GameObject>> items;
  for (int i = 1; i < t->childCount(); ++i) items.emplace_back(t->GetChild(i)->gameObject());
  for (auto& h : items)
    if (GameObject* g = h.Get()) Hide(g);
  setItem = nullptr;
  clearItem = nullptr;
  endcall = nullptr;
  totalCount = 0;
  createIndex = 0;
  refreshOrder = -1;
  reverseCreateIndex = -1;
  startIndex = -1;
  SetPivot(initPivot);
}

// ---- VHScrollRect

engine::ScrollRect* VHScrollRect::Outer() {
  // The search starts at the parent so that this view cannot find itself. An empty result is not
  // final; the next call looks again.
  if (!parentScroll && transform()->parent())
    parentScroll =
        LuaFramework::UtilRect::GetRootComponent<engine::ScrollRect>(transform()->parent());
  return parentScroll.Get();
}

void VHScrollRect::Start() { Outer(); }

void VHScrollRect::OnInitializePotentialDrag(engine::PointerEventData& e) {
  ScrollRect::OnInitializePotentialDrag(e);
  // The direction is not known yet, so both views prepare for the drag.
  if (engine::ScrollRect* outer = Outer()) outer->OnInitializePotentialDrag(e);
}

void VHScrollRect::OnBeginDrag(engine::PointerEventData& e) {
  const float dx = std::fabs(e.delta.x), dy = std::fabs(e.delta.y);
  // A vertical view keeps a delta of (3, 10) and hands (10, 3) to the outer one; a tie goes
  // outward. OnDrag and OnEndDrag reuse this choice, so one drag is not split between views.
  isSelf = vertical ? dx < dy : dx > dy;
  engine::ScrollRect* outer = Outer();
  if (!outer) isSelf = true;  // nowhere to hand it: the view keeps its own drag
  if (isSelf)
    ScrollRect::OnBeginDrag(e);
  else
    outer->OnBeginDrag(e);
}

void VHScrollRect::OnDrag(engine::PointerEventData& e) {
  if (isSelf)
    ScrollRect::OnDrag(e);
  else if (engine::ScrollRect* outer = Outer())
    outer->OnDrag(e);
}

void VHScrollRect::OnEndDrag(engine::PointerEventData& e) {
  if (isSelf)
    ScrollRect::OnEndDrag(e);
  else if (engine::ScrollRect* outer = Outer())
    outer->OnEndDrag(e);
}

// The default of -1 for tCount is the value Refresh reads as keeping the count. Setting DataCount
// stores the number without refilling anything, but Update compares createIndex with it on later
// frames.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<ItemListHelper>("ItemListHelper")
      .Doc(
          "Fills a laid-out content with script-filled items, one a frame while the last "
          "shows; starts at any index and fills back to 0; items are reused, never destroyed")
      .Method("Get", &ItemListHelper::Get, {"go"})
      .ReachesScripts()
      .Doc("The ItemListHelper on go, added when absent")
      .Method("StartCreate", &ItemListHelper::StartCreate,
              {"count", {"setItem", nullptr}, {"endcall", nullptr}, {"clearItem", nullptr}})
      .Doc(
          "Starts from index 0 when nothing shows or the view was scrolled; otherwise refills "
          "what shows for count entries")
      .ReachesScripts()
      .Method(
          "StartCreateByIndex", &ItemListHelper::StartCreateByIndex,
          {"index", "count", {"setItem", nullptr}, {"endcall", nullptr}, {"clearItem", nullptr}})
      .Doc("Starts the list at a 0-based index; above 0 it then fills back toward 0")
      .ReachesScripts()
      .Method("Refresh", &ItemListHelper::Refresh, {{"tCount", -1}})
      .Doc("Re-fills the items that show over the next frames (tCount replaces the count)")
      .ReachesScripts()
      .Method("Clear", &ItemListHelper::Clear)
      .Doc("Hides every item and forgets the callbacks")
      .ReachesScripts()
      .Property("DataCount", nullptr, &ItemListHelper::SetDataCount)
      .Doc("Sets the number of entries")
      .Field("maxCreateCountOnStart", &ItemListHelper::maxCreateCountOnStart)
      .Doc("Items made at once when a list starts at index 0")
      .Field("maxRefreshCountOnFrame", &ItemListHelper::maxRefreshCountOnFrame)
      .Doc("Items re-filled per frame by a refresh")
      .Field("justCreateInsideViewOnStart", &ItemListHelper::justCreateInsideViewOnStart)
      .Doc("Make the next item only while the last one made still shows");
  engine::reflect::ClassBuilder<VHScrollRect>("VHScrollRect")
      .Hidden()
      .Doc(
          "A scroll view inside one of the other direction: drags mostly across its own axis "
          "go to the outer view")
      .Property(
          "parentScroll", [](VHScrollRect& v) { return v.parentScroll.Get(); },
          [](VHScrollRect& v, engine::ScrollRect* s) { v.parentScroll = s; })
      .Serialized()
      .NotScripted()
      .Doc("The outer scroll view; the nearest one above when unset");
}
