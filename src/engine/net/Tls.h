// Certificate trust shared by the HTTP and WebSocket clients: the system store, plus one
// extra CA file when the player is told of one (a development server's own CA).
#pragma once

#include <string>

namespace engine::net {

// The system store as a hashed folder: a handshake reads only the issuers it needs, where the
// single bundle file would be parsed whole (a few hundred certificates, tens of milliseconds
// on the main thread and about 1 MB kept).
inline constexpr char kSystemCaFolder[] = "/etc/ssl/certs";

// Trusts the certificates of a PEM file in addition to the system store, for connections
// started from now on. An empty path goes back to the system store alone. A file that cannot
// be read or holds no certificate is logged as a warning and trusts nothing extra; false then.
bool SetExtraCaFile(const std::string& path);
const std::string& ExtraCaFile();

namespace detail {
// Changes whenever the trusted set does, so pooled connections verified under the old set
// can be dropped.
unsigned TrustGeneration();
// Adds the extra certificates to an OpenSSL X509_STORE (passed untyped so that this header
// stays free of OpenSSL).
void AddExtraCas(void* x509Store);
}  // namespace detail

}  // namespace engine::net
