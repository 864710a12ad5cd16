/*
 * Runs the script callbacks for clicks, presses, long presses and enabling, and forwards hover,
 * drag and value-changed registrations to other components on the same object. Pointer events and
 * script calls both end in Click, Press and Release, so both pass the same interactable check.
 * Press may start a named timer routine, which Release stops; if it runs out first it sets
 * hasKeepPress, and Click then does nothing. Plain click callbacks run before the parameter
 * bindings, which are kept as one entry per function with its list of parameters. As callbacks may
 * destroy the listener or edit its lists, the code rechecks a handle after raising them and before
 * using members again.
 */
#include "shell/input/EventListener.h"

#include <array>
#include <memory>

#include "engine/lua/LuaTable.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/tween/Shortcuts.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/widgets/InputField.h"
#include "engine/ui/widgets/Selectable.h"
#include "engine/ui/widgets/Slider.h"
#include "engine/ui/widgets/Toggle.h"
#include "engine/ui/widgets/ToggleGroup.h"  // Toggle.h holds a handle of one
#include "shell/input/DragListener.h"
#include "shell/input/MouseMoveListener.h"

using engine::GameObject;
using engine::reflect::CallablePtr;
using engine::reflect::ObjectRef;
using engine::reflect::Value;

namespace {

// Press starts the hold timer under this name, and Release and OnDestroy stop it by the same name,
// so all three must use this constant.
constexpr const char* kTimerName = "PressTimer";
// A factor on the captured rest scale: a rest scale of 2 shrinks to 1.8. The script description of
// allowScale quotes 0.9, so change both together.
constexpr float kPressedScale = 0.9f;
constexpr float kScaleSeconds = 0.2f;

Value ObjectValue(GameObject* go) { return engine::reflect::Convert<GameObject*>::To(go); }

}  // namespace

// Decides whether a binding already exists and which one a removal takes out, so the add and
// remove operations must both go through it. The kinds are tested in turn, and a value of one kind
// does not match a value of another.
bool EventListener::SameParameter(const Value& a, const Value& b) {
  const ObjectRef* ra = a.As<ObjectRef>();
  const ObjectRef* rb = b.As<ObjectRef>();
  if (ra || rb) {
    // An object reference equals only another object reference, and both pointers are dereferenced
    // below.
    if (!ra || !rb) return false;
    if (ra->IsEngineObject() != rb->IsEngineObject()) return false;
    // Two handles to one living object match. The last test makes a destroyed object match
    // nothing, since two dead handles would otherwise both give null and count as equal.
    if (ra->IsEngineObject()) return ra->object.Get() == rb->object.Get() && ra->object.Get();
    const auto& tableType = engine::reflect::TypeOf<engine::lua::LuaTable>();
    // Tables are compared through SameAs and not by the shared pointer, because TableValue wraps
    // whatever table pointer each call brings. The cast dereferences both pointers, so a reference
    // of table type must hold a table; TableValue keeps to that by turning a null table into an
    // empty value.
    if (ra->type == &tableType && rb->type == &tableType)
      return static_cast<const engine::lua::LuaTable*>(ra->shared.get())
          ->SameAs(*static_cast<const engine::lua::LuaTable*>(rb->shared.get()));
    // Other shared objects match only when both references hold the same pointer.
    return ra->shared == rb->shared;
  }
  if (const CallablePtr* ca = a.As<CallablePtr>()) {
    const CallablePtr* cb = b.As<CallablePtr>();
    return cb && engine::SameCallable(*ca, *cb);
  }
  // Lists and maps made by C++ callers: the same one, not an equal copy.
  if (a.List() || b.List()) return a.List() == b.List();
  // If just one side is a map, the other side gives null and the comparison fails, as for lists
  // above.
  if (a.Map() || b.Map()) return a.Map() == b.Map();
  return a == b;
}

// Looks for an existing listener first, so repeated calls on one object keep adding to the same
// slots.
EventListener* EventListener::Get(GameObject* go) {
  if (!go) return nullptr;
  auto* l = go->GetComponent<EventListener>();
  return l ? l : go->AddComponent<EventListener>();
}

