// A widget's event (a button's click, a slider's new value): an ordered list of listeners
// that engine code fills with std::function and scripts fill with their functions through
// AddListener / RemoveListener / RemoveAllListeners / Invoke.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "engine/reflect/Value.h"

namespace engine {

// Whether two callables are the same listener (a script passing the same function twice).
bool SameCallable(const reflect::CallablePtr& a, const reflect::CallablePtr& b);

template <class... A>
class ListenerList {
 public:
  using Fn = std::function<void(A...)>;

  // Adds an engine listener; the id removes it again.
  int AddListener(Fn fn) {
    int id = nextId_++;
    entries_.push_back({id, std::move(fn), nullptr});
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
  }

  // A script listener: fn calls the script function, `identity` is what it was made from,
  // so RemoveListener with the same function finds it.
  void AddListener(Fn fn, reflect::CallablePtr identity) {
    entries_.push_back({nextId_++, std::move(fn), std::move(identity)});
  }
  // Removes the first listener made from this function; false when there is none.
  bool RemoveListener(const reflect::CallablePtr& identity) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->identity && SameCallable(it->identity, identity)) {
        entries_.erase(it);
        return true;
      }
    return false;
  }
  void RemoveAllListeners() { entries_.clear(); }
  size_t listenerCount() const { return entries_.size(); }

  // Calls every listener present when the call starts, in the order added; a listener
  // removed by an earlier one in the same call is skipped.
  void Invoke(A... args) {
    std::vector<int> ids;
    ids.reserve(entries_.size());
    for (const Entry& e : entries_) ids.push_back(e.id);
    for (int id : ids) {
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [id](const Entry& e) { return e.id == id; });
      if (it == entries_.end()) continue;
      Fn fn = it->fn;  // the listener may remove itself while it runs
      fn(args...);
    }
  }

 private:
  struct Entry {
    int id;
    Fn fn;
    reflect::CallablePtr identity;
  };
  std::vector<Entry> entries_;
  int nextId_ = 1;
};

}  // namespace engine
