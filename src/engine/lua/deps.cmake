# The Lua machine: LuaJIT linked statically, with Debian's cjson and LPeg archives (their
# pkg-config files want lua5.1.pc, so they are linked by path) and libprotobuf for "pb", from its
# archive too (as a shared library it alone was a third of the symbols the loader looked up).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUAJIT REQUIRED luajit)
find_package(Protobuf REQUIRED)
find_library(GS_LUAJIT_STATIC NAMES libluajit-5.1.a REQUIRED)
find_library(GS_LUA_CJSON_STATIC NAMES liblua5.1-cjson.a REQUIRED)
find_library(GS_LUA_LPEG_STATIC NAMES liblua5.1-lpeg.a REQUIRED)
target_include_directories(gs_engine SYSTEM PUBLIC ${LUAJIT_INCLUDE_DIRS})
target_include_directories(gs_engine SYSTEM PUBLIC ${Protobuf_INCLUDE_DIRS})
target_link_libraries(gs_engine PUBLIC ${GS_LUA_CJSON_STATIC} ${GS_LUA_LPEG_STATIC} ${GS_LUAJIT_STATIC})
gs_link_archives(gs_engine PUBLIC protobuf)
target_link_libraries(gs_engine PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

# The prelude is a Lua file, checked with LuaJIT's own parser by a host tool linked with the
# same static LuaJIT (without the sanitizer and fuzzer flags of the build), then embedded.
add_executable(gs_lua_syntax_check ${CMAKE_CURRENT_LIST_DIR}/LuaSyntaxCheck.c)
set_property(TARGET gs_lua_syntax_check PROPERTY COMPILE_OPTIONS "")
set_property(TARGET gs_lua_syntax_check PROPERTY LINK_OPTIONS "")
target_include_directories(gs_lua_syntax_check SYSTEM PRIVATE ${LUAJIT_INCLUDE_DIRS})
target_link_libraries(gs_lua_syntax_check PRIVATE ${GS_LUAJIT_STATIC} ${CMAKE_DL_LIBS} m)
set(GS_PRELUDE_LUA ${CMAKE_CURRENT_LIST_DIR}/prelude.lua)
set(GS_PRELUDE_INC ${CMAKE_CURRENT_BINARY_DIR}/generated/engine/lua/PreludeBytes.inc)
add_custom_command(
  OUTPUT ${GS_PRELUDE_INC}
  COMMAND gs_lua_syntax_check ${GS_PRELUDE_LUA}
  COMMAND ${CMAKE_COMMAND} -DIN=${GS_PRELUDE_LUA} -DOUT=${GS_PRELUDE_INC} -DNAME=kPreludeBytes
          -P ${CMAKE_CURRENT_LIST_DIR}/EmbedText.cmake
  DEPENDS ${GS_PRELUDE_LUA} ${CMAKE_CURRENT_LIST_DIR}/EmbedText.cmake gs_lua_syntax_check
  COMMENT "Checking and embedding prelude.lua"
  VERBATIM)
target_sources(gs_engine PRIVATE ${GS_PRELUDE_INC})
target_include_directories(gs_engine PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
