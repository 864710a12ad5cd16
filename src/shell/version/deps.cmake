# Update packages are checked with OpenSSL's digests and Ed25519 signatures.
target_link_libraries(gs_shell PRIVATE OpenSSL::Crypto)
