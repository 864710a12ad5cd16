# Clip decoders: libvorbisfile (Ogg Vorbis) and libmpg123 (MP3), linked at build time since any
# run may play a clip. The audio device is SDL's, opened at run time by the window player only.
find_package(PkgConfig REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
pkg_check_modules(GS_AUDIO REQUIRED IMPORTED_TARGET vorbisfile libmpg123)
target_include_directories(gs_engine PRIVATE ${SDL2_INCLUDE_DIRS})
target_link_libraries(gs_engine PRIVATE PkgConfig::GS_AUDIO)