// Bindings marked cantCleared stay, so a click can still call more than the function given here. A
// null callback is a way to clear: the slot and the clearable bindings end up empty.
void EventListener::SetOnClickEvent(CallablePtr callback) {
  ClearOnClickParameters();
  onClick_.Set(std::move(callback));
}

// Finds the entry by comparing functions with SameCallable, in a linear search. The pointer leads
// into clickParameters_, so adding or erasing an entry there may leave it dangling; fetch it again
// after anything that can change the bindings, as Click does.
std::vector<EventListener::ClickParameter>* EventListener::ParametersOf(
    const CallablePtr& callback) {
  for (auto& [key, list] : clickParameters_)
    if (engine::SameCallable(key, callback)) return &list;
  return nullptr;
}

void EventListener::AddOnClickParameterEvent(CallablePtr callback, Value parameter,
                                             bool cantCleared) {
  // Refused here because the callback becomes the key of an entry, which Click later calls once
  // per parameter.
  if (!callback) throw engine::reflect::ArgumentError("AddOnClickParameterEvent: no callback");
  std::vector<ClickParameter>* list = ParametersOf(callback);
  if (list) {
    // A repeated binding is ignored, unlike in the plain click slot, where a function added twice
    // is called twice. The flag is part of the comparison: binding f to 5 once with cantCleared
    // and once without gives two bindings, so a click calls f(go, 5) twice, and after a clear only
    // the marked one is left.
    for (const ClickParameter& p : *list)
      if (p.cantCleared == cantCleared && SameParameter(p.parameter, parameter)) return;
  } else {
    clickParameters_.emplace_back(std::move(callback), std::vector<ClickParameter>{});
    // Taken after the insertion, since growing the vector may move its entries. The new list is
    // empty only until the line below fills it, which keeps the rule that an entry has at least
    // one parameter.
    list = &clickParameters_.back().second;
  }
  list->emplace_back(std::move(parameter), cantCleared);
}

// Also empties the plain click callbacks, which SetOnClickEvent replaces instead. The new binding
// is clearable, so the next set operation drops it. If a marked binding of the same function and
// parameter exists, it stays and both are called.
void EventListener::SetOnClickParameterEvent(CallablePtr callback, Value parameter) {
  onClick_.Clear();
  ClearOnClickParameters();
  AddOnClickParameterEvent(std::move(callback), std::move(parameter), false);
}

void EventListener::RemoveOnClickParameterEvent(CallablePtr callback, Value parameter,
                                                bool cantCleared) {
  for (auto it = clickParameters_.begin(); it != clickParameters_.end(); ++it) {
    // AddOnClickParameterEvent keeps one entry per function, so the first match is the only one
    // and the search can end with it.
    if (!engine::SameCallable(it->first, callback)) continue;
    auto& list = it->second;
    for (auto p = list.begin(); p != list.end(); ++p)
      if (p->cantCleared == cantCleared && SameParameter(p->parameter, parameter)) {
        list.erase(p);
        // An entry without parameters is dropped, so that an empty clickParameters_ means there is
        // nothing bound. Both erasures invalidate the iterators in use, hence the immediate
        // return.
        if (list.empty()) clickParameters_.erase(it);
        return;
      }
    return;
  }
}

void EventListener::ClearOnClickParameters() {
  // Two passes: first thin out each list, then drop the entries left empty. A function with one
  // marked and one clearable parameter keeps its place in the order with just the marked one.
  for (auto& entry : clickParameters_)
    std::erase_if(entry.second, [](const ClickParameter& p) { return !p.cantCleared; });
  std::erase_if(clickParameters_, [](const auto& entry) { return entry.second.empty(); });
}

// There is one hold time for the whole slot, and the latest call decides it: adding f with 1
// second and then g with 0.5 makes both fire after 0.5.
void EventListener::AddKeepPress(CallablePtr callback, float second) {
  pressTime = second;
  keepPress_.Add(std::move(callback));
}

// With a null callback the slot is empty, and Press then starts no timer whatever the hold time
// is.
void EventListener::SetKeepPress(CallablePtr callback, float second) {
  keepPress_.Set(std::move(callback));
  pressTime = second;
}

