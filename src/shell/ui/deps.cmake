# Rich text: the tag and markup patterns are PCRE2 regular expressions (8-bit, UTF-8).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_link_libraries(gs_shell PRIVATE PkgConfig::PCRE2)
