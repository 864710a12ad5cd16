/*
 * Builds a throwaway certificate authority with OpenSSL, signs server certificates with it, and
 * runs a Node server on them for the network tests. Certificates and keys travel as PEM files: the
 * CA is written once, read back for each leaf it signs, and the leaf's paths go to the server's
 * command line. The server reports its two ports on its standard output, and the URLs are built
 * from them. The fixture keeps one directory, CA and server for a whole suite, and installs the CA
 * as extra trust around each test. Certificate failures throw, while a server that cannot start
 * leaves a message that SetUp reports.
 */
#include "engine/net/TestPeer.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/net/Tls.h"

namespace gstest {

namespace {

// One deleter with an overload for each handle, so a unique_ptr to a key, a certificate or a C
// file releases it with the matching call, also when Check throws halfway.
struct Free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(X509* x) const { X509_free(x); }
  void operator()(FILE* f) const { std::fclose(f); }
};

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

std::unique_ptr<EVP_PKEY, Free> NewKey() {
  EVP_PKEY* k = EVP_EC_gen("P-256");
  Check(k, "key generation");
  return std::unique_ptr<EVP_PKEY, Free>(k);
}

// Either pointer may be null to leave that part out, which lets the caller keep certificate and
// key in separate files.
void WritePem(const std::string& path, EVP_PKEY* key, X509* cert) {
  std::unique_ptr<FILE, Free> f(std::fopen(path.c_str(), "wb"));
  Check(bool(f), "open for writing");
  // No cipher is given, so the key is written unencrypted and can be loaded without a passphrase.
  if (key) Check(PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key");
  if (cert) Check(PEM_write_X509(f.get(), cert), "certificate");
}

std::unique_ptr<EVP_PKEY, Free> ReadKey(const std::string& path) {
  std::unique_ptr<FILE, Free> f(std::fopen(path.c_str(), "rb"));
  Check(bool(f), "open the CA key");
  return std::unique_ptr<EVP_PKEY, Free>(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

std::unique_ptr<X509, Free> ReadCert(const std::string& path) {
  std::unique_ptr<FILE, Free> f(std::fopen(path.c_str(), "rb"));
  Check(bool(f), "open the CA certificate");
  return std::unique_ptr<X509, Free>(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells the extension code which certificates it works on. The value "hash", for
  // one, is computed from the subject's public key, so the key must be set on the certificate
  // before this is called.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext, "extension");
  // The certificate takes its own copy, so the extension made here still has to be freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, Free> NewCert(EVP_PKEY* key, const std::string& cn, int serial, int fromDays,
                                    int toDays) {
  std::unique_ptr<X509, Free> x(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(x.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serial);
  // Days are counted from now and may be negative: -10 gives 864000 seconds ago. The widening to
  // long comes before the multiplication.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), long(fromDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), long(toDays) * 86400);
  X509_set_pubkey(x.get(), key);
  // This is the certificate's own name object, not a copy, so the entry added below needs no
  // setting back and the pointer must not be freed. The issuer is left to the caller.
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return x;
}

}  // namespace

TestPki::TestPki(std::string dir) : dir_(std::move(dir)) {
  caFile_ = dir_ + "/ca.pem";
  caKey_ = dir_ + "/ca-key.pem";
  auto key = NewKey();
  // Valid from a day ago, which allows for small clock differences. The serial counter goes on
  // with the leaves, so certificates of one CA do not share a number.
  auto ca = NewCert(key.get(), "gameshell test CA", serial_++, -1, 30);
  // Issuer and subject are the same name and the certificate is signed with its own key, which
  // makes it a root.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would make it invalid.
  Check(X509_sign(ca.get(), key.get(), EVP_sha256()), "sign the CA");
  WritePem(caFile_, nullptr, ca.get());
  WritePem(caKey_, key.get(), nullptr);
}

TestPki::Leaf TestPki::Issue(const std::string& name, const std::vector<std::string>& altNames,
                             int notBeforeDays, int notAfterDays) {
  auto caKey = ReadKey(caKey_);
  auto ca = ReadCert(caFile_);
  auto key = NewKey();
  auto x = NewCert(key.get(), name, serial_++, notBeforeDays, notAfterDays);
  X509_set_issuer_name(x.get(), X509_get_subject_name(ca.get()));
  std::string sans;
  for (const auto& n : altNames) sans += (sans.empty() ? "" : ",") + n;
  if (!sans.empty()) AddExt(x.get(), ca.get(), NID_subject_alt_name, sans);
  AddExt(x.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
  AddExt(x.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  Check(X509_sign(x.get(), caKey.get(), EVP_sha256()), "sign the leaf");
  // The files are named after the leaf, so issuing the same name again in this directory replaces
  // the earlier pair.
  Leaf leaf{dir_ + "/" + name + ".pem", dir_ + "/" + name + "-key.pem"};
  WritePem(leaf.cert, nullptr, x.get());
  WritePem(leaf.key, key.get(), nullptr);
  return leaf;
}

NodePeer::NodePeer(const TestPki::Leaf& leaf) {
  std::string dir = std::string(GS_SOURCE_DIR) + "/tests/peers";
  if (!std::filesystem::exists(dir + "/node_modules/ws/package.json")) {
    problem_ = "the ws package is not installed in " + dir + " (run scripts/install-deps)";
    return;
  }
  int in[2], out[2];
  // Close-on-exec keeps these descriptors out of programs started later. The copies that dup2
  // makes for the child's standard input and output do not carry the flag, so they survive the
  // exec.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "pipe failed";
    return;
  }
  std::string script = dir + "/peer.js";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execlp("node", "node", script.c_str(), "--cert", leaf.cert.c_str(), "--key", leaf.key.c_str(),
           "--lifetime", "300", static_cast<char*>(nullptr));
    // Reached only if exec failed. _exit leaves without running the exit handlers and buffer
    // flushes copied from the test process.
    _exit(127);
  }
  close(in[0]);
  // The parent must give up its copy of the writing end, or a child that dies early would not show
  // up as end of file in the loop below.
  close(out[1]);
  stdinFd_ = in[1];
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // Reads until a whole line is there, since it may arrive in pieces. Each wait is limited to 10
  // seconds; a time-out or end of file leaves the line incomplete, and the check below then
  // reports it.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, size_t(n));
  }
  close(out[0]);
  if (std::sscanf(line.c_str(), "READY %d %d", &httpPort_, &httpsPort_) != 2) {
    problem_ = "node peer did not start: '" + line + "'";
    // sscanf may have filled in the first port before failing on the second, so both are cleared.
    httpPort_ = httpsPort_ = 0;
  }
}

NodePeer::~NodePeer() {
  if (stdinFd_ >= 0) close(stdinFd_);
  // A failed fork leaves -1 here, and kill with -1 would signal every process the user may signal.
  // Waiting after the signal reaps the child, so no zombie remains.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string NodePeer::http(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}
std::string NodePeer::https(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}
std::string NodePeer::wss() const { return "wss://127.0.0.1:" + std::to_string(httpsPort_); }

void NetPeerTest::SetUpTestSuite() {
  dir_ = std::make_unique<TempDir>();
  pki_ = std::make_unique<TestPki>(dir_->str());
  peer_ = std::make_unique<NodePeer>(pki_->Issue("localhost", {"DNS:localhost", "IP:127.0.0.1"}));
}

void NetPeerTest::TearDownTestSuite() {
  // Goes in reverse order of creation: the server stops before the directory that holds its
  // certificate files is removed.
  peer_.reset();
  pki_.reset();
  dir_.reset();
}

void NetPeerTest::SetUp() {
  EngineTest::SetUp();
  GS_NEED_TOOL("node");
  GS_NEED(std::filesystem::exists(std::string(GS_SOURCE_DIR) +
                                  "/tests/peers/node_modules/ws/package.json"),
          "the ws package of tests/peers");
  ASSERT_TRUE(peer_->ok()) << peer_->problem();
  engine::net::SetExtraCaFile(pki_->caFile());
}

void NetPeerTest::TearDown() {
  // The extra CA is a setting that outlasts the test, so it is taken back here to keep later tests
  // from trusting this CA.
  engine::net::SetExtraCaFile("");
  EngineTest::TearDown();
}

}  // namespace gstest