void EventListener::RemoveKeepPress(CallablePtr callback) {
  // A hold time of zero stops Press from starting the timer, even when other callbacks remain in
  // the slot. Those stay registered and fire again once AddKeepPress or SetKeepPress gives a new
  // time.
  pressTime = 0;
  keepPress_.Remove(callback);
}

// The hover and drag registrations below keep nothing in this class. Each asks for the companion
// on this object and uses the result without a null test, so they need a listener that is still
// attached to its object.
void EventListener::AddMouseEnterEvent(CallablePtr c) {
  MouseMoveListener::Get(gameObject())->AddMouseEnterEvent(std::move(c));
}
void EventListener::SetMouseEnterEvent(CallablePtr c) {
  MouseMoveListener::Get(gameObject())->SetMouseEnterEvent(std::move(c));
}
void EventListener::RemoveMouseEnterEvent(CallablePtr c) {
  MouseMoveListener::Get(gameObject())->RemoveMouseEnterEvent(std::move(c));
}
void EventListener::AddMouseExitEvent(CallablePtr c) {
  MouseMoveListener::Get(gameObject())->AddMouseExitEvent(std::move(c));
}
void EventListener::SetMouseExitEvent(CallablePtr c) {
  MouseMoveListener::Get(gameObject())->SetMouseExitEvent(std::move(c));
}
void EventListener::RemoveMouseExitEvent(CallablePtr c) {
  MouseMoveListener::Get(gameObject())->RemoveMouseExitEvent(std::move(c));
}
// The first drag registration puts a DragListener on the object, and from then on the object
// handles drags itself; the companion passes them up to a scroll view.
void EventListener::AddOnDragEvent(CallablePtr c) {
  DragListener::Get(gameObject())->AddOnDragEvent(std::move(c));
}
void EventListener::SetOnDragEvent(CallablePtr c) {
  DragListener::Get(gameObject())->SetOnDragEvent(std::move(c));
}
// Going through Get, even a removal adds the companion when the object has none yet.
void EventListener::RemoveOnDragEvent(CallablePtr c) {
  DragListener::Get(gameObject())->RemoveOnDragEvent(std::move(c));
}
void EventListener::AddOnDragBeginEvent(CallablePtr c) {
  DragListener::Get(gameObject())->AddOnDragBeginEvent(std::move(c));
}
void EventListener::SetOnDragBeginEvent(CallablePtr c) {
  DragListener::Get(gameObject())->SetOnDragBeginEvent(std::move(c));
}
void EventListener::RemoveOnDragBeginEvent(CallablePtr c) {
  DragListener::Get(gameObject())->RemoveOnDragBeginEvent(std::move(c));
}
void EventListener::AddOnDragEndEvent(CallablePtr c) {
  DragListener::Get(gameObject())->AddOnDragEndEvent(std::move(c));
}
void EventListener::SetOnDragEndEvent(CallablePtr c) {
  DragListener::Get(gameObject())->SetOnDragEndEvent(std::move(c));
}
void EventListener::RemoveOnDragEndEvent(CallablePtr c) {
  DragListener::Get(gameObject())->RemoveOnDragEndEvent(std::move(c));
}

// Serves the three widget kinds with one generic lambda. The empty std::function passed as shape
// is never called: its type alone selects how the script callback is converted to the signature of
// the widget's event.
void EventListener::WidgetEvent(int which, CallablePtr callback, bool replace) {
  // The widget's own listener lists take script functions by identity, so RemoveListener on
  // the widget finds them.
  auto hook = [&](auto* widget, auto shape) {
    if (!widget) return;
    auto& ev = widget->onValueChanged();
    // Removal comes before the null test, so a set operation with a null callback clears the
    // event, while an add with null changes nothing. It also removes listeners that were
    // registered on the widget by other code.
    if (replace) ev.RemoveAllListeners();
    if (!callback) return;
    using Fn = decltype(shape);
    // The first argument is the converted function that gets called, the second the original
    // callback as its identity. The callback is copied into the Value because it is needed again
    // for that second argument.
    ev.AddListener(engine::reflect::Convert<Fn>::From(Value(callback)), callback);
  };
  // The numbers are those the inline wrappers in the header pass: 0 for toggle, 1 for slider, 2
  // for input field, which is handled as the default.
  switch (which) {
    case 0: hook(GetComponent<engine::Toggle>(), std::function<void(bool)>{}); break;
    case 1: hook(GetComponent<engine::Slider>(), std::function<void(float)>{}); break;
    default: hook(GetComponent<engine::InputField>(), std::function<void(std::string)>{}); break;
  }
}

