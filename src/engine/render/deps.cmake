# The window backend (SDL2) and PNG screenshots (stb_image_write from Debian's compiled stb).
find_package(SDL2 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GS_RENDER_STB REQUIRED IMPORTED_TARGET stb)
# SDL is public so the window tests can post events to it.
target_link_libraries(gs_engine PUBLIC SDL2::SDL2 PRIVATE PkgConfig::GS_RENDER_STB)
