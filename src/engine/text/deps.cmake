# Fonts: FreeType rasterises the glyphs of the text engine.
find_package(Freetype REQUIRED)
target_link_libraries(gs_engine PUBLIC Freetype::Freetype)