// Asked afresh on each click, press and release, so switching the widget off takes effect at the
// next event.
bool EventListener::Interactable() const {
  auto* widget = GetComponent<engine::Selectable>();
  return !widget || widget->interactable();
}

void EventListener::OnPointerClick(engine::PointerEventData&) { Click(); }
void EventListener::OnPointerDown(engine::PointerEventData&) { Press(); }
void EventListener::OnPointerUp(engine::PointerEventData&) { Release(); }

void EventListener::Click() {
  // After a long press has fired, this drops the click that comes from letting go. With a hold
  // time of 0.5, letting go at 0.3 still clicks, while letting go at 0.8 does not.
  if (!Interactable() || hasKeepPress) return;
  engine::Handle<EventListener> self(this);
  // Built once and used for both the plain callbacks and the bindings. The span passed below
  // points at this local, which outlives the raise.
  const Value target = ObjectValue(gameObject());
  onClick_.Raise(std::span(&target, 1), "EventListener._OnClick", this);
  // The handle is tested first because reading clickParameters_ is itself an access to a member.
  if (!self.Get() || clickParameters_.empty()) return;
  // The functions are copied out so that the loop does not walk a vector that callbacks may
  // change, and so that a function stays alive during its own call. A function first bound during
  // this click is not in the copy and waits for the next one.
  std::vector<CallablePtr> keys;
  keys.reserve(clickParameters_.size());
  for (const auto& entry : clickParameters_) keys.push_back(entry.first);
  for (const CallablePtr& key : keys) {
    // Looked up again per entry: a callback may have changed the bindings.
    for (size_t i = 0;; ++i) {
      // Needed before each lookup, including the one after the last parameter, because the call
      // just made may have destroyed the listener.
      if (!self.Get()) return;
      std::vector<ClickParameter>* list = ParametersOf(key);
      // The size is read anew each round, so the loop ends properly when a callback shortens the
      // list or removes the entry. A parameter appended to the current function during the loop is
      // still called in this click.
      if (!list || i >= list->size()) break;
      // The parameter is copied into the argument array, so a callback that removes its own
      // binding does not free the value it was given.
      const std::array<Value, 2> args{target, (*list)[i].parameter};
      CallLogged(key, args, "EventListener._onClickParameters");
    }
  }
}

// Callbacks run first, then the hold timer, then the shrink. A press callback can therefore still
// register a long press, or turn off allowScale, with effect on this very press.
void EventListener::Press() {
  if (!Interactable()) return;
  engine::Handle<EventListener> self(this);
  const std::array<Value, 2> args{ObjectValue(gameObject()), Value(true)};
  onPress_.Raise(args, "EventListener._OnPress", this);
  if (!self.Get()) return;
  // Both conditions matter: the time may be set while the slot is empty, and callbacks may remain
  // after RemoveKeepPress has set the time to zero.
  if (pressTime > 0 && !keepPress_.empty()) StartRoutine(PressTimer(), kTimerName);
  if (allowScale_) ScaleTo(kPressedScale);
}

void EventListener::Release() {
  if (!Interactable()) return;
  engine::Handle<EventListener> self(this);
  // Stopped before the callbacks run, so a hold that was cut short cannot fire later. If the timer
  // has already run out, hasKeepPress stays set for the click that follows.
  StopRoutine(kTimerName);
  const std::array<Value, 2> args{ObjectValue(gameObject()), Value(false)};
  onPress_.Raise(args, "EventListener._OnPress", this);
  if (!self.Get()) return;
  // Factor 1 goes back to the rest scale exactly, whatever size the shrink had reached.
  if (allowScale_) ScaleTo(1);
}

