// Test-only network peers: a throw-away certificate authority with server certificates made
// through the OpenSSL API (valid, for another host, expired), and the Node server of
// tests/peers run as a child process on loopback ports of its own.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace gstest {

class TestPki {
 public:
  // Writes ca.pem (the authority) into dir.
  explicit TestPki(std::string dir);

  struct Leaf {
    std::string cert, key;  // PEM file paths
  };
  // A server certificate signed by the authority, for the given subject alternative names
  // ("DNS:localhost", "IP:127.0.0.1"), valid from notBeforeDays to notAfterDays around now.
  Leaf Issue(const std::string& name, const std::vector<std::string>& altNames,
             int notBeforeDays = -1, int notAfterDays = 30);

  const std::string& caFile() const { return caFile_; }

 private:
  std::string dir_, caFile_, caKey_;
  int serial_ = 1;
};

// tests/peers/peer.js, started with a certificate; stopped (by its PID) on destruction, or by
// itself when this process goes away.
class NodePeer {
 public:
  NodePeer(const TestPki::Leaf& leaf);
  ~NodePeer();
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  bool ok() const { return httpPort_ > 0; }
  // Why it did not start (node or the ws package missing, ...).
  const std::string& problem() const { return problem_; }
  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }
  std::string http(const std::string& path) const;
  std::string https(const std::string& path) const;  // host 127.0.0.1
  std::string wss() const;

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int httpPort_ = 0, httpsPort_ = 0;
  std::string problem_;
};

// Engine tests against one Node peer per test suite, serving a certificate for localhost and
// 127.0.0.1 from a throw-away authority that the clients are told to trust.
class NetPeerTest : public EngineTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;
  static TestPki& pki() { return *pki_; }
  static NodePeer& peer() { return *peer_; }

 private:
  static inline std::unique_ptr<TempDir> dir_;
  static inline std::unique_ptr<TestPki> pki_;
  static inline std::unique_ptr<NodePeer> peer_;
};

}  // namespace gstest
