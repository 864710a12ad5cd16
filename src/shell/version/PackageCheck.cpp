#include "shell/version/PackageCheck.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace LuaFramework {

namespace {

std::string OpenSslError(const char* what) {
  std::string text = what;
  if (unsigned long code = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  return text;
}

}  // namespace

std::string PackageCheck::Sha256Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error(OpenSslError("SHA-256"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::optional<std::string> PackageCheck::CheckContent(std::span<const uint8_t> package,
                                                      int64_t size, std::string_view sha256) {
  if (size > 0 && static_cast<int64_t>(package.size()) != size)
    return "received " + std::to_string(package.size()) + " bytes, announced " +
           std::to_string(size);
  if (!sha256.empty()) {
    std::string actual = Sha256Hex(package);
    if (actual != sha256)
      return "sha256 " + actual + " is not the announced " + std::string(sha256);
  }
  return std::nullopt;
}

std::optional<std::string> PackageCheck::CheckSignature(std::span<const uint8_t> package,
                                                        std::span<const uint8_t> signature,
                                                        const std::string& publicKeyPem) {
  if (signature.size() != 64)
    return "the signature has " + std::to_string(signature.size()) + " bytes, not 64";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
  if (!bio) return OpenSslError("packagePublicKey");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  if (!key) return OpenSslError("packagePublicKey is not a PEM public key");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    ERR_clear_error();
    return "packagePublicKey is not an Ed25519 key";
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return OpenSslError("Ed25519 verification set-up");
  // Ed25519 is one-shot: the whole package in one call.
  int rc = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), package.data(),
                            package.size());
  if (rc != 1) {
    ERR_clear_error();
    return std::string("the signature does not match the package");
  }
  return std::nullopt;
}

}  // namespace LuaFramework
