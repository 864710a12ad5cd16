/*
 * Turns the frame's pointer events into handler calls on interface objects and keeps the selected
 * object. An input hook runs the current event system, which keeps one record per mouse button and
 * per finger. Each event updates its record, is raycast to find the object under it, and then
 * drives hover, press, drag or release from that record. Handlers run in the middle of these steps
 * and may destroy objects, so much of the code holds objects in handles and reads them again after
 * a call.
 */
#include "engine/ui/events/EventSystem.h"

#include <algorithm>

#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

namespace {

using input::PointerEvent;
using input::PointerPhase;

struct Registry {
  std::vector<EventSystem*> enabled;  // in the order enabled; the last is current
  // Systems that were enabled at least once and not yet destroyed. A disabled one stays here,
  // which stops a replacement from being created.
  std::vector<EventSystem*> alive;
  // Shared by all event systems; while it is set it replaces the graphic raycast.
  EventSystem::RaycastFn override;
};

Registry& R() {
  static Registry r;
  return r;
}

// The nearest object that is an ancestor of (or is) both, or null.
GameObject* FindCommonRoot(GameObject* a, GameObject* b) {
  if (!a || !b) return nullptr;
  // Walking outwards from a makes the first match the deepest shared ancestor. For
  // Panel/Button/Label and Panel/Icon the result is Panel.
  for (Transform* ta = a->transform(); ta; ta = ta->parent())
    for (Transform* tb = b->transform(); tb; tb = tb->parent())
      if (ta == tb) return ta->gameObject();
  return nullptr;
}

// Lists from and its ancestors, nearest first, leaving out stop; a null stop runs to the root.
// Handles are returned because callers run handlers while going through the list.
std::vector<Handle<GameObject>> ChainUpTo(GameObject* from, GameObject* stop) {
  std::vector<Handle<GameObject>> chain;
  for (Transform* t = from ? from->transform() : nullptr; t; t = t->parent()) {
    if (stop && t->gameObject() == stop) break;
    chain.emplace_back(t->gameObject());
  }
  return chain;
}

// An event system is created on demand only when pointer events are waiting and none is alive, so
// a program without pointer input never gets one from here.
void RunFrame() {
  EventSystem* es = EventSystem::current();
  if (!es) {
    if (input::Input::pointerEvents().empty() || !R().alive.empty()) return;
    es = EventSystem::EnsureCurrent();
  }
  if (es && es->isActiveAndEnabled()) es->Process();
}

}  // namespace

EventSystem* EventSystem::current() { return R().enabled.empty() ? nullptr : R().enabled.back(); }

EventSystem* EventSystem::EnsureCurrent() {
  if (EventSystem* es = current()) return es;
  if (!R().alive.empty()) return nullptr;  // one exists, switched off on purpose
  GameObject* go = GameObject::Create("EventSystem");
  return go->AddComponent<EventSystem>();
}

// Scales the threshold from 160 dpi to the screen, so a drag needs about the same finger travel
// everywhere: a threshold of 10 becomes 20 pixels at 320 dpi. A screen that reports no dpi counts
// as 160.
float EventSystem::dragThresholdInPixels() const {
  float dpi = Screen::dpi() > 0 ? Screen::dpi() : 160;
  return static_cast<float>(pixelDragThreshold) * dpi / 160.0f;
}

void EventSystem::OnEnable() {
  // The selected object's per-frame update runs in the input step, input or not.
  input::Input::Install();
  auto& a = R().alive;
  if (std::find(a.begin(), a.end(), this) == a.end()) a.push_back(this);
  // Removing before adding avoids duplicates and puts this system last, which makes it current.
  // When it is disabled, the one enabled before it takes over again.
  std::erase(R().enabled, this);
  R().enabled.push_back(this);
}

void EventSystem::OnDisable() { std::erase(R().enabled, this); }

void EventSystem::OnDestroy() {
  std::erase(R().enabled, this);
  std::erase(R().alive, this);
}

void EventSystem::SetRaycastOverride(RaycastFn fn) { R().override = std::move(fn); }

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPoint) const {
  if (R().override) return R().override(screenPoint);
  return GraphicRaycaster::RaycastAll(screenPoint);
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
  BaseEventData d;
  SetSelectedGameObject(go, d);
}

