// The WebSocket client against real servers (Node's ws on loopback, and the devserver for
// replies packed many to a record): messages in order and whole, closes from either side, a
// misbehaving server, and certificate checks.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"
#include "engine/net/TestPeer.h"
#include "engine/net/Tls.h"
#include "engine/net/WebSocket.h"

using namespace engine;
using namespace engine::net;

namespace {

// Everything a connection raised, in order.
struct Recorder {
  // The handlers push the bare kind of event, so a test can compare whole sequences; code, reason
  // and texts go to the fields below.
  std::vector<std::string> events;  // "open", "message", "close 1000 reason", "error <text>"
  std::vector<std::string> messages;
  int closeCode = 0;
  std::string closeReason, error;

  // The lambdas capture this, so the recorder must stay where it is for as long as the socket may
  // call them. The tests declare it before the socket, which is therefore released first.
  WebSocketHandlers Handlers() {
    return {
        .onOpen = [this] { events.push_back("open"); },
        .onMessage =
            [this](std::span<const uint8_t> b) {
              events.push_back("message");
              // Copied with its explicit length, so zero bytes and empty messages are recorded as
              // they came.
              messages.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
            },
        .onClose =
            [this](int code, std::string_view reason) {
              events.push_back("close");
              closeCode = code;
              closeReason = reason;
            },
        .onError =
            [this](std::string_view message) {
              events.push_back("error");
              error = message;
            },
    };
  }
  bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

// A failed ASSERT leaves only this helper; the calling test runs on.
void Send(WebSocket& ws, std::string_view text) {
  ASSERT_TRUE(ws.Send({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

class WebSocketTest : public gstest::NetPeerTest {
 protected:
  // Connects to the suite's peer unless a URL is given, and steps the frame loop until the first
  // event, which has to be "open". The checks are EXPECTs because ASSERT cannot be used in a
  // function that returns a value, so callers test the state themselves where they depend on it.
  std::shared_ptr<WebSocket> Open(Recorder& rec, const std::string& url = {}) {
    auto ws = WebSocket::Create(url.empty() ? peer().wss() : url);
    ws->SetHandlers(rec.Handlers());
    ws->Connect();
    EXPECT_EQ(ws->state(), WebSocketState::Connecting);
    EXPECT_TRUE(gstest::StepUntil([&] { return !rec.events.empty(); }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"open"}) << rec.error;
    return ws;
  }
};

TEST_F(WebSocketTest, EchoesMessagesWholeAndInOrderWhateverTheirSize) {
  Recorder rec;
  auto ws = Open(rec);
  ASSERT_EQ(ws->state(), WebSocketState::Open);
  // Sizes around the frame header's length forms, one larger than the kernel takes in one
  // go (the rest is written behind it, the messages after it queued in order), and a burst
  // queued in one go.
  std::vector<std::string> sent;
  // A frame holds lengths up to 125 in the header's first form, 126 to 65535 in 16 bits and larger
  // ones in 64 bits. The largest here, 12 << 20 or 12,582,912 bytes, stays under the 16,777,216
  // byte limit that the "!huge" case runs into.
  for (size_t n : {0, 1, 125, 126, 127, 65535, 65536, 1 << 20, 12 << 20}) {
    std::string m(n, 'x');
    // The text depends on both position and size, so shifted or swapped data shows up: size 125
    // starts with 'v' (125 % 26 is 21), size 126 with 'w'.
    for (size_t i = 0; i < n; ++i) m[i] = char('a' + (i * 7 + n) % 26);
    sent.push_back(m);
  }
  for (int i = 0; i < 2000; ++i) sent.push_back("burst " + std::to_string(i));
  for (const auto& m : sent) Send(*ws, m);
  // Waits for the count only, 9 sizes plus 2000 burst messages; content and order are compared
  // afterwards.
  ASSERT_TRUE(gstest::StepUntil([&] { return rec.messages.size() >= sent.size(); }));
  EXPECT_EQ(rec.messages, sent);
  EXPECT_FALSE(rec.Has("error"));
}

TEST_F(WebSocketTest, RepliesPackedManyToARecordArriveWholeAndInOrder) {
  // The devserver answers a burst many frames to a TLS record, frames and headers cut across
  // record boundaries.
  gstest::TempDir root;
  gstest::DevServerProcess server(root.str());
  // The devserver has an authority file of its own, which must be trusted before the connection is
  // opened or the handshake would fail.
  ASSERT_TRUE(SetExtraCaFile(server.caFile()));
  Recorder rec;
  auto ws = Open(rec, "wss://127.0.0.1:" + std::to_string(server.port()) + "/game");
  ASSERT_EQ(ws->state(), WebSocketState::Open);
  std::vector<std::string> sent;
  for (int i = 0; i < 6000; ++i) {
    // No devserver command: those start with a small big-endian int32.
    std::string m = "m" + std::to_string(i) + ":";
    // Each 101st message, from i = 0 on, is 20000 + i bytes long, more than the 16384 bytes a TLS
    // record can carry. The others get i % 130 fill letters after their prefix: i = 5 gives
    // "m5:fffff".
    m.resize(i % 101 == 0 ? 20000 + i : m.size() + i % 130, char('a' + i % 26));
    sent.push_back(m);
  }
  for (const auto& m : sent) Send(*ws, m);
  ASSERT_TRUE(gstest::StepUntil([&] { return rec.messages.size() >= sent.size(); }));
  // Compared inside EXPECT_TRUE, so a mismatch does not print the long payloads.
  EXPECT_TRUE(rec.messages == sent);
  EXPECT_FALSE(rec.Has("error")) << rec.error;
}

TEST_F(WebSocketTest, ClosedByThePeerWithItsCodeAndReason) {
  Recorder rec;
  auto ws = Open(rec);
  Send(*ws, "!close 4001 going away now");
  ASSERT_TRUE(gstest::StepUntil([&] { return rec.Has("close"); }));
  // No "message", as the command is not echoed, and no "error", as a close from the peer is a
  // regular end.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(rec.closeCode, 4001);
  EXPECT_EQ(rec.closeReason, "going away now");
  EXPECT_EQ(ws->state(), WebSocketState::Closed);
  EXPECT_FALSE(ws->Send({}));
}

TEST_F(WebSocketTest, ClosedByThisSide) {
  Recorder rec;
  auto ws = Open(rec);
  ws->Close(1000, "bye");
  // Close only starts the closing handshake. Sending is refused from here on, while the "close"
  // event comes later, out of the frame loop.
  EXPECT_EQ(ws->state(), WebSocketState::Closing);
  EXPECT_FALSE(ws->Send({}));
  ASSERT_TRUE(gstest::StepUntil([&] { return rec.Has("close"); }));
  EXPECT_EQ(rec.closeCode, 1000);
  EXPECT_FALSE(rec.Has("error")) << rec.error;

  // Abandoning an attempt raises nothing; neither does anything after the handlers go.
  Recorder quiet;
  auto attempt = WebSocket::Create(peer().wss());
  attempt->SetHandlers(quiet.Handlers());
  attempt->Connect();
  // With no connection open yet there is nothing to shake hands about, so the state goes straight
  // to Closed.
  attempt->Close();
  EXPECT_EQ(attempt->state(), WebSocketState::Closed);
  Recorder detached;
  auto open = Open(detached);
  open->SetHandlers({});
  open->Close();
  // Absent events cannot be waited for, so a fixed number of steps gives late ones the chance to
  // show up.
  for (int i = 0; i < 50; ++i) FrameLoop::Step();
  EXPECT_TRUE(quiet.events.empty());
  EXPECT_EQ(detached.events, std::vector<std::string>{"open"});
  // A socket serves for one attempt: connecting again after Close throws, and a new one has to be
  // created.
  EXPECT_THROW(attempt->Connect(), std::runtime_error);
}

TEST_F(WebSocketTest, AMisbehavingServerFailsTheConnectionWithAnErrorThenAClose) {
  // The codes are those of the WebSocket protocol: 1009 too big, 1007 bad payload data, 1002
  // protocol error. 1006 is never sent in a frame; it reports a connection that ended without a
  // closing handshake.
  struct Case {
    const char* command;
    const char* error;
    int closeCode;
  } cases[] = {
      {"!huge", "message larger than 16777216 bytes", 1009},
      {"!badutf8", "invalid UTF-8 in a text message", 1007},
      {"!badclose", "invalid close code from the server", 1002},
      {"!reset", "", 1006},  // the system's text for a reset
  };
  for (const auto& c : cases) {
    Recorder rec;
    auto ws = Open(rec);
    Send(*ws, c.command);
    ASSERT_TRUE(gstest::StepUntil([&] { return rec.Has("close"); })) << c.command;
    EXPECT_EQ(rec.events, (std::vector<std::string>{"open", "error", "close"})) << c.command;
    // An empty expected text skips the exact comparison, but the check after it still demands some
    // error text.
    if (*c.error) {
      EXPECT_EQ(rec.error, c.error);
    }
    EXPECT_FALSE(rec.error.empty());
    EXPECT_EQ(rec.closeCode, c.closeCode) << c.command;
    EXPECT_EQ(ws->state(), WebSocketState::Closed);
  }
}

TEST_F(WebSocketTest, FailedAttemptsRaiseOnlyAnError) {
  // Each certificate has a single flaw. The first is in date but names another host; the second
  // names the right hosts but ran from ten days ago to one day ago.
  gstest::NodePeer other(pki().Issue("other", {"DNS:other.example"}));
  gstest::NodePeer expired(pki().Issue("expired", {"DNS:localhost", "IP:127.0.0.1"}, -10, -1));
  ASSERT_TRUE(other.ok() && expired.ok());
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {other.wss(), "TLS handshake with 127.0.0.1:" + std::to_string(other.httpsPort()) +
                        " failed: certificate verify failed (IP address mismatch)"},
      {"wss://localhost:" + std::to_string(expired.httpsPort()),
       "TLS handshake with localhost:" + std::to_string(expired.httpsPort()) +
           " failed: certificate verify failed (certificate has expired)"},
      {"wss://127.0.0.1:1", "cannot connect to 127.0.0.1:1: Connection refused"},
      {"wss://:7001", "no host in wss://:7001"},
      {"ws://127.0.0.1:1", "only wss:// addresses are supported: ws://127.0.0.1:1"},
  };
  for (const auto& c : cases) {
    Recorder rec;
    auto ws = WebSocket::Create(c.url);
    ws->SetHandlers(rec.Handlers());
    ws->Connect();
    // Holds even for addresses that can be refused without any network traffic, so a caller is not
    // called back from inside Connect.
    EXPECT_TRUE(rec.events.empty()) << "events wait for the frame loop";
    ASSERT_TRUE(gstest::StepUntil([&] { return !rec.events.empty(); })) << c.url;
    // Extra steps after the error, to catch a "close" that must not follow when the connection was
    // never open.
    for (int i = 0; i < 5; ++i) FrameLoop::Step();
    EXPECT_EQ(rec.events, std::vector<std::string>{"error"}) << c.url;
    // Only the beginning is compared, so further detail may follow the expected text.
    EXPECT_TRUE(rec.error.starts_with(c.error)) << rec.error;
    EXPECT_EQ(ws->state(), WebSocketState::Closed);
  }

  // Without the extra authority the test server itself is a stranger.
  SetExtraCaFile("");
  Recorder rec;
  auto ws = WebSocket::Create(peer().wss());
  ws->SetHandlers(rec.Handlers());
  ws->Connect();
  ASSERT_TRUE(gstest::StepUntil([&] { return !rec.events.empty(); }));
  // Searches for the reason alone, since the full message also contains the peer's changing port.
  EXPECT_NE(rec.error.find("(unable to get local issuer certificate)"), std::string::npos)
      << rec.error;
}

}  // namespace
