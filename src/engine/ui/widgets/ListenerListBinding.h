// Registers a widget event class for scripts: `ev:AddListener(f)`, `ev:RemoveListener(f)`,
// `ev:RemoveAllListeners()`, `ev:Invoke(...)`. Included only by registration code.
#pragma once

#include <memory>
#include <string>

#include "engine/reflect/Bind.h"
#include "engine/ui/widgets/ListenerList.h"

namespace engine {

template <class E, class Outer, class... A>
void RegisterListenerList(const std::string& name) {
  reflect::ClassBuilder<E>(name)
      .template Outer<Outer>()
      .InstanceMethod("AddListener",
                      [](E& e, reflect::CallablePtr f) {
                        if (!f) throw reflect::ArgumentError("AddListener: a function expected");
                        auto call = reflect::Convert<std::function<void(A...)>>::From(f);
                        e.AddListener(std::move(call), std::move(f));
                      })
      .InstanceMethod("RemoveListener",
                      [](E& e, reflect::CallablePtr f) {
                        if (f) e.RemoveListener(f);
                      })
      .InstanceMethod("RemoveAllListeners", [](E& e) { e.RemoveAllListeners(); })
      .InstanceMethod("Invoke", [](E& e, A... args) { e.Invoke(args...); })
      .Property("listenerCount", [](E& e) { return static_cast<int>(e.listenerCount()); });
}

}  // namespace engine
