#include "shell/version/PackageCheck.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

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

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The one shape package keys come in: a PEM "PUBLIC KEY" whose DER is the fixed 12-byte
// SubjectPublicKeyInfo header of Ed25519 and the 32 key bytes. Read directly, since OpenSSL's
// general decoder tries every format it knows and costs more than verifying a 1 MB package.
// Null for anything else, which then takes the general decoder and its error messages.
KeyPtr ReadEd25519Pem(std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
  static constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
  static constexpr unsigned char kHeader[12] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  KeyPtr none(nullptr, &EVP_PKEY_free);
  size_t begin = pem.find(kBegin);
  size_t end = pem.find(kEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return none;
  std::string_view body = pem.substr(begin + kBegin.size(), end - begin - kBegin.size());
  // 44 bytes of DER are 60 base64 characters; anything longer is not this shape.
  char b64[64];
  size_t n = 0;
  for (char c : body) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (n == sizeof b64) return none;
    b64[n++] = c;
  }
  if (n != 60) return none;
  unsigned char der[48];
  if (EVP_DecodeBlock(der, reinterpret_cast<const unsigned char*>(b64), 60) != 45) return none;
  // 60 characters decode to 45 bytes; the last is the padding's zero.
  if (b64[59] != '=' || std::memcmp(der, kHeader, sizeof kHeader) != 0) return none;
  return KeyPtr(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, der + 12, 32),
                &EVP_PKEY_free);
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
  KeyPtr key = ReadEd25519Pem(publicKeyPem);
  if (!key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
    if (!bio) return OpenSslError("packagePublicKey");
    key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return OpenSslError("packagePublicKey is not a PEM public key");
  }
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
