// The devserver against crowds of connections that send nothing: at its descriptor limit it
// waits instead of spinning, idle connections are closed after the time-out, and while they
// wait they cost little memory.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"

namespace {

namespace fs = std::filesystem;
using gstest::DevServerProcess;
using namespace std::chrono_literals;

// Plain TCP connections to the port that never send a byte; closed with the holder.
class IdleClients {
 public:
  IdleClients(uint16_t port, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        break;
      }
      fds_.push_back(fd);
    }
  }
  ~IdleClients() { CloseAll(); }
  void CloseAll() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }
  size_t size() const { return fds_.size(); }
  bool Send(size_t i, const std::string& bytes) const {
    return ::send(fds_[i], bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // True when the server closed the connection (end of stream or reset) within the timeout.
  bool ClosedByServer(size_t i, std::chrono::milliseconds timeout) const {
    pollfd p{fds_[i], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte;
    return ::recv(fds_[i], &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  std::vector<int> fds_;
};

// Lowers this process's descriptor limit while a child is started, which inherits it.
// UndefinedBehaviorSanitizer checks an object's type through a pipe it opens, which fails at
// the limit and reads as a bad object on every virtual call: the devserver is built without
// that check, and the child is told to pass over its reports as well (the build without
// sanitizers has none).
class FileLimitForChildren {
 public:
  FileLimitForChildren(rlim_t limit, const fs::path& scratch) {
    const char* old = std::getenv("UBSAN_OPTIONS");
    if (old) savedOptions_ = old;
    const fs::path suppressions = scratch / "ubsan-suppressions.txt";
    std::ofstream(suppressions) << "vptr_check:*\n";
    const std::string options =
        (old ? savedOptions_ + ":" : std::string()) + "suppressions=" + suppressions.string();
    ::setenv("UBSAN_OPTIONS", options.c_str(), 1);
    hadOptions_ = old != nullptr;
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &low);
  }
  ~FileLimitForChildren() {
    ::setrlimit(RLIMIT_NOFILE, &saved_);
    if (hadOptions_)
      ::setenv("UBSAN_OPTIONS", savedOptions_.c_str(), 1);
    else
      ::unsetenv("UBSAN_OPTIONS");
  }

 private:
  rlimit saved_{};
  std::string savedOptions_;
  bool hadOptions_ = false;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos && n < 1000000;
       at = text.find(what, at + 1))
    ++n;
  return n;
}

int FetchStatus(const DevServerProcess& server, const std::string& path) {
  auto r = gstest::RunShell("curl -s --max-time 10 -o /dev/null -w '%{http_code}' --cacert '" +
                            server.caFile() + "' '" + server.Url() + path + "'");
  return std::atoi(r.output.c_str());
}

// The server's resident memory in KiB, from /proc.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

size_t OpenDescriptors(pid_t pid) {
  std::error_code ec;
  size_t n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
       !ec && it != end && n < 100000; it.increment(ec))
    ++n;
  return n;
}

class DevServerLimits : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(root_.path() / "hello.txt") << "hello\n"; }
  gstest::TempDir root_, scratch_;
};

TEST_F(DevServerLimits, AtItsDescriptorLimitItWaitsInsteadOfSpinningAndRecovers) {
  std::unique_ptr<DevServerProcess> server;
  {
    FileLimitForChildren limit(48, scratch_.path());
    server = std::make_unique<DevServerProcess>(root_.str());
  }
  IdleClients idle(server->port(), 80);
  ASSERT_EQ(idle.size(), 80u);
  ASSERT_TRUE(server->WaitFor("accept failed: Too many open files", 10s)) << server->Output();
  // Long enough for a spinning accept loop to log hundreds of thousands of lines.
  std::this_thread::sleep_for(2s);
  EXPECT_LE(Count(server->Output(), "accept failed"), 4u) << server->Output().substr(0, 4000);
  EXPECT_NE(server->Output().find("more failures in the last second"), std::string::npos);
  idle.CloseAll();
  EXPECT_EQ(FetchStatus(*server, "/hello.txt"), 200) << server->Output().substr(0, 4000);
}

TEST_F(DevServerLimits, SilentConnectionsAreClosedAfterTheIdleTimeOut) {
  DevServerProcess server(root_.str(), {"--idle-timeout", "1"});
  IdleClients idle(server.port(), 20);
  ASSERT_EQ(idle.size(), 20u);
  // A handshake that starts and stalls counts as silent too.
  IdleClients stalled(server.port(), 1);
  ASSERT_EQ(stalled.size(), 1u);
  ASSERT_TRUE(stalled.Send(0, "\x16"));  // the first byte of a TLS record, and no more
  for (size_t i = 0; i < idle.size(); ++i) EXPECT_TRUE(idle.ClosedByServer(i, 10s)) << i;
  EXPECT_TRUE(stalled.ClosedByServer(0, 10s));
  EXPECT_EQ(FetchStatus(server, "/hello.txt"), 200);
}

TEST_F(DevServerLimits, ThousandsOfIdleConnectionsCostLittleMemory) {
  DevServerProcess server(root_.str());
  ASSERT_EQ(FetchStatus(server, "/hello.txt"), 200);  // TLS and the file path warmed up
  const long before = ResidentKiB(server.pid());
  // The warm-up fetch's own connection may still be open when counted here and close later:
  // a few descriptors of slack, so that only accepting the idle clients is what is checked.
  const size_t fdsBefore = OpenDescriptors(server.pid());
  const size_t fdsHeld = fdsBefore + 3000 - 4;
  IdleClients idle(server.port(), 3000);
  ASSERT_EQ(idle.size(), 3000u);
  for (int i = 0; i < 200 && OpenDescriptors(server.pid()) < fdsHeld; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_GE(OpenDescriptors(server.pid()), fdsHeld);
  const long grown = ResidentKiB(server.pid()) - before;
  // A connection with its TLS stream made costs about 80 KiB: 3,000 of them over 200 MiB.
  EXPECT_LT(grown, 32 * 1024) << "KiB";
  EXPECT_EQ(FetchStatus(server, "/hello.txt"), 200);
}

}  // namespace
