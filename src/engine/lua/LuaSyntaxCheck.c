/* Build-time check of the Lua sources the engine embeds: loads each file with the parser of
   the LuaJIT the engine links (without running it) and fails with "file:line: message" on a
   syntax error. */
#include <lauxlib.h>
#include <lua.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE.lua...\n", argv[0]);
    return 2;
  }
  lua_State* L = luaL_newstate();
  if (!L) {
    fprintf(stderr, "%s: cannot create a Lua state\n", argv[0]);
    return 1;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (luaL_loadfile(L, argv[i]) != 0) {
      fprintf(stderr, "%s\n", lua_tostring(L, -1));
      failed = 1;
    }
    lua_settop(L, 0);
  }
  lua_close(L);
  return failed;
}
