// The engine's own callbacks that scripts hand in: log lines, low memory, canvas rebuilds,
// camera renders, driven layouts, text-field validation, the advertising identifier. Each
// lives beside the code that raises it; this is where they are all forgotten at once, when
// the machine whose functions they hold closes (a Restart makes a new one, whose scripts hand
// theirs in again).
#pragma once

#include <functional>

namespace engine::ScriptCallbacks {

// Adds a function that empties one holder (called from registrations).
void OnClear(std::function<void()> clear);
// Empties every holder.
void ClearAll();

}  // namespace engine::ScriptCallbacks
