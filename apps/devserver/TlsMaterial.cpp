/*
 * Makes sure a folder holds a local CA and a server certificate signed by it, reusing what is
 * there when it still fits. EnsureTlsFiles loads each key and certificate pair, asks Usable about
 * it, and on refusal builds a new pair with NewKey and NewCert and writes it out. The CA is
 * settled first because the server certificate is checked against it and signed with its key. The
 * helpers report failure by throwing, and EnsureTlsFiles turns that into one failed Result.
 * OpenSSL's error queue is shared by all these steps, so expected failures are cleared from it
 * before they can colour a later message.
 */
#include "TlsMaterial.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <system_error>

#include "engine/runtime/Files.h"

namespace devserver {
namespace {

namespace fs = std::filesystem;

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// OpenSSL reports failures on its error queue; this turns the latest into text.
class TlsError : public std::runtime_error {
 public:
  explicit TlsError(const std::string& what) : std::runtime_error(what + ": " + LastError()) {}

 private:
  static std::string LastError() {
    // Takes the oldest queued error, then empties the queue so the rest cannot turn up in a later
    // message.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
  }
};

// For OpenSSL calls that return exactly 1 on success; X509_sign returns a length and is tested
// separately.
void Check(int ok, const char* what) {
  if (ok != 1) throw TlsError(what);
}

// Null both when the file cannot be opened and when it holds no readable key. Either way the
// caller makes a new one, so the reason is not kept apart.
KeyPtr LoadKey(const fs::path& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) return nullptr;
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

CertPtr LoadCert(const fs::path& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) return nullptr;
  return CertPtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// A certificate is reusable when it belongs to the key and is still valid for a day.
bool Usable(X509* cert, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  if (!cert || !key || X509_check_private_key(cert, key) != 1) return false;
  // With an issuer, issuerKey must be given too. X509_check_issued compares names and identifiers,
  // X509_verify the signature itself, so a certificate left over from an earlier CA of the same
  // name is refused.
  if (issuer && (X509_check_issued(issuer, cert) != X509_V_OK || X509_verify(cert, issuerKey) != 1))
    return false;
  time_t tomorrow = time(nullptr) + 86400;
  // X509_cmp_time returns 0 for a time it cannot read, so an unreadable expiry counts as not
  // usable.
  bool ok = X509_cmp_time(X509_get0_notAfter(cert), &tomorrow) > 0;
  ERR_clear_error();
  return ok;
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) throw TlsError("cannot generate an EC P-256 key");
  return key;
}

void AddExt(X509* cert, X509V3_CTX& ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw TlsError(std::string("cannot make extension ") + OBJ_nid2sn(nid));
  // The certificate takes its own copy, so ext is freed here, before Check can throw. Position -1
  // appends.
  int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  Check(ok, "cannot add extension");
}

// A v3 certificate for key named cn, signed by issuerKey (self-signed when issuer is null).
CertPtr NewCert(EVP_PKEY* key, const char* cn, long days, X509* issuer, EVP_PKEY* issuerKey,
                bool ca) {
  CertPtr cert(X509_new());
  if (!cert) throw TlsError("cannot allocate a certificate");
  // The field counts from zero: 2 means version 3, which extensions require.
  Check(X509_set_version(cert.get(), 2), "cannot set the certificate version");

  // A random positive 127-bit serial, so a regenerated certificate never repeats one.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    throw TlsError("cannot make a serial number");

  // Back-dated an hour so small clock differences between processes do not matter.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 86400L))
    throw TlsError("cannot set the validity");
  Check(X509_set_pubkey(cert.get(), key), "cannot set the public key");

  // Points into the certificate, so the entries are added in place and name must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("gameshell devserver"),
                                   -1, -1, 0),
        "cannot set the subject");
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(cn), -1, -1, 0),
        "cannot set the subject");
  // A self-signed certificate is its own signer, which is why its subject has to be filled in
  // before the issuer name is copied from it.
  X509* signer = issuer ? issuer : cert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "cannot set the issuer");

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
  if (ca) {
    // pathlen:0 lets this CA sign server certificates but no further CAs.
    AddExt(cert.get(), ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExt(cert.get(), ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(cert.get(), ctx, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert.get(), ctx, NID_key_usage, "critical,digitalSignature");
    AddExt(cert.get(), ctx, NID_ext_key_usage, "serverAuth");
    // Clients match the host they dialled against these names, so an address missing here fails
    // verification. "IP:::1" is the prefix "IP:" followed by the IPv6 loopback ::1.
    AddExt(cert.get(), ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  }
  // Hashes the public key, so the key must be set by now. It also has to precede the authority
  // identifier, which in a self-signed certificate is copied from this extension.
  AddExt(cert.get(), ctx, NID_subject_key_identifier, "hash");
  AddExt(cert.get(), ctx, NID_authority_key_identifier, "keyid:always");

  // Signing comes last because the signature covers everything set above. The result is the
  // signature's length, with 0 for failure.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
    throw TlsError("cannot sign the certificate");
  return cert;
}

// Replaced whole, so a kill never leaves half a PEM file; a key is never readable by others.
void WriteFile(const fs::path& path, BIO* pem, bool secret) {
  char* data = nullptr;
  // data points into the BIO's own buffer, so pem must stay alive until the write is done.
  long size = BIO_get_mem_data(pem, &data);
  engine::Result<void> written = engine::WriteFileAtomically(
      path, std::string_view(data, static_cast<size_t>(size)), secret ? 0600 : 0644);
  if (!written) throw std::runtime_error(written.error());
}

void WriteKey(const fs::path& path, EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is stored unencrypted and the file mode is what guards it.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw TlsError("cannot encode the key for " + path.string());
  WriteFile(path, bio.get(), true);
}

void WriteCert(const fs::path& path, X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
    throw TlsError("cannot encode the certificate for " + path.string());
  WriteFile(path, bio.get(), false);
}

}  // namespace

engine::Result<TlsFiles> EnsureTlsFiles(const fs::path& folder) {
  TlsFiles files;
  files.caCert = folder / "ca.pem";
  files.caKey = folder / "ca-key.pem";
  files.serverCert = folder / "server.pem";
  files.serverKey = folder / "server-key.pem";
  try {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
    // Replaces the mode even when the folder already existed, as it may have been made with wider
    // access.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);

    KeyPtr caKey = LoadKey(files.caKey);
    CertPtr ca = LoadCert(files.caCert);
    // Missing files are normal on a first start. Their errors are dropped here, or a later
    // TlsError would report them as its cause.
    ERR_clear_error();
    if (!Usable(ca.get(), caKey.get(), nullptr, nullptr)) {
      caKey = NewKey();
      ca = NewCert(caKey.get(), "gameshell devserver local CA", 3650, nullptr, nullptr, true);
      // The key is written before its certificate. If the process dies between the two, the next
      // start finds a pair that does not match, Usable refuses it, and both are made again.
      WriteKey(files.caKey, caKey.get());
      WriteCert(files.caCert, ca.get());
      files.createdCa = true;
    }

    KeyPtr key = LoadKey(files.serverKey);
    CertPtr cert = LoadCert(files.serverCert);
    ERR_clear_error();
    // A new CA invalidates any old server certificate. If an earlier start ended right after
    // writing the CA, createdCa is false now, but the signature check in Usable still catches the
    // old certificate.
    if (files.createdCa || !Usable(cert.get(), key.get(), ca.get(), caKey.get())) {
      key = NewKey();
      cert = NewCert(key.get(), "localhost", 825, ca.get(), caKey.get(), false);
      WriteKey(files.serverKey, key.get());
      WriteCert(files.serverCert, cert.get());
      files.createdServer = true;
    }
  } catch (const std::exception& e) {
    // The key and certificate steps throw their reasons; they end here, as one failure.
    return engine::Result<TlsFiles>::Fail(e.what());
  }
  return files;
}

}  // namespace devserver
