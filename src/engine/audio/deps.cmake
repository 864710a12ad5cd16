# Clip decoders: libvorbisfile (Ogg Vorbis) and libmpg123 (MP3), linked at build time since any
# run may play a clip. Vorbis comes from its archives (Debian ships no libmpg123 archive). The
# audio device is SDL's, opened at run time by the window player only.
find_package(PkgConfig REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
pkg_check_modules(GS_VORBIS REQUIRED vorbisfile)
pkg_check_modules(GS_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_include_directories(gs_engine SYSTEM PRIVATE ${SDL2_INCLUDE_DIRS} ${GS_VORBIS_INCLUDE_DIRS})
gs_link_archives(gs_engine PUBLIC vorbisfile vorbis ogg)
target_link_libraries(gs_engine PRIVATE PkgConfig::GS_MPG123 m)
