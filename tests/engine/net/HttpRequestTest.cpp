// The HTTP client against a real server (Node on loopback): results and error kinds,
// redirects, bodies without a length, form bodies, file URLs, TLS trust, textures, and a
// server that never answers.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/net/HttpRequest.h"
#include "engine/net/TestPeer.h"
#include "engine/net/Tls.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"

using namespace engine;
using namespace engine::net;

namespace {

class HttpRequestTest : public gstest::NetPeerTest {
 protected:
  // Sends the request and steps frames until it is done.
  void Run(HttpRequest& r) {
    // A request that fails also ends up done, so this serves the error tests as well; the caller
    // reads result() afterwards. The ASSERT returns from this helper alone, not from the test that
    // called it.
    r.Send();
    ASSERT_TRUE(gstest::StepUntil([&] { return r.isDone(); })) << r.url();
  }
};

TEST_F(HttpRequestTest, GetOutcomesOverHttpAndHttps) {
  // An error status still delivers its body, and error() then holds the status line. The redirect
  // row expects the final answer's code 200, so the client follows it by itself.
  struct Case {
    const char* path;
    HttpResult result;
    long code;
    const char* body;
    const char* error;
  } cases[] = {
      {"/text", HttpResult::Success, 200, "hello", ""},
      {"/redirect", HttpResult::Success, 200, "hello", ""},
      {"/chunked", HttpResult::Success, 200, "part one, part two", ""},
      {"/until-close", HttpResult::Success, 200, "all of it until close", ""},
      {"/status/404", HttpResult::ProtocolError, 404, "not here!", "HTTP/1.1 404 Not Found"},
      {"/status/500", HttpResult::ProtocolError, 500, "broken",
       "HTTP/1.1 500 Internal Server Error"},
  };
  // The same table runs over both schemes, since TLS must not change what a caller sees.
  for (bool tls : {false, true}) {
    for (const auto& c : cases) {
      auto r = HttpRequest::Get(tls ? peer().https(c.path) : peer().http(c.path));
      Run(*r);
      EXPECT_EQ(r->result(), c.result) << r->url();
      EXPECT_EQ(r->responseCode(), c.code) << r->url();
      EXPECT_EQ(r->text(), c.body) << r->url();
      EXPECT_EQ(r->error(), c.error) << r->url();
      // Progress ends at 1 for error statuses too, and for the answer that ends when the server
      // closes the connection.
      EXPECT_EQ(r->downloadProgress(), 1.0f);
    }
  }
  EXPECT_EQ(HttpRequest::Running(), 0u);
}

TEST_F(HttpRequestTest, BinaryBodiesArriveWhole) {
  auto r = HttpRequest::Get(peer().https("/binary"));
  Run(*r);
  ASSERT_EQ(r->result(), HttpResult::Success);
  std::string expected;
  // The body has each byte value once, starting with zero, so cutting at a zero byte or converting
  // text would show.
  for (int i = 0; i < 256; ++i) expected += char(i);
  EXPECT_EQ(r->text(), expected);

  auto big = HttpRequest::Get(peer().http("/big"));
  Run(*big);
  EXPECT_EQ(big->TakeData(), std::string(1 << 20, 'a'));
  // The count is read after TakeData has handed the body over and must still be the full 1048576
  // bytes.
  EXPECT_EQ(big->downloadedBytes(), 1u << 20);
}

TEST_F(HttpRequestTest, FormPostSendsTheFieldsInOrderUrlEncoded) {
  // The peer answers with the request as it received it, so the comparison covers the method, type
  // and body that were really sent. A space becomes +, the & inside a value becomes %26 so that it
  // does not start a new field, and 中 is sent as its three UTF-8 bytes E4 B8 AD.
  auto r = HttpRequest::PostForm(peer().https("/echo"),
                                 {{"version", "1.0.2"}, {"channel", "a b&c"}, {"k", "中"}});
  Run(*r);
  ASSERT_EQ(r->result(), HttpResult::Success);
  EXPECT_EQ(r->text(),
            R"({"method":"POST","url":"/echo","type":"application/x-www-form-urlencoded",)"
            R"("body":"version=1.0.2&channel=a+b%26c&k=%E4%B8%AD"})");

  // A form without fields is still a POST with the form content type, and its body is empty.
  auto empty = HttpRequest::PostForm(peer().http("/echo"), {});
  Run(*empty);
  EXPECT_EQ(empty->text(),
            R"({"method":"POST","url":"/echo","type":"application/x-www-form-urlencoded",)"
            R"("body":""})");
}

TEST_F(HttpRequestTest, ConnectionErrorsAreKeptApartFromStatusErrors) {
  // These requests get no HTTP answer, so the response code stays 0 and the reason is in the error
  // text. Malformed URLs and unsupported schemes take the same way: Send does not throw for them,
  // and the request finishes with an error.
  struct Case {
    std::string url;
    std::string error;  // a fragment of it
  } cases[] = {
      {"http://127.0.0.1:1/x", "Failed to connect to 127.0.0.1 port 1"},
      {"http://:80/x", "URL rejected: No host part in the URL"},
      {"http://", "URL rejected"},
      {"no-scheme-here", "URL rejected"},
      {"ftp://127.0.0.1/x", "unsupported scheme 'ftp'"},
      {"file:///nonexistent/gameshell/file", "Couldn't open file /nonexistent/gameshell/file"},
  };
  for (const auto& c : cases) {
    auto r = HttpRequest::Get(c.url);
    Run(*r);
    EXPECT_EQ(r->result(), HttpResult::ConnectionError) << c.url;
    EXPECT_NE(r->error().find(c.error), std::string::npos) << c.url << ": " << r->error();
    EXPECT_EQ(r->responseCode(), 0) << c.url;
  }
}

TEST_F(HttpRequestTest, FileUrlsReadLocalFiles) {
  gstest::TempDir dir;
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  std::string bytes("\x00\x01zip?\xff", 7);
  std::ofstream(dir.path() / "a b.bin", std::ios::binary) << bytes;
  // The file's name has a space in it, so the %20 must be decoded before the file is opened.
  auto r = HttpRequest::Get("file://" + dir.str() + "/a%20b.bin");
  Run(*r);
  EXPECT_EQ(r->result(), HttpResult::Success) << r->error();
  EXPECT_EQ(r->text(), bytes);
}

TEST_F(HttpRequestTest, TlsTrustsTheSystemStorePlusTheExtraCaOnly) {
  // Takes away the CA that the fixture's SetUp installed, leaving the peer's certificate without a
  // trusted issuer.
  SetExtraCaFile("");
  auto untrusted = HttpRequest::Get(peer().https("/text"));
  Run(*untrusted);
  EXPECT_EQ(untrusted->result(), HttpResult::ConnectionError);
  EXPECT_NE(untrusted->error().find("certificate"), std::string::npos) << untrusted->error();

  {
    LogCapture cap;
    EXPECT_FALSE(SetExtraCaFile("/nonexistent/ca.pem"));
    EXPECT_TRUE(cap.Has(LogLevel::Warning, "CA file /nonexistent/ca.pem cannot be read"));
  }

  // Certificates for another host and out-of-date ones are refused even from the trusted CA.
  ASSERT_TRUE(SetExtraCaFile(pki().caFile()));
  // This certificate comes from the trusted CA and is in date, but it names other.example while
  // the peer is reached as 127.0.0.1. The next one has the right address and ran from ten days ago
  // to one day ago. Each is thus wrong in a single respect.
  gstest::NodePeer other(pki().Issue("other", {"DNS:other.example"}));
  gstest::NodePeer expired(pki().Issue("expired", {"IP:127.0.0.1"}, -10, -1));
  ASSERT_TRUE(other.ok() && expired.ok());
  for (auto* p : {&other, &expired}) {
    auto r = HttpRequest::Get(p->https("/text"));
    Run(*r);
    EXPECT_EQ(r->result(), HttpResult::ConnectionError);
    EXPECT_FALSE(r->error().empty());
  }
  // The ordinary peer must still be accepted under the same CA setting, which shows that the
  // refusals above came from the certificates themselves.
  auto ok = HttpRequest::Get(peer().https("/text"));
  Run(*ok);
  EXPECT_EQ(ok->result(), HttpResult::Success) << ok->error();
}

TEST_F(HttpRequestTest, TexturesAreDecodedOrReportedAsDataErrors) {
  auto r = HttpRequest::GetTexture(peer().https("/png"));
  Run(*r);
  ASSERT_EQ(r->result(), HttpResult::Success) << r->error();
  auto tex = r->TakeTexture();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width, 2);
  EXPECT_EQ(tex->height, 2);
  // Rows top first: red, green / blue, white.
  std::vector<uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   255,
                                   0,   0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(tex->pixels, expected);
  // Taking the texture hands it over, so a second call has nothing left to give.
  EXPECT_FALSE(r->TakeTexture());

