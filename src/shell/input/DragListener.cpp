/*
 * Turns the drag events of an object into script callbacks, then hands the same event to a scroll
 * view further up the hierarchy. Begin, step and end follow one course: take a handle to the
 * listener, raise the matching slot, and look for a scroll view only if the handle still resolves.
 * The potential-drag event goes straight to the scroll view, with no callback. The registration at
 * the end exposes Get and the slot operations to scripts by name.
 */
#include "shell/input/DragListener.h"

#include <array>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/widgets/ScrollRect.h"

using engine::GameObject;
using engine::reflect::Value;

namespace {
Value ObjectValue(GameObject* go) { return engine::reflect::Convert<GameObject*>::To(go); }
}  // namespace

DragListener* DragListener::Get(GameObject* go) {
  if (!go) return nullptr;
  auto* l = go->GetComponent<DragListener>();
  return l ? l : go->AddComponent<DragListener>();
}

engine::ScrollRect* DragListener::ScrollAbove() const {
  // A scroll view on this very object gets the drag from the event system itself.
  if (GetComponent<engine::ScrollRect>()) return nullptr;
  // The walk starts at the parent and passes over disabled scroll views, so with a disabled view
  // nested in an enabled one, the outer one gets the drag. It is repeated for each event, so
  // reparenting the object or disabling a view during a drag changes who receives the next event.
  for (engine::Transform* t = transform()->parent(); t; t = t->parent())
    if (auto* s = t->gameObject()->GetComponent<engine::ScrollRect>(); s && s->isActiveAndEnabled())
      return s;
  return nullptr;
}

void DragListener::OnInitializePotentialDrag(engine::PointerEventData& e) {
  if (engine::ScrollRect* s = ScrollAbove()) s->OnInitializePotentialDrag(e);
}

void DragListener::OnBeginDrag(engine::PointerEventData& e) {
  // A callback may destroy this component, and ScrollAbove reads its transform, so the handle has
  // to be taken before the raise and tested after it.
  engine::Handle<DragListener> self(this);
  const std::array<Value, 2> args{ObjectValue(gameObject()), Value(e.delta)};
  onDragBegin_.Raise(args, "DragListener._OnDragBegin", this);
  if (!self.Get()) return;
  if (engine::ScrollRect* s = ScrollAbove()) s->OnBeginDrag(e);
}

void DragListener::OnDrag(engine::PointerEventData& e) {
  engine::Handle<DragListener> self(this);
  const std::array<Value, 3> args{ObjectValue(gameObject()), Value(e.delta),
                                  ObjectValue(e.currentRaycastObject())};
  onDrag_.Raise(args, "DragListener._OnDrag", this);
  // Without this test a step callback that destroys the dragged item would leave the search below
  // running on a dead component.
  if (!self.Get()) return;
  if (engine::ScrollRect* s = ScrollAbove()) s->OnDrag(e);
}

void DragListener::OnEndDrag(engine::PointerEventData& e) {
  engine::Handle<DragListener> self(this);
  const std::array<Value, 2> args{ObjectValue(gameObject()), Value(e.delta)};
  onDragEnd_.Raise(args, "DragListener._OnDragEnd", this);
  if (!self.Get()) return;
  if (engine::ScrollRect* s = ScrollAbove()) s->OnEndDrag(e);
}

// Lets go of the callbacks at destruction, so the slots no longer hold script functions however
// long the component's memory stays around.
void DragListener::OnDestroy() {
  onDrag_.Clear();
  onDragBegin_.Clear();
  onDragEnd_.Clear();
}

GS_REGISTRATION {
  using D = DragListener;
  const char* const kCallback = "callback";
  engine::reflect::ClassBuilder<D>("DragListener")
      .Hidden()
      .Doc("Script callbacks for drags on an object; the drag still reaches a scroll view above")
      .Method("Get", &D::Get, {"go"})
      .ReachesScripts()
      .Doc("The object's DragListener, added when missing; nil for nil")
      .Method("AddOnDragEvent", &D::AddOnDragEvent, {kCallback})
      .Doc("Adds f(go, delta, under) for each drag step (under: the object under the pointer)")
      .Method("SetOnDragEvent", &D::SetOnDragEvent, {kCallback})
      .Doc("Makes f(go, delta, under) the only drag-step callback")
      .Method("RemoveOnDragEvent", &D::RemoveOnDragEvent, {kCallback})
      .Doc("Removes the last occurrence of a drag-step callback; nil removes them all")
      .Method("AddOnDragBeginEvent", &D::AddOnDragBeginEvent, {kCallback})
      .Doc("Adds f(go, delta), raised when a drag begins on the object")
      .Method("SetOnDragBeginEvent", &D::SetOnDragBeginEvent, {kCallback})
      .Doc("Makes f(go, delta) the only drag-begin callback")
      .Method("RemoveOnDragBeginEvent", &D::RemoveOnDragBeginEvent, {kCallback})
      .Doc("Removes the last occurrence of a drag-begin callback; nil removes them all")
      .Method("AddOnDragEndEvent", &D::AddOnDragEndEvent, {kCallback})
      .Doc("Adds f(go, delta), raised when the drag ends")
      .Method("SetOnDragEndEvent", &D::SetOnDragEndEvent, {kCallback})
      .Doc("Makes f(go, delta) the only drag-end callback")
      .Method("RemoveOnDragEndEvent", &D::RemoveOnDragEndEvent, {kCallback})
      .Doc("Removes the last occurrence of a drag-end callback; nil removes them all");
}
