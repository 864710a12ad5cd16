// Registers a widget event class for scripts: `ev:AddListener(f)`, `ev:RemoveListener(f)`,
// `ev:RemoveAllListeners()`, `ev:Invoke(...)`. Included only by registration code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/Bind.h"
#include "engine/ui/widgets/ListenerList.h"

namespace engine {

// `doc` describes the event; `invokeParams` names what Invoke hands each listener.
template <class E, class Outer, class... A>
void RegisterListenerList(const std::string& name, std::string doc,
                          std::vector<reflect::Param> invokeParams = {}) {
  // The listener's shape for the docs: it is called as Invoke is.
  reflect::TypeRef listener = reflect::TypeRefOf<std::function<void(A...)>>();
  // Copied now because invokeParams is moved into the Invoke registration further down.
  auto names = std::make_shared<std::vector<std::string>>();
  for (const reflect::Param& p : invokeParams) names->push_back(p.name);
  // Names are attached only when there is one per argument; an event with arguments but no names
  // given keeps its listener type unnamed.
  if (names->size() == sizeof...(A)) listener.argNames = std::move(names);
  reflect::ClassBuilder<E>(name)
      .template Outer<Outer>()
      .Doc(std::move(doc))
      .InstanceMethod("AddListener",
                      [](E& e, reflect::CallablePtr f) {
                        // Adding nothing is an error the script hears about, whereas
                        // RemoveListener lets it pass.
                        if (!f) throw reflect::ArgumentError("AddListener: a function expected");
                        // Must read f before the next line moves it into the list as the
                        // listener's identity.
                        auto call = reflect::Convert<std::function<void(A...)>>::From(f);
                        e.AddListener(std::move(call), std::move(f));
                      },
                      {"listener"})
      .Doc("Adds a function called on every raise, after those added before it")
      .InstanceMethod("RemoveListener",
                      [](E& e, reflect::CallablePtr f) {
                        // Matches on the stored identity, since two std::function objects cannot
                        // be compared with each other.
                        if (f) e.RemoveListener(f);
                      },
                      {"listener"})
      .Doc("Removes the first listener added with this function (nothing when there is none)")
      .InstanceMethod("RemoveAllListeners", [](E& e) { e.RemoveAllListeners(); })
      .Doc("Removes every listener")
      .InstanceMethod(
          "Invoke", [](E& e, A... args) { e.Invoke(args...); }, std::move(invokeParams))
      .ReachesScripts()
      .Doc("Calls the listeners present now, in the order added, as the widget does")
      .Property("listenerCount", [](E& e) { return static_cast<int>(e.listenerCount()); })
      .Doc("How many listeners the event holds");
  // Runs once the builder has recorded the methods. A bare CallablePtr says nothing about
  // arguments, so the parameter of both methods is replaced with the typed listener shape.
  for (reflect::MethodInfo& m : reflect::TypeOf<E>().methods)
    if ((m.name == "AddListener" || m.name == "RemoveListener") && m.params.size() == 1)
      m.params[0] = listener;
}

}  // namespace engine
