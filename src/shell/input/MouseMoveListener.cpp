/*
 * Turns the engine's pointer enter and exit notifications into script callbacks. Callbacks are
 * kept in two slots, one per direction, and each notification raises its slot with one argument,
 * the object the component sits on. Scripts reach the component through Get and then add, set or
 * remove callbacks on it. Both slots are emptied when the component is destroyed.
 */
#include "shell/input/MouseMoveListener.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"

using engine::reflect::Value;

// A second call on the same object finds the component the first one added, so callbacks
// registered through either call share the same two slots. A null object gets null back and
// nothing is added.
MouseMoveListener* MouseMoveListener::Get(engine::GameObject* go) {
  if (!go) return nullptr;
  auto* l = go->GetComponent<MouseMoveListener>();
  return l ? l : go->AddComponent<MouseMoveListener>();
}

void MouseMoveListener::OnPointerEnter(engine::PointerEventData&) {
  // The span passed to Raise points at this local, so it has to stay alive until Raise returns.
  const Value target = engine::reflect::Convert<engine::GameObject*>::To(gameObject());
  onMouseEnter_.Raise(std::span(&target, 1), "MouseMoveListener._OnMouseEnter", this);
}

void MouseMoveListener::OnPointerExit(engine::PointerEventData&) {
  const Value target = engine::reflect::Convert<engine::GameObject*>::To(gameObject());
  onMouseExit_.Raise(std::span(&target, 1), "MouseMoveListener._OnMouseExit", this);
}

void MouseMoveListener::OnDestroy() {
  onMouseEnter_.Clear();
  onMouseExit_.Clear();
}

GS_REGISTRATION {
  using M = MouseMoveListener;
  const char* const kCallback = "callback";
  engine::reflect::ClassBuilder<M>("MouseMoveListener")
      .Hidden()
      .Doc("Script callbacks for the pointer entering and leaving an object")
      .Method("Get", &M::Get, {"go"})
      .ReachesScripts()
      .Doc("The object's MouseMoveListener, added when missing; nil for nil")
      .Method("AddMouseEnterEvent", &M::AddMouseEnterEvent, {kCallback})
      .Doc("Adds f(go), raised when the pointer enters the object")
      .Method("SetMouseEnterEvent", &M::SetMouseEnterEvent, {kCallback})
      .Doc("Makes f(go) the only pointer-enter callback")
      .Method("RemoveMouseEnterEvent", &M::RemoveMouseEnterEvent, {kCallback})
      .Doc("Removes the last occurrence of a pointer-enter callback; nil removes them all")
      .Method("AddMouseExitEvent", &M::AddMouseExitEvent, {kCallback})
      .Doc("Adds f(go), raised when the pointer leaves the object")
      .Method("SetMouseExitEvent", &M::SetMouseExitEvent, {kCallback})
      .Doc("Makes f(go) the only pointer-exit callback")
      .Method("RemoveMouseExitEvent", &M::RemoveMouseExitEvent, {kCallback})
      .Doc("Removes the last occurrence of a pointer-exit callback; nil removes them all");
}
