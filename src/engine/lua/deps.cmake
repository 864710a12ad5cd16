# The Lua machine: LuaJIT linked statically, with Debian's cjson and LPeg archives (their
# pkg-config files want lua5.1.pc, so they are linked by path) and libprotobuf for "pb".
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUAJIT REQUIRED luajit)
find_package(Protobuf REQUIRED)
find_library(GS_LUAJIT_STATIC NAMES libluajit-5.1.a REQUIRED)
find_library(GS_LUA_CJSON_STATIC NAMES liblua5.1-cjson.a REQUIRED)
find_library(GS_LUA_LPEG_STATIC NAMES liblua5.1-lpeg.a REQUIRED)
target_include_directories(gs_engine SYSTEM PUBLIC ${LUAJIT_INCLUDE_DIRS})
target_link_libraries(gs_engine PUBLIC ${GS_LUA_CJSON_STATIC} ${GS_LUA_LPEG_STATIC} ${GS_LUAJIT_STATIC}
                      protobuf::libprotobuf ${CMAKE_DL_LIBS} m)
