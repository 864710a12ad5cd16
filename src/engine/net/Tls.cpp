/*
 * Keeps one shared list of parsed extra certificates, which SetExtraCaFile replaces whole and
 * AddExtraCas puts into a client's OpenSSL store.
 */
#include "engine/net/Tls.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/runtime/Log.h"

namespace engine::net {

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

struct ExtraCas {
  unsigned generation = 0;
  std::string path;
  std::vector<std::unique_ptr<X509, X509Free>> certs;
};

ExtraCas& Extra() {
  static ExtraCas e;
  return e;
}

}  // namespace

bool SetExtraCaFile(const std::string& path) {
  ExtraCas& e = Extra();
  // Counts up on every call, even a failing one or a repeated path, because the old set is dropped
  // before the new file is opened.
  ++e.generation;
  e.path.clear();
  e.certs.clear();
  if (path.empty()) return true;
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) {
    Log::Warning("CA file " + path + " cannot be read");
    return false;
  }
  while (X509* x = PEM_read_X509(f.get(), nullptr, nullptr, nullptr)) e.certs.emplace_back(x);
  if (e.certs.empty()) {
    Log::Warning("CA file " + path + " holds no PEM certificate");
    return false;
  }
  // Stored only once a certificate has loaded, so a non-empty path means certs is not empty.
  e.path = path;
  return true;
}

const std::string& ExtraCaFile() { return Extra().path; }

unsigned detail::TrustGeneration() { return Extra().generation; }

void detail::AddExtraCas(void* x509Store) {
  auto* store = static_cast<X509_STORE*>(x509Store);
  // The store takes its own reference; certs keeps ownership and can fill further stores.
  for (const auto& c : Extra().certs) X509_STORE_add_cert(store, c.get());
}

}  // namespace engine::net