void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData& data) {
  // Refuses a selection change made from inside a select or deselect handler, since it would nest
  // in the one still running. This is tested before the comparison below, so even reselecting the
  // same object is refused then.
  if (selecting_) {
    Log::Error("Attempting to select " + (go ? go->GetName() : std::string("nothing")) +
               " while already selecting an object.");
    return;
  }
  if (go == selected_.Get()) return;
  selecting_ = true;
  ExecuteEvents::Execute<IDeselectHandler>(selected_.Get(),
                                           [&](IDeselectHandler& h) { h.OnDeselect(data); });
  // Changed between the two calls: the deselect handler runs while the old object is still
  // recorded as selected, the select handler when the new one already is.
  selected_ = go;
  ExecuteEvents::Execute<ISelectHandler>(go, [&](ISelectHandler& h) { h.OnSelect(data); });
  selecting_ = false;
}

// Answers from the pointer's last raycast without making a new one; a pointer that has no record
// is over nothing.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second.data->currentRaycastObject() != nullptr;
}

void EventSystem::Process() {
  // Lifted fingers are dropped here, at the start of the next pass, so their records can still be
  // queried for the rest of the frame in which they lifted.
  std::erase_if(pointers_, [](const auto& kv) { return kv.second.lifted; });
  bool mouseMoved = false;
  // A copy: a handler may inject events (queued for the next frame) while this runs.
  const std::vector<PointerEvent> events = input::Input::pointerEvents();
  for (const PointerEvent& e : events) {
    if (!isActiveAndEnabled()) return;  // a handler switched the event system off
    if (e.pointerId < 0) {
      ProcessMouse(e);
      mouseMoved = true;
    } else {
      ProcessTouch(e);
    }
  }
  if (mouseMoved) hoverKnown_ = false;
  // A mouse that has never sent an event is not raycast, so touch-only use pays nothing for it.
  if (!mouseMoved && mouseSeen_) RefreshMouseHover();
  UpdateSelected();
}

// Buttons 0, 1 and 2 get the ids -1, -2 and -3, leaving 0 and up to fingers. A new record starts
// at the current mouse position, which ProcessMouse sets beforehand, so the first event yields a
// delta of zero instead of a jump from the origin.
EventSystem::Pointer& EventSystem::MousePointer(int button) {
  int id = -1 - button;
  Pointer& p = pointers_[id];
  if (!p.data) {
    p.data = std::make_shared<PointerEventData>();
    p.data->pointerId = id;
    p.data->button = static_cast<PointerEventData::InputButton>(button);
    p.data->position = mousePosition_;
  }
  return p;
}

// The first valid hit wins, so the order of RaycastAll decides what is on top. With no valid hit
// the record's raycast stays cleared.
GameObject* EventSystem::RaycastInto(PointerEventData& d) {
  std::vector<RaycastResult> hits = RaycastAll(d.position);
  d.pointerCurrentRaycast = {};
  for (const RaycastResult& r : hits)
    if (r.isValid()) {
      d.pointerCurrentRaycast = r;
      break;
    }
  return d.currentRaycastObject();
}

