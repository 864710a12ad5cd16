// Sends an event to the components of an object that implement its handler interface, or to
// the first object up the hierarchy that has one. Handlers may destroy or disable anything
// while they run: each is looked up again before it is called, and a handler that throws is
// logged without stopping the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>

#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/ui/events/EventHandlers.h"

namespace engine {

class ExecuteEvents {
 public:
  // c as an H, or null. A cross-cast through the handler interfaces' virtual bases walks the
  // type's whole base graph (comparing type names), and every event asks it of every
  // component on its way, so the answer is kept per dynamic type: that type fixes where the
  // H part lies from the Component part.
  template <class H>
  static H* HandlerOf(Component* c) {
    struct Entry {
      const std::type_info* type = nullptr;
      bool handles = false;
      std::ptrdiff_t offset = 0;
    };
    static Entry cache[64];
    const std::type_info* type = &typeid(*c);
    Entry& e = cache[(reinterpret_cast<std::uintptr_t>(type) >> 4) & 63];
    if (e.type != type) {
      H* h = dynamic_cast<H*>(c);
      e.handles = h != nullptr;
      e.offset = h ? reinterpret_cast<char*>(h) - reinterpret_cast<char*>(c) : 0;
      e.type = type;
    }
    return e.handles ? reinterpret_cast<H*>(reinterpret_cast<char*>(c) + e.offset) : nullptr;
  }

  // Calls fn on every active, enabled component of target implementing H, in component
  // order. True when there was at least one.
  template <class H, class F>
  static bool Execute(GameObject* target, F&& fn) {
    return ExecuteOn(target, [&](Component* c) {
      H* h = HandlerOf<H>(c);
      if (!h) return false;
      fn(*h);
      return true;
    });
  }

  template <class H>
  static bool CanHandle(const GameObject* go) {
    return HasHandler(go, [](Component* c) { return HandlerOf<H>(c) != nullptr; });
  }

  // The first object from root upward with a component that handles H, or null.
  template <class H>
  static GameObject* GetEventHandler(GameObject* root) {
    return FindHandler(root, [](Component* c) { return HandlerOf<H>(c) != nullptr; });
  }

  // Execute on GetEventHandler<H>(root); returns the object that handled it (a handle: the
  // handler may have destroyed it).
  template <class H, class F>
  static Handle<GameObject> ExecuteHierarchy(GameObject* root, F&& fn) {
    Handle<GameObject> target(GetEventHandler<H>(root));
    if (target.Get()) Execute<H>(target.Get(), std::forward<F>(fn));
    return target;
  }

 private:
  using Probe = std::function<bool(Component*)>;
  static bool ExecuteOn(GameObject* target, const Probe& callIfHandler);
  static bool HasHandler(const GameObject* go, const Probe& isHandler);
  static GameObject* FindHandler(GameObject* root, const Probe& isHandler);
};

}  // namespace engine
