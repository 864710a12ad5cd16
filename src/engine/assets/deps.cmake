# Image decoding for textures: Debian's libstb-dev ships the compiled stb implementations.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GS_STB REQUIRED stb)
target_include_directories(gs_engine SYSTEM PRIVATE ${GS_STB_INCLUDE_DIRS})
gs_link_archives(gs_engine PUBLIC stb)
target_link_libraries(gs_engine PUBLIC m)
