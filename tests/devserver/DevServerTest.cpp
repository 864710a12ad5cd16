/*
 * Exercises a running development server from outside: single requests go over HTTPS through curl,
 * sessions over secure WebSockets through a test client. The fixture fills a root folder, places
 * one file beyond it that symlinks lead to, and starts a server on that root before each test;
 * tests that need other options stop it and put a new process in server_. Results are judged by
 * replies, close codes, exit status and the text the server printed.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"
#include "devserver/WssTestClient.h"

namespace {

namespace fs = std::filesystem;
using gstest::DevServerProcess;
using gstest::WssTestClient;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using gstest::Fetched;

// The request must reach the server: curl itself may not fail.
Fetched Fetch(const DevServerProcess& server, const gstest::TempDir& scratch,
              const std::string& path, const std::string& options = "",
              const std::string& host = "127.0.0.1") {
  Fetched f = gstest::Fetch(server, scratch.path(), path, options, host);
  EXPECT_EQ(f.curlExit, 0) << "curl failed for " << path;
  return f;
}

// High byte first, negative values as two's complement: 9000 is 0x2328 and gives the bytes 00 00
// 23 28.
std::string Int32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

// A string as ByteBuffer:WriteString writes it.
std::string WireString(const std::string& s) {
  // Two length bytes, low one first, unlike Int32: "hello all" gets 09 00 in front. The length
  // counts bytes, not characters, so "bye 再见" in UTF-8 is 10, and a string must stay below 65536
  // bytes.
  return std::string{char(s.size() & 0xFF), char(s.size() >> 8)} + s;
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(root_.path() / "hello.txt", "hello devserver\n");
    // The count keeps the leading zero byte, where a plain literal would end; these are the 4
    // bytes the HEAD test expects.
    WriteFile(root_.path() / "data" / "blob.bin", std::string("\0\1\2\3", 4));
    WriteFile(root_.path() / "site" / "index.html", "<p>index</p>");
    WriteFile(outside_.path() / "secret.txt", "outside secret");
    // Both links lie inside the root but lead out of it, so the server has to resolve them to
    // refuse them; the path text alone looks harmless.
    fs::create_symlink(outside_.path() / "secret.txt", root_.path() / "escape.txt");
    fs::create_directory_symlink(outside_.path(), root_.path() / "escape-dir");
    server_ = std::make_unique<DevServerProcess>(root_.str());
  }

  // server_ is declared last and so destroyed first, while the folders it was started on still
  // exist.
  gstest::TempDir root_, outside_, scratch_;
  std::unique_ptr<DevServerProcess> server_;
};

TEST_F(DevServerTest, ServesFilesUnderTheRootAndRefusesEverythingElse) {
  GS_NEED_TOOL("curl");
  using namespace std::string_literals;
  struct Case {
    std::string method, path;
    int status;
    std::optional<std::string> body;
  };
  // /site/ yields its index.html, while /data/ has none and is a 404. Dots and slashes written as
  // %2e and %2f must count like plain ones, so those paths climb out of the root and get 403. The
  // key files do lie under the root yet answer 404, the same as a missing file. Rows with {} leave
  // the body uncompared.
  const Case cases[] = {
      {"GET", "/hello.txt", 200, "hello devserver\n"},
      {"GET", "/data/blob.bin", 200, "\0\1\2\3"s},
      {"GET", "/site/", 200, "<p>index</p>"},
      {"GET", "/hello%2Etxt?v=1", 200, "hello devserver\n"},
      {"GET", "/missing.txt", 404, {}},
      {"GET", "/data/", 404, {}},
      {"GET", "/../", 403, {}},
      {"GET", "/data/../../secret.txt", 403, {}},
      {"GET", "/%2e%2e/secret.txt", 403, {}},
      {"GET", "/data/..%2f..%2fsecret.txt", 403, {}},
      {"GET", "/escape.txt", 403, {}},
      {"GET", "/escape-dir/secret.txt", 403, {}},
      {"GET", "/.devserver/ca-key.pem", 404, {}},
      {"GET", "/.devserver/server-key.pem", 404, {}},
      {"GET", "/hello.txt%00", 400, {}},
      {"GET", "/%zz", 400, {}},
      {"POST", "/hello.txt", 405, {}},
      {"POST", "/no-such-route", 404, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    Fetched f = Fetch(*server_, scratch_, c.path, "-X " + c.method);
    EXPECT_EQ(f.status, c.status);
    if (c.body) {
      EXPECT_EQ(f.body, *c.body);
    }
    EXPECT_EQ(f.body.find("outside secret"), std::string::npos);
    EXPECT_EQ(f.body.find("PRIVATE KEY"), std::string::npos);
  }
}

// curl checks the certificate against the host in the URL, so a certificate naming only one of the
// two would make the other request end in a curl error.
TEST_F(DevServerTest, CertificateVerifiesForBothLoopbackNames) {
  GS_NEED_TOOL("curl");
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    Fetched f = Fetch(*server_, scratch_, "/hello.txt", "", host);
    EXPECT_EQ(f.status, 200);
    EXPECT_NE(f.headers.find("Content-Length: 16\r\n"), std::string::npos) << f.headers;
    EXPECT_NE(f.headers.find("Content-Type: text/plain"), std::string::npos) << f.headers;
  }
}

TEST_F(DevServerTest, HeadGivesTheLengthWithoutTheBody) {
  GS_NEED_TOOL("curl");
  Fetched f = Fetch(*server_, scratch_, "/data/blob.bin", "-I");
  EXPECT_EQ(f.status, 200);
  EXPECT_NE(f.headers.find("Content-Length: 4\r\n"), std::string::npos) << f.headers;
  EXPECT_EQ(f.body, f.headers);  // with -I curl writes the headers as the body: nothing else
}

TEST_F(DevServerTest, ReusesItsTlsFilesAndAcceptsGivenOnes) {
  GS_NEED_TOOL("curl");
  fs::path state = root_.path() / ".devserver";
  // Kept in memory because the state folder is deleted further down, and the CA is needed again
  // after that.
  std::string ca = ReadFile(state / "ca.pem"), cert = ReadFile(state / "server.pem");
  ASSERT_NE(ca.find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_EQ(server_->caFile(), (state / "ca.pem").string());
  EXPECT_EQ(fs::status(state / "ca-key.pem").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(server_->Stop(SIGTERM), 0);

  server_ = std::make_unique<DevServerProcess>(root_.str());
  EXPECT_EQ(ReadFile(state / "ca.pem"), ca);
  EXPECT_EQ(ReadFile(state / "server.pem"), cert);
  EXPECT_EQ(server_->Output().find("created a new"), std::string::npos) << server_->Output();
  EXPECT_EQ(Fetch(*server_, scratch_, "/hello.txt").status, 200);
  ASSERT_EQ(server_->Stop(SIGTERM), 0);

  // Given files: the printed ca-file names the certificate, and the old CA still verifies it.
  fs::copy_file(state / "server.pem", scratch_.path() / "mine.pem");
  fs::copy_file(state / "server-key.pem", scratch_.path() / "mine-key.pem");
  // With this folder gone and a different root, the next server has only the two given files to
  // work with.
  fs::remove_all(state);
  gstest::TempDir otherRoot;
  WriteFile(otherRoot.path() / "hello.txt", "hello devserver\n");
  server_ = std::make_unique<DevServerProcess>(
      otherRoot.str(),
      std::vector<std::string>{"--tls-cert", (scratch_.path() / "mine.pem").string(), "--tls-key",
                               (scratch_.path() / "mine-key.pem").string()});
  EXPECT_EQ(server_->caFile(), (scratch_.path() / "mine.pem").string());
  EXPECT_FALSE(fs::exists(otherRoot.path() / ".devserver"));
  WriteFile(scratch_.path() / "ca.pem", ca);
  // Not through Fetch, which would verify against caFile(): here that is the server certificate
  // itself, and the chain to the old CA is what has to hold.
  auto r =
      gstest::RunShell("curl -s --max-time 10 --cacert '" + (scratch_.path() / "ca.pem").string() +
                       "' " + server_->Url() + "/hello.txt");
  EXPECT_EQ(r.output, "hello devserver\n");
}

TEST_F(DevServerTest, LogFileGetsWhatStdoutGets) {
  GS_NEED_TOOL("curl");
  ASSERT_EQ(server_->Stop(SIGTERM), 0);
  fs::path log = scratch_.path() / "devserver.log";
  server_ = std::make_unique<DevServerProcess>(root_.str(),
                                               std::vector<std::string>{"--log", log.string()});
  EXPECT_EQ(Fetch(*server_, scratch_, "/hello.txt").status, 200);
  // Stopping first gets the last line, "devserver: stopped", into both the log and the output
  // before they are searched.
  ASSERT_EQ(server_->Stop(SIGTERM), 0);
  std::string text = ReadFile(log);
  for (const std::string& line :
       std::vector<std::string>{"devserver: listening on " + server_->Url() + "\n",
                                " GET /hello.txt 200 16\n", "devserver: stopped\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " not in\n" << text;
    EXPECT_NE(server_->Output().find(line), std::string::npos) << line;
  }
}

TEST_F(DevServerTest, EchoesEveryMessageToItsSenderUnchanged) {
  using namespace std::string_literals;
  WssTestClient client("localhost", server_->port(), "/game", server_->caFile());
  const std::pair<std::string, bool> messages[] = {
      {"\0\0\0\1\xff\x00zz"s, true},
      {"", true},
      {"abc", true},                          // shorter than a command id
      {Int32(9002) + "not a command", true},  // an unknown id is plain data
      {"text frames stay text", false},
      {std::string(3 * 1024 * 1024 + 7, 'x'), true},
  };
  // All messages go out before any echo is read, so the server has to hold replies, the one of
  // over 3 MiB included, and keep their order and their text or binary kind.
  for (const auto& [data, binary] : messages) client.Send(data, binary);
  for (const auto& [data, binary] : messages) {
    auto got = client.Receive();
    ASSERT_TRUE(got) << "no echo of a " << data.size() << "-byte message";
    EXPECT_EQ(got->data, data);
    EXPECT_EQ(got->binary, binary);
  }
}

TEST_F(DevServerTest, ManyMessagesInFlightComeBackWholeAndInOrder) {
  struct Case {
    int count;
    size_t size;
  };
  // Well past what the server buffers for one client before it stops reading from it; and
  // small messages, whose replies leave the server many to a socket write.
  for (Case c : {Case{40, 512 * 1024}, Case{30000, 40}}) {
    SCOPED_TRACE(std::to_string(c.count) + " messages");
    WssTestClient client("127.0.0.1", server_->port(), "/game", server_->caFile(), 64 * 1024);
    std::vector<std::string> messages;
    // Starting at 100000 keeps the first four bytes away from the command ids 9000 and 9001. The
    // index in them makes each message distinct, so swapped replies show up; lengths vary too,
    // from 44 to 343 bytes in the run of small ones.
    for (int i = 0; i < c.count; ++i)
      messages.push_back(Int32(100000 + i) + std::string(c.size + i % 300, char('a' + i % 26)));
    // Reading late lets the server's backlog for this client build up first.
    auto replies = client.Exchange(messages, std::chrono::milliseconds(300));
    ASSERT_EQ(replies.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) ASSERT_TRUE(replies[i].data == messages[i]) << i;
  }
}

TEST_F(DevServerTest, AFaultyFrameBehindOthersArrivingWithItEndsTheConnectionAfterTheirEchoes) {
  WssTestClient client("127.0.0.1", server_->port(), "/game", server_->caFile());
  // Masked with a zero key, so the payloads stand as they are.
  auto frame = [](uint8_t first, std::string_view payload) {
    return std::string{char(first), char(0x80 | payload.size()), 0, 0, 0, 0} + std::string(payload);
  };
  const std::string echoed[] = {"one", "two", "three"};
  std::string bytes;
  for (const auto& m : echoed) bytes += frame(0x82, m);
  bytes += frame(0x83, "?");  // a reserved opcode
  // All four frames are handed over together, so the faulty one can already be waiting while the
  // server handles the first.
  client.SendRaw(bytes);
  for (const auto& m : echoed) {
    auto got = client.Receive();
    ASSERT_TRUE(got) << m;
    EXPECT_EQ(got->data, m);
  }
  EXPECT_FALSE(client.Receive());
  ASSERT_TRUE(client.closedBy());
  EXPECT_EQ(client.closedBy()->first, 1002);
}

TEST_F(DevServerTest, BroadcastGoesToEveryClientEchoOnlyToTheSender) {
  WssTestClient a("127.0.0.1", server_->port(), "/", server_->caFile());
  WssTestClient b("127.0.0.1", server_->port(), "/game", server_->caFile());
  std::string broadcast = Int32(9000) + WireString("hello all");
  a.Send("only for a");
  a.Send(broadcast);

  auto first = a.Receive(), second = a.Receive();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->data, "only for a");
  EXPECT_EQ(second->data, broadcast);
  // The first message b receives is the broadcast, which shows that the earlier echo went to a
  // alone, and that a broadcast crosses from path / to /game.
  auto atB = b.Receive();
  ASSERT_TRUE(atB);
  EXPECT_EQ(atB->data, broadcast);
  EXPECT_TRUE(atB->binary);

  // Had b been sent anything beyond the broadcast, it would arrive here in place of this echo.
  b.Send("only for b");
  auto echo = b.Receive();
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->data, "only for b");
}

TEST_F(DevServerTest, CloseCommandClosesWithTheGivenCodeAndReason) {
  struct Case {
    std::string message;
    uint16_t code;
    std::string reason;
  };
  // Without a code after the id the session closes with 1000 and a default reason. 1006 is
  // reserved for reporting a lost connection and must not appear in a close frame, so the defaults
  // apply there as well.
  const Case cases[] = {
      {Int32(9001), 1000, "closed on request"},
      {Int32(9001) + Int32(4000) + WireString("bye 再见"), 4000, "bye 再见"},
      {Int32(9001) + Int32(1006), 1000, "closed on request"},  // not a code a server may send
  };
  for (const Case& c : cases) {
    WssTestClient client("127.0.0.1", server_->port(), "/game", server_->caFile());
    client.Send("before");
    client.Send(c.message);
    // Sent behind the close command, so it must get no echo: the next Receive after "before" finds
    // the session closed.
    client.Send("after");
    auto echo = client.Receive();
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->data, "before");
    EXPECT_FALSE(client.Receive());
    ASSERT_TRUE(client.closedBy());
    EXPECT_EQ(client.closedBy()->first, c.code);
    EXPECT_EQ(client.closedBy()->second, c.reason);
  }
}

TEST_F(DevServerTest, UpgradeElsewhereIsRefused) {
  EXPECT_THROW(WssTestClient("127.0.0.1", server_->port(), "/hello.txt", server_->caFile()),
               std::runtime_error);
  WssTestClient fine("127.0.0.1", server_->port(), "/game", server_->caFile());
  fine.Send("still serving");
  EXPECT_TRUE(fine.Receive());
}

TEST_F(DevServerTest, SignalClosesSessionsAndExitsZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // The first pass uses the server from SetUp; the reset at the end of a pass makes the next one
    // start its own.
    if (!server_) server_ = std::make_unique<DevServerProcess>(root_.str());
    WssTestClient client("127.0.0.1", server_->port(), "/game", server_->caFile());
    client.Send("ping");
    ASSERT_TRUE(client.Receive());
    server_->Signal(sig);
    EXPECT_FALSE(client.Receive());
    ASSERT_TRUE(client.closedBy());
    EXPECT_EQ(client.closedBy()->first, 1001);
    // The client answered the close, so no grace period is waited out.
    EXPECT_EQ(server_->Wait(std::chrono::seconds(2)), 0) << server_->Output();
    server_.reset();
  }
}

TEST_F(DevServerTest, ClientThatNeverAnswersTheCloseDoesNotHoldUpTheExit) {
  WssTestClient silent("127.0.0.1", server_->port(), "/game", server_->caFile());
  silent.Send("ping");
  ASSERT_TRUE(silent.Receive());
  // The client stops reading: the server's close handshake can never complete.
  EXPECT_EQ(server_->Stop(SIGTERM), 0) << server_->Output();
  EXPECT_NE(server_->Output().find("sessions did not close in time"), std::string::npos);
}

TEST(DevServerOptions, HelpAndBadOptions) {
  auto help = gstest::RunShell(std::string(GS_DEVSERVER_EXE) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--tls-cert FILE"), std::string::npos);
  // In turn: a port above 65535, an option without its value, a certificate without its key, an
  // unknown option. Each has to end the program with status 2, so RunShell returns and there is no
  // server to stop.
  for (const char* bad : {"--port 70000", "--port", "--tls-cert x.pem", "--bogus"}) {
    SCOPED_TRACE(bad);
    auto r = gstest::RunShell(std::string(GS_DEVSERVER_EXE) + " " + bad);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("usage:"), std::string::npos);
  }
}

}  // namespace
