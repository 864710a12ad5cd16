/*
 * Keeps the registered clearing functions in one list, made on first use, and runs them in the
 * order they were added.
 */
#include "engine/runtime/ScriptCallbacks.h"

#include <vector>

namespace engine::ScriptCallbacks {

namespace {
std::vector<std::function<void()>>& Clears() {
  static std::vector<std::function<void()>> clears;
  return clears;
}
}  // namespace

void OnClear(std::function<void()> clear) { Clears().push_back(std::move(clear)); }

void ClearAll() {
  for (const auto& c : Clears()) c();
}

}  // namespace engine::ScriptCallbacks
