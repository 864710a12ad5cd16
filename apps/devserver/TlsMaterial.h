// The devserver's TLS identity: a local CA and a server certificate for "localhost" and
// 127.0.0.1 signed by it, created on first start and reused afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/runtime/Result.h"

namespace devserver {

struct TlsFiles {
  std::filesystem::path caCert;  // what clients trust (--ca-file)
  std::filesystem::path caKey;
  std::filesystem::path serverCert;  // what the server presents
  std::filesystem::path serverKey;
  bool createdCa = false;
  bool createdServer = false;
};

// Uses folder/ca.pem, ca-key.pem, server.pem and server-key.pem when they load and the server
// certificate has not expired; otherwise writes new ones (a new server certificate under the
// existing CA when only the server pair is missing or stale). Keys are written owner-only.
// Fails with the reason when the folder or the keys cannot be made.
engine::Result<TlsFiles> EnsureTlsFiles(const std::filesystem::path& folder);

}  // namespace devserver
