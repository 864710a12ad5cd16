# HTTP on libcurl's multi interface; WebSocket on Boost.Beast (header-only) over OpenSSL.
# Only the net .cpp files include these headers.
find_package(CURL REQUIRED)
find_package(Boost 1.74 REQUIRED)
target_link_libraries(gs_engine PRIVATE CURL::libcurl Boost::headers OpenSSL::SSL OpenSSL::Crypto)
