// The Lua source run into every machine before scripts: value types, frame events, waiting
// coroutines and the binding's helpers.
#pragma once

namespace engine::lua {

const char* PreludeSource();

}  // namespace engine::lua
