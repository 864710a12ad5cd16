# HTTP on libcurl's multi interface; WebSocket on Boost.Beast (header-only) over OpenSSL.
# Only the net .cpp files include these headers.
find_package(CURL REQUIRED)
find_package(Boost 1.74 REQUIRED)
# libcurl is opened at run time (HttpRequest.cpp): its headers only.
target_include_directories(gs_engine PRIVATE ${CURL_INCLUDE_DIRS})
target_link_libraries(gs_engine PRIVATE Boost::headers OpenSSL::SSL OpenSSL::Crypto ${CMAKE_DL_LIBS})
