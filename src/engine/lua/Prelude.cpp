// The Lua side of the machine lives in prelude.lua: value types with shared metatables, the
// frame events and the waiting coroutines, and the small helpers the generated bindings use.
// The build checks it with LuaJIT's parser and embeds its bytes here.
#include "engine/lua/Prelude.h"

namespace engine::lua {

namespace {
#include "engine/lua/PreludeBytes.inc"
}  // namespace

const char* PreludeSource() { return reinterpret_cast<const char*>(kPreludeBytes); }

}  // namespace engine::lua