// Waits for the hold time and then raises the long-press callbacks, once per press. The time is
// read when the wait begins, so changing pressTime during a hold affects later presses only.
engine::Routine EventListener::PressTimer() {
  hasKeepPress = false;
  co_await engine::Wait(pressTime);
  // The slot may have been emptied during the wait. Leaving before the flag is set lets the click
  // of this press go through.
  if (keepPress_.empty()) co_return;
  // Set before the raise, so callbacks already see it, and no member is touched after a raise that
  // may destroy the listener.
  hasKeepPress = true;
  const Value target = ObjectValue(gameObject());
  keepPress_.Raise(std::span(&target, 1), "EventListener._KeepPress", this);
}

void EventListener::CaptureRestScale() {
  // Only the first capture counts. A later one could take a half-shrunk size as the rest scale,
  // and the object would get smaller with each press.
  if (scaleCaptured_) return;
  scaleCaptured_ = true;
  srcScale = transform()->localScale;
}

void EventListener::ScaleTo(float factor) {
  // A press before the first frame would otherwise shrink towards a rest scale of zero.
  CaptureRestScale();
  engine::Transform* t = transform();
  // The shrink and the restore kill each other (and anything else moving the transform), so
  // quick presses end at the rest scale rather than wherever the last tween was.
  engine::tween::Tweens::KillTarget(t, false);
  // The target comes from the rest scale and not from the current size, so repeated presses aim at
  // 0.9 each time and do not compound to 0.81.
  engine::tween::Scale(t, srcScale * factor, kScaleSeconds);
}

// No handle is needed here, as nothing is read from the listener after the raise.
void EventListener::OnEnable() {
  const Value target = ObjectValue(gameObject());
  onEnable_.Raise(std::span(&target, 1), "EventListener._OnEnable", this);
}

// Takes the scale before any press has changed it. If a press came first, ScaleTo has already
// captured it and this does nothing.
void EventListener::Start() { CaptureRestScale(); }

// The timer is stopped before the slots are emptied, so no long press can be raised during or
// after the teardown. Marked bindings go too, as cantCleared protects only against the clear and
// set operations.
void EventListener::OnDestroy() {
  StopRoutine(kTimerName);
  clickParameters_.clear();
  onClick_.Clear();
  onPress_.Clear();
  keepPress_.Clear();
  onEnable_.Clear();
}

namespace {

// Script tables as parameters are taken by reference, through an overload of their own; any
// other value goes to the general one.
using TablePtr = engine::lua::LuaTablePtr;

Value TableValue(TablePtr t) {
  // A null table becomes an empty value and not a reference holding null, which SameParameter
  // would dereference.
  if (!t) return {};
  // The type address is the tag by which SameParameter recognises a table. The engine-object part
  // stays empty, and the table travels in the shared pointer with its type erased.
  return ObjectRef{&engine::reflect::TypeOf<engine::lua::LuaTable>(),
                   {},
                   std::static_pointer_cast<void>(std::move(t))};
}

}  // namespace

