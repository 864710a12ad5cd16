// The machine's own native modules (the others come from LuaJIT, lua-cjson and LPeg).
#pragma once

struct lua_State;

namespace engine::lua {

// "struct": pack, unpack and size of binary records.
int luaopen_struct(lua_State* L);
// "pb": protobuf messages from descriptor sets.
int luaopen_pb(lua_State* L);

}  // namespace engine::lua
