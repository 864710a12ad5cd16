// "struct" on outside bytes: any format and data must unpack or raise a Lua error, never
// read out of bounds. The first byte is the format's length, then the format, then data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::lua::LuaState* lua = [] {
    engine::Log::SetConsole(false);
    static engine::lua::LuaState state;
    return &state;
  }();
  if (size == 0) return 0;
  size_t fmtLen = data[0] < size - 1 ? data[0] : size - 1;
  std::string fmt(reinterpret_cast<const char*>(data + 1), fmtLen);
  std::string bytes(reinterpret_cast<const char*>(data + 1 + fmtLen), size - 1 - fmtLen);
  lua_State* L = lua->L();
  lua_settop(L, 0);
  lua_getglobal(L, "require");
  lua_pushstring(L, "struct");
  lua_call(L, 1, 1);
  lua_getfield(L, 1, "unpack");
  lua_pushlstring(L, fmt.data(), fmt.size());
  lua_pushlstring(L, bytes.data(), bytes.size());
  if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0 && !lua_isstring(L, -1)) {
    std::fprintf(stderr, "fuzz_struct_unpack: error without a message\n");
    std::abort();
  }
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
