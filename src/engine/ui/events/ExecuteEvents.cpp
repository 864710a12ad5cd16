#include "engine/ui/events/ExecuteEvents.h"

#include <exception>
#include <vector>

#include "engine/object/Transform.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

// Objects already marked for destruction take no more events, though they live until the
// end of the frame.
bool Receives(const Component* c) {
  return c && c->isActiveAndEnabled() && !c->IsDestroyPending() &&
         !c->gameObject()->IsDestroyPending();
}

}  // namespace

bool ExecuteEvents::ExecuteOn(GameObject* target, const Probe& callIfHandler) {
  if (!target) return false;
  // Snapshot first: a handler may add or remove components of this very object.
  std::vector<Handle<Component>> candidates;
  for (const auto& c : target->components()) candidates.emplace_back(c.get());
  const std::string objectName = target->GetName();  // the handler may destroy the object
  bool any = false;
  for (const Handle<Component>& h : candidates) {
    Component* c = h.Get();
    if (!Receives(c)) continue;
    const std::string& typeName = c->GetType().name;
    try {
      any = callIfHandler(c) || any;
    } catch (const std::exception& e) {
      any = true;
      Log::Error("event handler " + typeName + " on " + objectName + " failed: " + e.what());
    }
  }
  return any;
}

bool ExecuteEvents::HasHandler(const GameObject* go, const Probe& isHandler) {
  if (!go) return false;
  for (const auto& c : go->components())
    if (Receives(c.get()) && isHandler(c.get())) return true;
  return false;
}

GameObject* ExecuteEvents::FindHandler(GameObject* root, const Probe& isHandler) {
  for (Transform* t = root ? root->transform() : nullptr; t; t = t->parent())
    if (HasHandler(t->gameObject(), isHandler)) return t->gameObject();
  return nullptr;
}

}  // namespace engine
