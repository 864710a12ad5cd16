#include "engine/ui/widgets/ListenerList.h"

namespace engine {

namespace {

// A script passing the same function twice hands over two callables; the binding layer
// tells whether they wrap the same function when it can.
template <class C>
bool SameTarget(const C& a, const C& b) {
  if constexpr (requires { a.SameAs(b); })
    return a.SameAs(b);
  else
    return false;
}

}  // namespace

bool SameCallable(const reflect::CallablePtr& a, const reflect::CallablePtr& b) {
  if (!a || !b) return false;
  return a.get() == b.get() || SameTarget(*a, *b);
}

}  // namespace engine
