# Zip archives through libzip (deflate, bzip2, PKWARE and AES passwords); bzip2 byte arrays
# through libbz2; zlib for the WinZip AES entries libzip cannot check itself.
find_package(libzip CONFIG REQUIRED)
find_package(BZip2 REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(gs_shell PRIVATE libzip::zip BZip2::BZip2 ZLIB::ZLIB)
