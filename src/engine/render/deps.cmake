# The window backend (SDL2) and PNG screenshots (stb_image_write from Debian's compiled stb).
find_package(SDL2 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GS_RENDER_STB REQUIRED stb)
# SDL is opened at run time when a window is wanted (engine/runtime/SharedLibrary): only its
# headers are needed here. The window tests link it to post events to it.
target_include_directories(gs_engine PRIVATE ${SDL2_INCLUDE_DIRS})
target_include_directories(gs_engine SYSTEM PRIVATE ${GS_RENDER_STB_INCLUDE_DIRS})
gs_link_archives(gs_engine PUBLIC stb)
target_link_libraries(gs_engine PRIVATE ${CMAKE_DL_LIBS})
