// An ordered list of script callbacks of one shape, as the pointer listeners keep them: add
// appends (the same function may be there several times and is then called as often), set
// replaces the whole list, remove drops the last occurrence (or everything, given nothing).
#pragma once

#include <span>
#include <vector>

#include "engine/reflect/Value.h"

namespace engine {
class Component;
}

class CallbackSlot {
 public:
  void Add(engine::reflect::CallablePtr callback);
  // A null callback leaves the slot empty.
  void Set(engine::reflect::CallablePtr callback);
  void Remove(const engine::reflect::CallablePtr& callback);
  void Clear() { callbacks_.clear(); }
  bool empty() const { return callbacks_.empty(); }
  size_t size() const { return callbacks_.size(); }

  // Calls the callbacks present when the raise starts, in list order, while `owner` lives (a
  // callback may destroy it at once; the rest are then skipped). A callback that throws is
  // logged under `where` and the rest still run; a script function logs its own error.
  void Raise(std::span<const engine::reflect::Value> args, const char* where,
             const engine::Component* owner) const;

 private:
  std::vector<engine::reflect::CallablePtr> callbacks_;
};

// Calls one callback under the same failure rule as CallbackSlot::Raise.
void CallLogged(const engine::reflect::CallablePtr& callback,
                std::span<const engine::reflect::Value> args, const char* where);
