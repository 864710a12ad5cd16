# Fonts: FreeType rasterises the glyphs of the text engine. Linked from its archive, with the
# PNG and Brotli decoders it needs for colour glyphs and WOFF2 (zlib and bzip2 stay shared:
# libzip needs them anyway).
find_package(Freetype REQUIRED)
target_include_directories(gs_engine SYSTEM PUBLIC ${FREETYPE_INCLUDE_DIRS})
gs_link_archives(gs_engine PUBLIC freetype png16 brotlidec brotlicommon)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
target_link_libraries(gs_engine PUBLIC ZLIB::ZLIB BZip2::BZip2 m)