void EventSystem::ProcessMouse(const PointerEvent& e) {
  mouseSeen_ = true;
  mousePosition_ = e.position;
  // One raycast serves the three buttons, which share the position.
  Pointer& left = MousePointer(0);
  left.data->delta = e.position - left.data->position;
  left.data->position = e.position;
  // Held as a handle: the enter and exit handlers below may destroy it.
  Handle<GameObject> over(RaycastInto(*left.data));
  for (int b = 1; b < 3; ++b) {
    Pointer& p = MousePointer(b);
    p.data->delta = left.data->delta;
    p.data->position = e.position;
    p.data->pointerCurrentRaycast = left.data->pointerCurrentRaycast;
  }
  // Hover belongs to the left button's record.
  HandlePointerExitAndEnter(*left.data, over.Get());

  // Hover is already up to date here, so enter handlers run before the press handlers of the same
  // event. A button outside 0 to 2 still moves the hover but presses nothing.
  switch (e.phase) {
    case PointerPhase::Down:
      if (e.button >= 0 && e.button < 3) {
        Pointer& p = MousePointer(e.button);
        Press(p, over.Get(), false);
      }
      break;
    case PointerPhase::Up:
    case PointerPhase::Cancel:
      if (e.button >= 0 && e.button < 3) {
        Pointer& p = MousePointer(e.button);
        // An up whose down was not recorded here is ignored.
        if (p.pressed) Release(p, over.Get(), false, e.phase == PointerPhase::Cancel);
      }
      break;
    case PointerPhase::Move:
      for (int b = 0; b < 3; ++b) {
        Pointer& p = MousePointer(b);
        if (p.pressed) Drag(p);
      }
      break;
    case PointerPhase::Scroll: {
      left.data->scrollDelta = e.scrollDelta;
      if (left.data->IsScrolling())
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(
            over.Get(), [&](IScrollHandler& h) { h.OnScroll(*left.data); });
      // The record is reused for later events, so the scroll amount must not outlive this one.
      left.data->scrollDelta = {};
      break;
    }
  }
}

void EventSystem::ProcessTouch(const PointerEvent& e) {
  auto it = pointers_.find(e.pointerId);
  if (e.phase == PointerPhase::Down) {
    if (it != pointers_.end() && it->second.pressed) {
      // Reported down again without an up: end the old press first, without a click.
      Release(it->second, it->second.data->currentRaycastObject(), true, true);
    }
    Pointer& p = pointers_[e.pointerId];
    // Starts from a blank record, which also clears the lifted mark. Without that, a finger lifted
    // and put down again within one frame would lose its record at the next pass.
    p = Pointer{};
    p.data = std::make_shared<PointerEventData>();
    p.data->pointerId = e.pointerId;
    p.data->position = e.position;
    GameObject* over = RaycastInto(*p.data);
    Press(p, over, true);
    return;
  }
  if (it == pointers_.end() || !it->second.pressed) return;  // never went down here
  Pointer& p = it->second;
  p.data->delta = e.position - p.data->position;
  p.data->position = e.position;
  GameObject* over = RaycastInto(*p.data);
  switch (e.phase) {
    case PointerPhase::Move:
      // While held, a finger's hover follows it like the mouse's.
      HandlePointerExitAndEnter(*p.data, over);
      Drag(p);
      break;
    case PointerPhase::Up:
    case PointerPhase::Cancel:
      Release(p, over, true, e.phase == PointerPhase::Cancel);
      p.lifted = true;
      break;
    default: break;
  }
}

void EventSystem::RefreshMouseHover() {
  // Things may have moved under a mouse that did not.
  Pointer& left = MousePointer(0);
  left.data->delta = {};
  // The raycast is skipped while neither the mouse nor anything drawn has changed. An override may
  // give new answers without a visual change, so with one set the raycast is made every time.
  if (hoverKnown_ && !R().override && left.data->position == hoverAt_ &&
      UISystem::visualRevision() == hoverRevision_)
    return;
  GameObject* over = RaycastInto(*left.data);
  for (int b = 1; b < 3; ++b)
    MousePointer(b).data->pointerCurrentRaycast = left.data->pointerCurrentRaycast;
  HandlePointerExitAndEnter(*left.data, over);
  // Taken after the handlers: what they change is looked at again next frame.
  hoverKnown_ = true;
  hoverAt_ = left.data->position;
  hoverRevision_ = UISystem::visualRevision();
}

