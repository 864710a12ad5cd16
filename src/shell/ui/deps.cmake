# Rich text: the tag and markup patterns are PCRE2 regular expressions (8-bit, UTF-8).
find_package(PkgConfig REQUIRED)
# Linked from its archive: one library less for the loader to map at every start.
pkg_check_modules(PCRE2 REQUIRED libpcre2-8)
target_include_directories(gs_shell SYSTEM PRIVATE ${PCRE2_INCLUDE_DIRS})
gs_link_archives(gs_shell PUBLIC pcre2-8)
