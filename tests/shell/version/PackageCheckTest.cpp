// Package signatures against keys in each shape a settings file may hold.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/version/PackageCheck.h"

namespace {

using LuaFramework::PackageCheck;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Signs one package with a fresh Ed25519 key and checks what PackageCheck says when it is given
// different public key texts. The helpers make keys, write the public half as PEM and sign; the
// table then varies only the key, while package and signature stay the same. An empty result means
// the signature verified, otherwise it holds the reason.
KeyPtr NewKey(const char* type) {
  return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, type), &EVP_PKEY_free);
}

std::string PublicPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  // data points into the buffer of bio and has no closing NUL, so the text is copied by length
  // before bio is freed.
  return std::string(data, static_cast<size_t>(n));
}

std::vector<uint8_t> Sign(EVP_PKEY* key, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> sig(64);
  size_t len = sig.size();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; for the same reason the message is
  // signed in one call.
  EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key), 1);
  EXPECT_EQ(EVP_DigestSign(ctx.get(), sig.data(), &len, bytes.data(), bytes.size()), 1);
  return sig;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so the "\n" inside a new "\r\n" is not found
  // again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

TEST(PackageCheckTest, SignatureAgainstEachKeyShape) {
  const std::vector<uint8_t> package(4096, 0x5a);
  KeyPtr signer = NewKey("ED25519");
  KeyPtr other = NewKey("ED25519");
  const std::vector<uint8_t> sig = Sign(signer.get(), package);
  const std::string pem = PublicPem(signer.get());

  // A key byte changed inside the base64 keeps the shape but is another key.
  std::string flipped = pem;
  size_t body = flipped.find('\n') + 1;
  // The 12 header bytes fill the first 16 base64 characters, so character 40 belongs to the key
  // itself. Choosing between A and B guarantees a change.
  flipped[body + 40] = flipped[body + 40] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string key;
    const char* failure;  // null: verifies
  };
  const Case cases[] = {
      {"the signer's key", pem, nullptr},
      {"CRLF line ends", Replace(pem, "\n", "\r\n"), nullptr},
      {"text around the block", "# package key\n" + pem + "\n", nullptr},
      {"another Ed25519 key", PublicPem(other.get()), "does not match"},
      {"a changed key byte", flipped, "does not match"},
      {"an X25519 key", PublicPem(NewKey("X25519").get()), "not an Ed25519 key"},
      {"an EC key",
       PublicPem(KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free).get()),
       "not an Ed25519 key"},
      {"no PEM at all", "not a key", "not a PEM public key"},
      {"a truncated block", pem.substr(0, pem.size() / 2), "not a PEM public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reason = PackageCheck::CheckSignature(package, sig, c.key);
    if (!c.failure) {
      EXPECT_EQ(reason, std::nullopt) << *reason;
    } else {
      ASSERT_TRUE(reason.has_value());
      EXPECT_NE(reason->find(c.failure), std::string::npos) << *reason;
    }
  }
}

}  // namespace
