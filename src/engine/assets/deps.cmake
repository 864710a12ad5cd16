# Image decoding for textures: Debian's libstb-dev ships the compiled stb implementations.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GS_STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(gs_engine PRIVATE PkgConfig::GS_STB)