// The three parameter operations are registered twice under one name, a table form and a general
// form, and both end in the same member function. The strings are the names scripts call, so
// renaming a C++ method must leave them as they are.
GS_REGISTRATION {
  using L = EventListener;
  const char* const kCallback = "callback";
  engine::reflect::ClassBuilder<L>("EventListener")
      .Doc("Script callbacks for pointer input on a widget: click, press, long press, hover, drag")
      .Method("Get", &L::Get, {"go"})
      .ReachesScripts()
      .Doc("The object's EventListener, added when missing; nil for nil")
      .Method("AddOnClickEvent", &L::AddOnClickEvent, {kCallback})
      .Doc("Adds a click callback f(go)")
      .Method("SetOnClickEvent", &L::SetOnClickEvent, {kCallback})
      .Doc("Clears the clearable parameter bindings, then makes f(go) the only click callback")
      .Method("RemoveOnClickEvent", &L::RemoveOnClickEvent, {kCallback})
      .Doc("Removes the last occurrence of a click callback; nil removes them all")
      .InstanceMethod("AddOnClickParameterEvent",
                      [](L& l, CallablePtr c, TablePtr p, bool keep) {
                        // A nil that arrives here as a null table is bound as an empty value, so
                        // the callback is still called on each click.
                        l.AddOnClickParameterEvent(std::move(c), TableValue(std::move(p)), keep);
                      },
                      {kCallback, "parameter", {"cantCleared", false}})
      .Doc(
          "Binds one more parameter (a table, by reference) to f(go, parameter), called per "
          "parameter on every click; cantCleared bindings survive the set operations")
      .Method("AddOnClickParameterEvent", &L::AddOnClickParameterEvent,
              {kCallback, "parameter", {"cantCleared", false}})
      .Doc("Binds one more parameter to f(go, parameter), called per parameter on every click")
      .InstanceMethod("SetOnClickParameterEvent",
                      [](L& l, CallablePtr c, TablePtr p) {
                        // There is no flag to pass on, because a binding made by a set operation
                        // is clearable.
                        l.SetOnClickParameterEvent(std::move(c), TableValue(std::move(p)));
                      },
                      {kCallback, "parameter"})
      .Doc(
          "Empties the click callbacks and the clearable bindings, then binds the table "
          "parameter to f")
      .Method("SetOnClickParameterEvent", &L::SetOnClickParameterEvent, {kCallback, "parameter"})
      .Doc("Empties the click callbacks and the clearable bindings, then binds parameter to f")
      .InstanceMethod("RemoveOnClickParameterEvent",
                      [](L& l, CallablePtr c, TablePtr p, bool keep) {
                        // The wrapper built here is a new one, so the match depends on
                        // SameParameter comparing the tables themselves. The flag must equal the
                        // one used when binding, or nothing is removed.
                        l.RemoveOnClickParameterEvent(std::move(c), TableValue(std::move(p)), keep);
                      },
                      {kCallback, "parameter", {"cantCleared", false}})
      .Doc("Unbinds the first binding of f to this very table with the same cantCleared")
      .Method("RemoveOnClickParameterEvent", &L::RemoveOnClickParameterEvent,
              {kCallback, "parameter", {"cantCleared", false}})
      .Doc("Unbinds the first binding of f to parameter with the same cantCleared")
      .Method("AddOnPressEvent", &L::AddOnPressEvent, {kCallback})
      .Doc("Adds f(go, pressed): true on press, false on release")
      .Method("SetOnPressEvent", &L::SetOnPressEvent, {kCallback})
      .Doc("Makes f(go, pressed) the only press callback")
      .Method("RemoveOnPressEvent", &L::RemoveOnPressEvent, {kCallback})
      .Doc("Removes the last occurrence of a press callback; nil removes them all")
      .Method("AddMouseEnterEvent", &L::AddMouseEnterEvent, {kCallback})
      .Doc("Adds f(go), raised when the pointer enters the object")
      .Method("SetMouseEnterEvent", &L::SetMouseEnterEvent, {kCallback})
      .Doc("Makes f(go) the only pointer-enter callback")
      .Method("RemoveMouseEnterEvent", &L::RemoveMouseEnterEvent, {kCallback})
      .Doc("Removes the last occurrence of a pointer-enter callback; nil removes them all")
      .Method("AddMouseExitEvent", &L::AddMouseExitEvent, {kCallback})
      .Doc("Adds f(go), raised when the pointer leaves the object")
      .Method("SetMouseExitEvent", &L::SetMouseExitEvent, {kCallback})
      .Doc("Makes f(go) the only pointer-exit callback")
      .Method("RemoveMouseExitEvent", &L::RemoveMouseExitEvent, {kCallback})
      .Doc("Removes the last occurrence of a pointer-exit callback; nil removes them all")
      .Method("AddOnDragEvent", &L::AddOnDragEvent, {kCallback})
      .Doc("Adds f(go, delta, under) for each drag step (under: the object under the pointer)")
      .Method("SetOnDragEvent", &L::SetOnDragEvent, {kCallback})
      .Doc("Makes f(go, delta, under) the only drag-step callback")
      .Method("RemoveOnDragEvent", &L::RemoveOnDragEvent, {kCallback})
      .Doc("Removes the last occurrence of a drag-step callback; nil removes them all")
      .Method("AddOnDragBeginEvent", &L::AddOnDragBeginEvent, {kCallback})
      .Doc("Adds f(go, delta), raised when a drag begins on the object")
      .Method("SetOnDragBeginEvent", &L::SetOnDragBeginEvent, {kCallback})
      .Doc("Makes f(go, delta) the only drag-begin callback")
      .Method("RemoveOnDragBeginEvent", &L::RemoveOnDragBeginEvent, {kCallback})
      .Doc("Removes the last occurrence of a drag-begin callback; nil removes them all")
      .Method("AddOnDragEndEvent", &L::AddOnDragEndEvent, {kCallback})
      .Doc("Adds f(go, delta), raised when the drag ends")
      .Method("SetOnDragEndEvent", &L::SetOnDragEndEvent, {kCallback})
      .Doc("Makes f(go, delta) the only drag-end callback")
      .Method("RemoveOnDragEndEvent", &L::RemoveOnDragEndEvent, {kCallback})
      .Doc("Removes the last occurrence of a drag-end callback; nil removes them all")
      .Method("AddKeepPress", &L::AddKeepPress, {kCallback, {"second", 0.5f}})
      .Doc("Sets the hold time to second, then adds the long-press callback f(go)")
      .Method("SetKeepPress", &L::SetKeepPress, {kCallback, {"second", 0.5f}})
      .Doc("Makes f(go) the only long-press callback, fired after holding second seconds")
      .Method("RemoveKeepPress", &L::RemoveKeepPress, {kCallback})
      .Doc("Turns the long press off (hold time 0) and removes f; nil removes every one")
      .Method("AddToggleEvent", &L::AddToggleEvent, {kCallback})
      .Doc("Adds f(isOn) to the value-changed event of the object's toggle, when it has one")
      .Method("SetToggleEvent", &L::SetToggleEvent, {kCallback})
      .Doc("Makes f(isOn) the only listener of the object's toggle, when it has one")
      .Method("AddSliderEvent", &L::AddSliderEvent, {kCallback})
      .Doc("Adds f(value) to the value-changed event of the object's slider, when it has one")
      .Method("SetSliderEvent", &L::SetSliderEvent, {kCallback})
      .Doc("Makes f(value) the only listener of the object's slider, when it has one")
      .Method("AddInputEvent", &L::AddInputEvent, {kCallback})
      .Doc("Adds f(text) to the value-changed event of the object's input field, when it has one")
      .Method("SetInputEvent", &L::SetInputEvent, {kCallback})
      .Doc("Makes f(text) the only listener of the object's input field, when it has one")
      .InstanceMethod("OnPointerClick", [](L& l, Value) { l.Click(); }, {{"eventData", nullptr}})
      .Doc("Handles a click as the event system does (eventData is not looked at)")
      .ReachesScripts()
      .InstanceMethod("OnPointerDown", [](L& l, Value) { l.Press(); }, {{"eventData", nullptr}})
      .Doc("Handles a press as the event system does (eventData is not looked at)")
      .ReachesScripts()
      .InstanceMethod("OnPointerUp", [](L& l, Value) { l.Release(); }, {{"eventData", nullptr}})
      .Doc("Handles a release as the event system does (eventData is not looked at)")
      .ReachesScripts()
      .Method("AddOnEnableEvent", &L::AddOnEnableEvent, {kCallback})
      .Doc("Adds f(go), raised whenever the listener becomes enabled")
      .Method("SetOnEnableEvent", &L::SetOnEnableEvent, {kCallback})
      .Doc("Makes f(go) the only enable callback")
      .Method("RemoveOnEnableEvent", &L::RemoveOnEnableEvent, {kCallback})
      .Doc("Removes the last occurrence of an enable callback; nil removes them all")
      .Property("allowScale", &L::allowScale, &L::SetAllowScale)
      .Serialized()
      .Doc("Whether a press shrinks the object to 0.9 of its first-frame scale and back");
}