  // The download itself works here and the decoding fails, which is why the result is neither a
  // connection nor a protocol error.
  auto text = HttpRequest::GetTexture(peer().https("/text"));
  Run(*text);
  EXPECT_EQ(text->result(), HttpResult::DataProcessingError);
  EXPECT_NE(text->error().find("not an image"), std::string::npos) << text->error();
  EXPECT_FALSE(text->TakeTexture());
}

TEST_F(HttpRequestTest, TransfersMoveAlongWhileAFrameWaitsForItsNextStart) {
  // Real time at 60 frames a second: connecting, the TLS handshake and the answer happen in
  // the frames' idle time, and the result is handed out in a frame's own step. Stepped once
  // a frame, the same request takes four frames or more.
  FrameLoop::SetClock(std::make_unique<SystemClock>());
  auto r = HttpRequest::Get(peer().https("/text"));
  r->Send();
  int frames = 0;
  // The cap of 120 frames, about two seconds at this rate, keeps a request that never finishes
  // from looping for ever.
  while (!r->isDone() && frames < 120) {
    FrameLoop::Step();
    ++frames;
  }
  ASSERT_TRUE(r->isDone());
  EXPECT_EQ(r->text(), "hello");
  EXPECT_LE(frames, 3);
}

TEST_F(HttpRequestTest, AServerThatNeverAnswersDoesNotHoldFramesBack) {
  auto r = HttpRequest::Get(peer().http("/hang"));
  r->Send();
  // A request can be sent once; sending it again while it is under way throws and leaves the first
  // transfer running.
  EXPECT_THROW(r->Send(), std::runtime_error);
  // Frames go on while the request waits; there is no time-out, so it is still waiting.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int frames = 0;
  // The loop is bounded by real time, not by frames. If a step waited for the server, few frames
  // would fit into the 300 ms and the count below would show it.
  while (std::chrono::steady_clock::now() < until) {
    FrameLoop::Step();
    ++frames;
  }
  EXPECT_GT(frames, 10);
  EXPECT_FALSE(r->isDone());
  EXPECT_EQ(r->downloadProgress(), 0.0f);
  EXPECT_EQ(HttpRequest::Running(), 1u);
  r.reset();  // aborts
  EXPECT_EQ(HttpRequest::Running(), 0u);

  auto aborted = HttpRequest::Get(peer().http("/hang"));
  aborted->Send();
  aborted->Abort();
  // The result is there as soon as Abort returns, without another frame being stepped.
  EXPECT_EQ(aborted->result(), HttpResult::ConnectionError);
  EXPECT_EQ(aborted->error(), "aborted");
}

TEST_F(HttpRequestTest, AStallTimeoutEndsAnswersThatNeverComeOrStopMidway) {
  for (const char* path : {"/hang", "/stall"}) {
    auto r = HttpRequest::Get(peer().https(path));
    // Set before Send, so it covers the wait for the first byte as well as a pause in the middle
    // of a body. The bound of 15 given to StepUntil is wider, so the stall limit is what ends the
    // request.
    r->SetStallTimeout(1);
    r->Send();
    ASSERT_TRUE(gstest::StepUntil([&] { return r->isDone(); }, 15)) << path;
    EXPECT_EQ(r->result(), HttpResult::ConnectionError) << path;
    EXPECT_NE(r->error().find("too slow"), std::string::npos) << path << ": " << r->error();
  }
}

}  // namespace