void EventSystem::Press(Pointer& p, GameObject* over, bool isTouch) {
  PointerEventData& d = *p.data;
  Handle<GameObject> overH(over);
  p.pressed = true;
  d.eligibleForClick = true;
  d.delta = {};
  d.dragging = false;
  // While this is true Drag waits for the threshold; if it is cleared during the press, dragging
  // begins with the first movement.
  d.useDragThreshold = true;
  d.pressPosition = d.position;
  d.pointerPressRaycast = d.pointerCurrentRaycast;
  // Comes before the down handlers, so a selection that one of them makes is not cleared by the
  // same press.
  DeselectIfSelectionChanged(over, d);
  // A finger has had no hover step before its press, unlike the mouse, so its enter handlers run
  // here.
  if (isTouch && d.pointerEnter() != overH.Get()) HandlePointerExitAndEnter(d, overH.Get());

  Handle<GameObject> pressedH = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
      overH.Get(), [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
  GameObject* pressed = pressedH.Get();
  // An object that handles clicks but not presses still becomes the press target, or its click
  // would never match on release.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(overH.Get());

  double now = Time::unscaledTime();
  // The time is measured from the previous press, not from the first of the series: three quick
  // presses on one object count 1, 2, 3, and a press on another object starts again at 1.
  if (pressed && pressed == d.lastPress() && now - d.clickTime < kMultiClickTime)
    ++d.clickCount;
  else
    d.clickCount = 1;
  d.clickTime = now;

  d.SetPointerPress(pressed);
  d.SetRawPointerPress(overH.Get());
  // Found separately from the press target, so pressing a button inside a scroll view can press
  // the button and drag the view.
  d.SetPointerDrag(ExecuteEvents::GetEventHandler<IDragHandler>(overH.Get()));
  if (GameObject* drag = d.pointerDrag())
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(
        drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

// Ends a press in a fixed order: up, click, drop, end of drag, then hover. A cancelled press skips
// click and drop but still sends the up and the end of drag, so handlers can undo what they began.
void EventSystem::Release(Pointer& p, GameObject* over, bool isTouch, bool cancelled) {
  PointerEventData& d = *p.data;
  Handle<GameObject> overH(over);
  p.pressed = false;
  Handle<GameObject> press(d.pointerPress());
  ExecuteEvents::Execute<IPointerUpHandler>(press.Get(),
                                            [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
  // A click needs the release over the object (or a child of it) that took the press.
  GameObject* upHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(overH.Get());
  // The press target must itself be the nearest click handler under the release. The handle is
  // read again because the up handler may have destroyed the object.
  if (!cancelled && press.Get() && press.Get() == upHandler && d.eligibleForClick)
    ExecuteEvents::Execute<IPointerClickHandler>(
        press.Get(), [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
  if (!cancelled && d.pointerDrag() && d.dragging)
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(overH.Get(),
                                                  [&](IDropHandler& h) { h.OnDrop(d); });
  d.eligibleForClick = false;
  d.SetPointerPress(nullptr);
  d.SetRawPointerPress(nullptr);
  if (d.pointerDrag() && d.dragging)
    ExecuteEvents::Execute<IEndDragHandler>(d.pointerDrag(),
                                            [&](IEndDragHandler& h) { h.OnEndDrag(d); });
  d.dragging = false;
  d.SetPointerDrag(nullptr);
  if (isTouch)
    HandlePointerExitAndEnter(d, nullptr);  // a lifted finger hovers nothing
  else if (overH.Get() != d.pointerEnter())
    HandlePointerExitAndEnter(d, overH.Get());
}

void EventSystem::Drag(Pointer& p) {
  PointerEventData& d = *p.data;
  if (!d.IsPointerMoving() || !d.pointerDrag()) return;
  if (!d.dragging) {
    Vector2 moved = d.position - d.pressPosition;
    float threshold = dragThresholdInPixels();
    // Movement is measured from the press position, so a slow drag adds up over several events.
    // Squares are compared to avoid a root: with a threshold of 10, a move of (6, 7) gives 85 and
    // waits, while (6, 8) gives 100 and starts the drag.
    if (d.useDragThreshold && moved.x * moved.x + moved.y * moved.y < threshold * threshold) return;
    ExecuteEvents::Execute<IBeginDragHandler>(d.pointerDrag(),
                                              [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
    // Set after the begin handler, and the same movement then goes on to the first OnDrag below.
    d.dragging = true;
  }
  // A drag taken by another object (a scroll view around a button) ends the press.
  if (d.pointerPress() && d.pointerPress() != d.pointerDrag()) {
    ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress(),
                                              [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    // Stops the later release from clicking. With the press target cleared as well, Release has no
    // object left to send a second up to.
    d.eligibleForClick = false;
    d.SetPointerPress(nullptr);
    d.SetRawPointerPress(nullptr);
  }
  // Read again, as the handlers above may have destroyed the dragged object.
  if (d.pointerDrag())
    ExecuteEvents::Execute<IDragHandler>(d.pointerDrag(), [&](IDragHandler& h) { h.OnDrag(d); });
}

// Moves the hover to newEnter, where d.hovered lists the objects entered and not yet left. Shared
// ancestors hear nothing: going from Panel/Button to Panel/Slider exits Button and enters Slider
// while Panel stays hovered. A null newEnter exits everything.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& d, GameObject* newEnter) {
  Handle<GameObject> target(newEnter);
  if (!target.Get() || !d.pointerEnter()) {
    std::vector<Handle<GameObject>> hovered;
    // Taken out of the record first, so the loop runs over a list that handlers cannot change
    // through d.
    hovered.swap(d.hovered);
    for (const Handle<GameObject>& h : hovered)
      ExecuteEvents::Execute<IPointerExitHandler>(
          h.Get(), [&](IPointerExitHandler& x) { x.OnPointerExit(d); });
    if (!target.Get()) {
      d.SetPointerEnter(nullptr);
      return;
    }
  }
  if (d.pointerEnter() == target.Get()) return;

  GameObject* common = FindCommonRoot(d.pointerEnter(), target.Get());
  Handle<GameObject> commonH(common);
  for (const Handle<GameObject>& h : ChainUpTo(d.pointerEnter(), common)) {
    ExecuteEvents::Execute<IPointerExitHandler>(
        h.Get(), [&](IPointerExitHandler& x) { x.OnPointerExit(d); });
    std::erase(d.hovered, h);
  }
  // The target is read through its handle because an exit handler may have destroyed it; the chain
  // below is then empty and nothing is entered.
  d.SetPointerEnter(target.Get());
  for (const Handle<GameObject>& h : ChainUpTo(target.Get(), commonH.Get())) {
    // An enter handler earlier in the chain may have destroyed this object.
    if (!h.Get()) continue;
    ExecuteEvents::Execute<IPointerEnterHandler>(
        h.Get(), [&](IPointerEnterHandler& x) { x.OnPointerEnter(d); });
    d.hovered.push_back(h);
  }
}

// Only clears the selection; selecting the pressed object is left to its own handlers. Pressing
// something with no select handler on it or above it therefore deselects.
void EventSystem::DeselectIfSelectionChanged(GameObject* over, BaseEventData& d) {
  GameObject* selectable = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
  if (selectable != currentSelectedGameObject()) SetSelectedGameObject(nullptr, d);
}

void EventSystem::UpdateSelected() {
  GameObject* sel = currentSelectedGameObject();
  if (!sel) return;
  BaseEventData d;
  ExecuteEvents::Execute<IUpdateSelectedHandler>(
      sel, [&](IUpdateSelectedHandler& h) { h.OnUpdateSelected(d); });
}

// Besides the script bindings, this hooks RunFrame in after the input step has applied its events,
// so Process sees the current frame's list.
GS_REGISTRATION {
  reflect::ClassBuilder<EventSystem>("EventSystem")
      .Doc("Turns pointer input into events on interface objects and keeps the selection")
      .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
      .Doc("How far (pixels at 160 dpi) a press must move before it becomes a drag")
      .StaticProperty("current", [] { return EventSystem::current(); })
      .Doc("The most recently enabled event system, or nil")
      .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
      .Doc("The selected object, or nil")
      .Property("alreadySelecting", &EventSystem::alreadySelecting)
      .Doc("Whether a selection change is running (a new one is refused meanwhile)")
      .Method("SetSelectedGameObject",
              static_cast<void (EventSystem::*)(GameObject*)>(&EventSystem::SetSelectedGameObject),
              {"go"})
      .ReachesScripts()
      .Doc("Deselects the old object and selects go (nil clears the selection)")
      .Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObject, {{"pointerId", -1}})
      .Doc("Whether the pointer (-1 the mouse, 0 and up a finger) is over an interface object");
  input::Input::AddHook(input::InputHookStage::AfterApply, RunFrame);
}

}  // namespace engine
