// The network manager through the real Lua machine: the game connection's events as
// Network.OnSocket sees them (against the devserver and a misbehaving Node server), and the
// HTTP requests with their callbacks and warnings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <lua.hpp>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/TestPeer.h"
#include "engine/net/Tls.h"
#include "engine/object/GameObject.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"

using namespace engine;
using namespace LuaFramework;

namespace {

// Network.OnSocket records each event as "code:payload": the bytes of the write-mode
// buffers in hex, and for messages the short and string the tests send.
const char* kNetworkScript = R"(
  Network = {}
  EVENTS = {}
  local function hex(s)
    return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end))
  end
  function Network.OnSocket(code, buffer)
    local payload
    if code == 104 then
      payload = buffer:ReadShort() .. ',' .. buffer:ReadString()
    else
      payload = hex(buffer:ToBytes())
    end
    EVENTS[#EVENTS + 1] = code .. ':' .. payload
    if ON_SOCKET then ON_SOCKET(code, buffer) end
  end
  function Network.Unload(args) UNLOADED = (UNLOADED or 0) + 1; UNLOAD_ARGS = #args end
  function Summary() return table.concat(EVENTS, ' ') end
  NM = LuaFramework.LuaHelper.GetNetManager()
  function Message(short, text)
    local b = LuaFramework.ByteBuffer.New()
    b:WriteShort(short)
    b:WriteString(text)
    return b
  end
  -- The text's bytes alone: how commands for the test server are sent.
  function Raw(text)
    local b = LuaFramework.ByteBuffer.New()
    for i = 1, #text do b:WriteByte(text:byte(i)) end
    return b
  end
)";

// Gives each test a cleared facade, a running Lua machine with the script above loaded, and
// connection settings that point at the local peer. Tests that use the devserver change the port
// before they connect.
class NetworkManagerTest : public gstest::NetPeerTest {
 protected:
  void SetUp() override {
    // Comes first, because the settings at the end of this method need the peer's port.
    NetPeerTest::SetUp();
    AppFacade::SetInstance(nullptr);
    AppFacade::Instance()->Clear();
    host_ = GameObject::Create("GameManager");
    AppFacade::Instance()->AddManager<LuaManager>("LuaManager");
    AppFacade::Instance()->AddManager<NetworkManager>("NetworkManager");
    lua_ = AppFacade::Instance()->GetManager<LuaManager>("LuaManager");
    net_ = AppFacade::Instance()->GetManager<NetworkManager>("NetworkManager");
    lua_->lua->Start();
    // The script fetches NM while it loads, so both managers must exist and the machine must be
    // running by now.
    Lua(kNetworkScript);
    // With a VersionConfig present the connection's info lines are logged; with null they are not.
    // Tests that look for those lines depend on this.
    AppConst::VersionInfo = std::make_shared<VersionSpace::VersionConfig>();
    AppConst::SocketAddress = "127.0.0.1";
    AppConst::SocketPort = peer().httpsPort();
  }
  void TearDown() override {
    // Checked through the handle, in case the object is already gone.
    if (host_.Get()) Object::DestroyImmediate(host_.Get());
    AppFacade::Instance()->Clear();
    AppFacade::SetInstance(nullptr);
    // These settings are static and would otherwise carry over into the next test.
    AppConst::VersionInfo = nullptr;
    AppConst::SocketAddress.clear();
    AppConst::SocketPort = 0;
    NetPeerTest::TearDown();
  }

  // Runs a chunk and fails the test on a script error. The ASSERT leaves only this helper, so the
  // calling test carries on after a failure.
  void Lua(const std::string& code) {
    auto err = lua_->lua->Run(code, "=test");
    ASSERT_FALSE(err) << *err;
  }
  // Returns the recorded events joined by spaces, or "?" when the script gives no string, which
  // matches none of the expected summaries.
  std::string Summary() {
    reflect::Value v;
    lua_->lua->CallFunction("Summary", {}, &v);
    return v.Is<std::string>() ? *v.As<std::string>() : "?";
  }
  // Counts separators: "101: 103:6700" has one space and so two events. A space inside a message
  // text counts too, which is why tests compare the full summary after waiting.
  size_t EventCount() { return Summary().empty() ? 0 : std::ranges::count(Summary(), ' ') + 1; }
  // Steps frames until at least n events are recorded. More than n also passes, so it cannot show
  // that nothing extra came.
  bool WaitEvents(size_t n) {
    return gstest::StepUntil([&] { return EventCount() >= n; });
  }
  // Runs 30 more frames with a short pause in each, to give an unwanted late event time to appear
  // before a test states that there is none.
  void Settle() {
    for (int i = 0; i < 30; ++i) {
      FrameLoop::Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::string Port() const { return std::to_string(AppConst::SocketPort); }

  Handle<GameObject> host_;
  // Both pointers are borrowed from the facade. Do not use net_ once a test has destroyed the
  // manager.
  LuaManager* lua_ = nullptr;
  NetworkManager* net_ = nullptr;
};

TEST_F(NetworkManagerTest, ConnectExchangeAndServerCloseAgainstTheDevserver) {
  gstest::TempDir root;
  gstest::DevServerProcess server(root.str());
  // The devserver's certificate is checked against this file, so it has to be set before the
  // connection is made.
  ASSERT_TRUE(net::SetExtraCaFile(server.caFile()));
  AppConst::SocketPort = server.port();
  LogCapture cap;
  // The message is sent from inside the connect event. A successful send closes the script's
  // buffer, so the WriteByte behind it must fail, and pcall turns that into SENT_CLOSED.
  Lua(R"(
    ON_SOCKET = function(code)
      if code == 101 then
        local b = Message(7, '你好')
        NM:SendMessage(b)
        SENT_CLOSED = not pcall(function() b:WriteByte(1) end)
      end
    end
    NM:SendConnect()
  )");
  EXPECT_EQ(Summary(), "") << "events wait for the frame loop";
  ASSERT_TRUE(WaitEvents(2)) << Summary();
  // The connect event carries an empty buffer, hence nothing after "101:". The 104 is the
  // devserver's echo.
  EXPECT_EQ(Summary(), "101: 104:7,你好");
  EXPECT_TRUE(net_->SocketClient()->isConnected);
  Lua("assert(SENT_CLOSED, 'a sent buffer is closed')");

  // The devserver's close command: 9001, code, reason.
  Lua(R"(
    local b = LuaFramework.ByteBuffer.New()
    b:WriteInt(9001)
    b:WriteInt(4000)
    b:WriteString('bye now')
    NM:SendMessage(b)
  )");
  ASSERT_TRUE(WaitEvents(3)) << Summary();
  Settle();
  // The payload 6700 is the short 103 with its low byte first: the close event's buffer holds its
  // own code. The status and the reason show up only in the log.
  EXPECT_EQ(Summary(), "101: 104:7,你好 103:6700");
  EXPECT_FALSE(net_->SocketClient()->isConnected);
  std::string address = "wss://127.0.0.1:" + Port();
  EXPECT_TRUE(cap.Has(LogLevel::Info, "[WebSocketClient] SendConnect: " + address));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Connected: 127.0.0.1"));
  EXPECT_TRUE(cap.Has(LogLevel::Info, "Closed: StatusCode: 4000, Reason: bye now"));
}

// Makes the same trip twice, first without a VersionConfig and then with one. The events and the
// warning must be the same in both rounds; only the info lines differ.
TEST_F(NetworkManagerTest, InfoLinesFollowTheReporterSwitchWarningsDoNot) {
  for (bool reporter : {false, true}) {
    AppConst::VersionInfo = nullptr;
    if (reporter) AppConst::VersionInfo = std::make_shared<VersionSpace::VersionConfig>();
    LogCapture cap;
    Lua("EVENTS = {}; NM:SendConnect()");
    ASSERT_TRUE(WaitEvents(1));
    // Sent raw, because the peer looks for a command at the start of the message, where Message()
    // would put a short and a length.
    Lua("NM:SendMessage(Raw('!close 4002 done'))");
    ASSERT_TRUE(WaitEvents(2));
    // The connection is closed by now, so this send logs the warning and adds no event.
    Lua("NM:SendMessage(Message(1, 'late'))");
    EXPECT_EQ(Summary(), "101: 103:6700");
    EXPECT_EQ(cap.Has(LogLevel::Info, "Connected: 127.0.0.1"), reporter);
    EXPECT_EQ(cap.Has(LogLevel::Info, "[WebSocketClient] SendConnect: wss://127.0.0.1:" + Port()),
              reporter);
    EXPECT_EQ(cap.Has(LogLevel::Info, "Closed: StatusCode: 4002, Reason: done"), reporter);
    EXPECT_TRUE(cap.Has(LogLevel::Warning, "发送数据失败: 未连接!"));
  }
}

// Connecting again replaces the current connection, whether it is still being set up or already
// open. Scripts get no 103 for the one that was replaced.
TEST_F(NetworkManagerTest, SendConnectTwiceClosesTheFirstWithoutAnEvent) {
  Lua("NM:SendConnect(); NM:SendConnect()");
  ASSERT_TRUE(WaitEvents(1));
  // The wait above ends at the first event; only these extra frames would reveal a second 101 or a
  // 103.
  Settle();
  EXPECT_EQ(Summary(), "101:");
  // Connected again while open: the old connection goes quietly too.
  Lua("NM:SendConnect()");
  ASSERT_TRUE(WaitEvents(2));
  Settle();
  EXPECT_EQ(Summary(), "101: 101:");
  Lua("NM:SendMessage(Message(3, 'still one'))");
  ASSERT_TRUE(WaitEvents(3));
  Settle();
  // A single echo, so just one connection is delivering messages.
  EXPECT_EQ(Summary(), "101: 101: 104:3,still one");
}

TEST_F(NetworkManagerTest, SendAfterManualDisconnectOnlyWarns) {
  Lua("NM:SendConnect()");
  ASSERT_TRUE(WaitEvents(1));
  LogCapture cap;
  Lua(R"(
    NM:ManualDisconnect()
    KEPT = Message(5, 'never sent')
    NM:SendMessage(KEPT)
    KEPT:WriteByte(1)  -- left open
    NM:Close()
  )");
  Settle();
  EXPECT_EQ(Summary(), "101:");  // no close event for a close asked for here
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "发送数据失败: 未连接!"));
  EXPECT_FALSE(net_->SocketClient()->isConnected);
  // The client object outlives the close; only its socket is gone.
  EXPECT_FALSE(net_->SocketClient()->socket);
  // A missing buffer raises a script error even with no connection, whereas a valid buffer merely
  // causes the warning.
  auto err = lua_->lua->Run("NM:SendMessage(nil)", "=test");
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("SendMessage: no buffer given"), std::string::npos) << *err;
}

// An attempt that never connects gives exactly one 105 with an empty payload, and no 102 or 103.
// The cause is found only in the warning.
TEST_F(NetworkManagerTest, FailedAttemptsReachTheScriptsAs105) {
  // Its certificate names only other.example, so the handshake gets as far as the name check and
  // fails there, because the client connects to 127.0.0.1.
  gstest::NodePeer other(pki().Issue("other", {"DNS:other.example"}));
  ASSERT_TRUE(other.ok());
  struct Case {
    std::string address;
    int port;
    std::string warning;
  } cases[] = {
      {"", peer().httpsPort(),
       "[WebSocket]错误: no host in wss://:" + std::to_string(peer().httpsPort())},
      {"127.0.0.1", 1, "[WebSocket]错误: cannot connect to 127.0.0.1:1: Connection refused"},
      {"127.0.0.1", other.httpsPort(),
       "[WebSocket]错误: TLS handshake with 127.0.0.1:" + std::to_string(other.httpsPort()) +
           " failed: certificate verify failed (IP address mismatch)"},
  };
  for (const auto& c : cases) {
    // Set before SendConnect, which builds the address from these two values.
    AppConst::SocketAddress = c.address;
    AppConst::SocketPort = c.port;
    LogCapture cap;
    Lua("EVENTS = {}; NM:SendConnect()");
    ASSERT_TRUE(WaitEvents(1)) << c.warning;
    Settle();
    EXPECT_EQ(Summary(), "105:") << c.warning;
    EXPECT_TRUE(cap.Has(LogLevel::Warning, c.warning)) << c.warning;
    // The attempt is logged even when the address has no host and could not be used.
    EXPECT_TRUE(cap.Has(LogLevel::Info, "[WebSocketClient] SendConnect: wss://" + c.address + ":" +
                                            std::to_string(c.port)));
  }
}

// Once connected, an error gives two events: 102 for the error, then 103 for the close. Each round
// connects afresh, since the one before ended its connection.
TEST_F(NetworkManagerTest, ErrorsWhileConnectedAre102Then103) {
  struct Case {
    const char* command;
    const char* warning;
    // The WebSocket status expected in the closing log line.
    int code;
  } cases[] = {
      {"!huge", "[WebSocket]错误: message larger than 16777216 bytes", 1009},
      {"!badutf8", "[WebSocket]错误: invalid UTF-8 in a text message", 1007},
      {"!badclose", "[WebSocket]错误: invalid close code from the server", 1002},
      {"!reset", nullptr, 1006},
  };
  for (const auto& c : cases) {
    LogCapture cap;
    Lua("EVENTS = {}; NM:SendConnect()");
    ASSERT_TRUE(WaitEvents(1));
    // Message(0, '') is four zero bytes. Its echo proves that the connection was working before
    // the command broke it.
    Lua(std::string("NM:SendMessage(Message(0, '')) NM:SendMessage(Raw('") + c.command + "'))");
    // The short message sent first is not a command: its echo arrives first.
    ASSERT_TRUE(WaitEvents(4)) << c.command << ": " << Summary();
    Settle();
    // 6600 and 6700 are the shorts 102 and 103, low byte first, so each event repeats its code in
    // the buffer.
    EXPECT_EQ(Summary(), "101: 104:0, 102:6600 103:6700") << c.command;
    if (c.warning) {
      EXPECT_TRUE(cap.Has(LogLevel::Warning, c.warning)) << c.command;
    } else {
      // The table fixes no text for a reset, so only the start of the warning is checked.
      EXPECT_TRUE(cap.Contains("[WebSocket]错误: ")) << c.command;
    }
    EXPECT_TRUE(cap.Contains("Closed: StatusCode: " + std::to_string(c.code) + ", Reason: "));
    EXPECT_FALSE(net_->SocketClient()->isConnected);
  }
}

TEST_F(NetworkManagerTest, UnloadCallMethodAndDestroy) {
  Lua("NM:SendConnect()");
  ASSERT_TRUE(WaitEvents(1));
  // Unload calls Network.Unload with an empty argument table and drops the connection. CallMethod
  // finds a function of Network by name and passes its arguments as one table, which is empty when
  // there are none.
  Lua(R"(
    NM:Unload()
    assert(UNLOADED == 1 and UNLOAD_ARGS == 0)
    function Network.Echo(args) ECHO = args end
    LuaFramework.NetworkManager.CallMethod('Echo', 1, 'two')
    assert(#ECHO == 2 and ECHO[1] == 1 and ECHO[2] == 'two')
    LuaFramework.NetworkManager.CallMethod('Echo')
    assert(#ECHO == 0)
  )");
  EXPECT_FALSE(net_->SocketClient()->isConnected);
  Settle();
  // The connection was closed from this side, so no 103 was added.
  EXPECT_EQ(Summary(), "101:");

  LogCapture cap;
  // Destroying the manager calls Network.Unload once more, which takes the counter to 2. The Lua
  // machine must therefore still be alive at this point.
  Object::DestroyImmediate(net_);
  Lua("assert(UNLOADED == 2)");
  EXPECT_TRUE(cap.Has(LogLevel::Info, "~NetworkManager was destroy"));
}

// The client's end of the connection to a local port: found among this process's
// descriptors, for looking at what the kernel holds for it.
int SocketTo(int port) {
  // Skips the three standard descriptors. Numbers that are closed or are not connected sockets
  // make getpeername fail and are passed over.
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in peer{};
    // Reset for each descriptor, because getpeername overwrites it with the size of the address it
    // found.
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
      return fd;
  }
  // No match below the limit; the caller asserts on this.
  return -1;
}

// A global, because a plain C function registered with Lua has nowhere to capture it. It must be
// set before a script calls EchoBack.
int watchedFd = -1;
// EchoBack(ms): whether the echo is readable on the socket within ms, the script still running.
int EchoBack(lua_State* L) {
  // Waits in the kernel without stepping the frame loop, so an echo can show up only if the
  // message had already left. A timeout or an error counts as false.
  pollfd p{watchedFd, POLLIN, 0};
  lua_pushboolean(L, poll(&p, 1, int(luaL_checkinteger(L, 1))) == 1);
  return 1;
}

// Against the devserver's echo: a lone send reaches the server while the script that sent it
// still runs; sends right behind it are gathered, and leave before the frame ends.
TEST_F(NetworkManagerTest, SendsLeaveInTheCallOrBeforeTheFrameEnds) {
  gstest::TempDir root;
  gstest::DevServerProcess server(root.str());
  ASSERT_TRUE(net::SetExtraCaFile(server.caFile()));
  AppConst::SocketPort = server.port();
  Lua("NM:SendConnect()");
  ASSERT_TRUE(WaitEvents(1));
  Settle();  // what follows the handshake (session tickets) is read
  // Nothing else may be pending, or the descriptor would be readable before the echo.
  ASSERT_EQ(Summary(), "101:");
  watchedFd = SocketTo(server.port());
  ASSERT_GE(watchedFd, 0);
  lua_register(lua_->lua->L(), "EchoBack", EchoBack);

  // QUIET polls without waiting to prove that the socket is empty, so that BACK, with up to five
  // seconds, can only be caused by the message sent between them.
  Lua(R"(
    QUIET = not EchoBack(0)
    NM:SendMessage(Message(1, 'alone'))
    BACK = EchoBack(5000)
  )");
  Lua("assert(QUIET, 'nothing to read before the send')");
  Lua("assert(BACK, 'the echo came back while the script ran')");
  Settle();
  // The echo was already in the kernel during the script, but it becomes an event only when frames
  // run again.
  ASSERT_EQ(Summary(), "101: 104:1,alone");

  // A burst of sends in one script call during a frame: those right behind a write are
  // gathered, and must still leave before the frame ends. Once every echo is waiting on the
  // socket (each is at least its text, the two shorts and a 4-byte frame header, whatever
  // the TLS framing), one hand-off step delivers them all; a message held back until that
  // step could not have come back within it.
  const int burst = 20;
  const std::string text(4000, 'x');
  // The burst has to happen during a frame, so it runs as a system in that frame. Removing the
  // system right after the step keeps it to one burst.
  int id = FrameLoop::AddSystem(FramePhase::Tween, "test", [&] {
    Lua("for i = 1, " + std::to_string(burst) + " do NM:SendMessage(Message(i, '" + text +
        "')) end");
  });
  FrameLoop::Step();
  FrameLoop::RemoveSystem(id);
  // 20 echoes of 4,008 bytes each, 80,160 in all.
  const int allEchoes = burst * int(text.size() + 8);
  int waiting = 0;
  // Waits up to about two seconds and steps no frame meanwhile: a message still held back on this
  // side would stay there, and the count would fall short.
  for (int i = 0; i < 200 && waiting < allEchoes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asks how many unread bytes the kernel holds for the socket, without consuming them.
    ASSERT_EQ(ioctl(watchedFd, FIONREAD, &waiting), 0);
  }
  EXPECT_GE(waiting, allEchoes) << "every echo is back before the next frame";
  FrameLoop::Step();
  std::string expected = "101: 104:1,alone";
  // The events must come in the order of the sends, each with its full text.
  for (int i = 1; i <= burst; ++i) expected += " 104:" + std::to_string(i) + "," + text;
  EXPECT_EQ(Summary(), expected);
}

// In the paced loop (2 frames a second) an echo that arrives while the frame waits starts the
// next frame early, though not within a quarter period of the one before.
TEST_F(NetworkManagerTest, AMessageArrivingWhileTheFrameWaitsStartsItEarly) {
  gstest::TempDir root;
  gstest::DevServerProcess server(root.str());
  ASSERT_TRUE(net::SetExtraCaFile(server.caFile()));
  AppConst::SocketPort = server.port();
  Lua("NM:SendConnect()");
  ASSERT_TRUE(WaitEvents(1));
  Settle();
  // Pacing is measured in real time, so this test needs the system clock.
  FrameLoop::SetClock(std::make_unique<SystemClock>());
  Application::SetTargetFrameRate(2);
  const double period = 0.5;
  FrameLoop::Step();  // the paced loop's first frame: one period since the last
  int id = FrameLoop::AddSystem(FramePhase::Tween, "test",
                                [&] { Lua("NM:SendMessage(Message(9, 'ping'))"); });
  FrameLoop::Step();
  FrameLoop::RemoveSystem(id);
  // The start of the frame in which the ping was sent; the gap is measured from here to the next
  // start.
  const double sent = FrameLoop::frameStart();
  // This step first waits for its start time. The echo arrives during that wait and cuts it short.
  FrameLoop::Step();
  const double gap = FrameLoop::frameStart() - sent;
  // Put back before the checks, since the target rate is shared by the whole process.
  Application::SetTargetFrameRate(-1);
  EXPECT_EQ(Summary(), "101: 104:9,ping") << "the echo is handed out by the early frame";
  // At least 0.125 s, less a millisecond of tolerance; the next line demands under 0.375 s, well
  // short of the regular 0.5 s.
  EXPECT_GE(gap, period / 4 - 1e-3);
  EXPECT_LT(gap, period * 3 / 4) << "the frame waited for its regular start";
}

// Buffers the scripts made reach the connection from script memory once the first send has
// gone the member's way: whichever way each took, the echo is the buffer's bytes exactly and
// the buffer is closed after the send; what the member refuses, it still refuses in its words.
TEST_F(NetworkManagerTest, ScriptBuffersArriveByteForByteAndCloseWhicheverWayTheyGo) {
  // Replaces Network.OnSocket, so EVENTS stays empty here. Messages are read byte by byte until
  // ReadByte throws, and kept as hex in RAW. SendThrice sends three equal buffers so that both
  // ways are used, and takes each one's bytes before the send, because ToBytes() fails once the
  // buffer is closed.
  Lua(R"(
    RAW = {}
    local hexOf = function(s)
      return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end))
    end
    HexOf = hexOf
    function Network.OnSocket(code, buffer)
      if code == 101 then OPEN = true return end
      if code ~= 104 then return end
      local bytes = {}
      for i = 1, 100000 do
        local ok, v = pcall(buffer.ReadByte, buffer)
        if not ok then break end
        bytes[i] = string.char(v)
      end
      RAW[#RAW + 1] = hexOf(table.concat(bytes))
    end
    -- Sends the buffer `make` builds three times; the bytes each had and whether it closed.
    function SendThrice(make)
      local sent = {}
      for i = 1, 3 do
        local b = make()
        sent[i] = HexOf(b:ToBytes())
        NM:SendMessage(b)
        local ok, err = pcall(b.WriteByte, b, 1)
        assert(not ok and err:find('WriteByte%(%) after Close%(%)'), 'closed after the send: ' .. tostring(err))
      end
      return sent
    end
    function IsOpen() return OPEN == true end
    function EchoCount() return #RAW end
    NM:SendConnect()
  )");
  // WaitEvents would not work with the replaced handler, so this polls the script's own flag.
  ASSERT_TRUE(gstest::StepUntil([&] {
    reflect::Value v;
    lua_->lua->CallFunction("IsOpen", {}, &v);
    return v.Is<bool>() && *v.As<bool>();
  }));

  // The second case comes to 241 bytes, 204 of them from WriteBuffer with its length. The last
  // case sends an empty message, which must come back as an empty echo.
  struct Case {
    const char* what;
    const char* make;  // a Lua function building the buffer
  } cases[] = {
      {"a short and a string", "function() return Message(7, '你好') end"},
      {"every field, grown past its first 64 bytes",
       "function() local b = LuaFramework.ByteBuffer.New() b:WriteShort(1) b:WriteByte(255) "
       "b:WriteInt(-2) b:WriteLong(2^40 + 3) b:WriteFloat(1.5) b:WriteDouble(-0.25) "
       "b:WriteString('é') b:WriteBuffer(string.rep('z', 200)) b:WriteBytes('\\0\\1') return b "
       "end"},
      {"nothing written", "function() return LuaFramework.ByteBuffer.New() end"},
  };
  // A running total, because RAW keeps the echoes of earlier cases.
  size_t echoes = 0;
  for (const auto& c : cases) {
    Lua(std::string("SENT = SendThrice(") + c.make + ")");
    echoes += 3;
    ASSERT_TRUE(gstest::StepUntil([&] {
      reflect::Value v;
      lua_->lua->CallFunction("EchoCount", {}, &v);
      return v.Is<int64_t>() && size_t(*v.As<int64_t>()) >= echoes;
    })) << c.what;
    // Compares only the newest three: with six echoes recorded, i = 1 looks at RAW[4].
    Lua("for i = 1, 3 do assert(RAW[#RAW - 3 + i] == SENT[i], 'echo ' .. i .. ': ' .. "
        "tostring(RAW[#RAW - 3 + i]) .. ' sent ' .. SENT[i]) end");
  }

  // What the member refused before, with the direct way in place, and a buffer passed to C++
  // afterwards still working as one.
  struct Refusal {
    const char* send;
    const char* error;
  } refusals[] = {
      {"local b = Message(1, 'x') b:Close() NM:SendMessage(b)", "ToBytes() after Close()"},
      {"NM:SendMessage(LuaFramework.ByteBuffer.New('abc'))", "ToBytes() on a read-mode buffer"},
      {"NM:SendMessage(nil)", "SendMessage: no buffer given"},
      {"NM:SendMessage()", "bad arguments ()"},
      {"NM:SendMessage(Message(1, 'x'), 2)", "bad arguments ("},
  };
  for (const auto& r : refusals) {
    auto err = lua_->lua->Run(r.send, "=test");
    ASSERT_TRUE(err) << r.send;
    EXPECT_NE(err->find(r.error), std::string::npos) << *err;
  }

  LogCapture cap;
  // A send without a connection leaves the buffer open and unchanged. The hex is 0500 for the
  // short, 0a00 for the length 10, the text, and 01 for the byte added afterwards.
  Lua(R"(
    NM:ManualDisconnect()
    KEPT = Message(5, 'never sent')
    NM:SendMessage(KEPT)
    KEPT:WriteByte(1)  -- left open
    assert(HexOf(KEPT:ToBytes()) == '05000a006e657665722073656e7401')
  )");
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "发送数据失败: 未连接!"));
}

// The same fixture under another name, so the HTTP tests can be run on their own.
class NetworkManagerHttpTest : public NetworkManagerTest {};

TEST_F(NetworkManagerHttpTest, GetHttpHandsOverTheBodyOrNothingWithTheWarning) {
  gstest::TempDir root;
  // The name has a space and the content a NUL and an FF, so the test covers a URL that needs
  // escaping and a body that is not text.
  std::ofstream(root.path() / "a file.bin", std::ios::binary) << std::string("\x00\xffok", 4);
  gstest::DevServerProcess server(root.str());
  ASSERT_TRUE(net::SetExtraCaFile(server.caFile()));
  std::string base = server.Url();
  struct Case {
    std::string url;
    // No value means that the request must fail and log the warning.
    std::optional<std::string> body;
    std::string warning;
  } cases[] = {
      {base + "/a file.bin", std::string("\x00\xffok", 4), ""},
      {base + "/missing.bin", std::nullopt,
       "Error Get downloading: HTTP/1.1 404 Not Found, url:" + base + "/missing.bin"},
      {"http://:80/x", std::nullopt,
       "Error Get downloading: URL rejected: No host part in the URL, url:http://:80/x"},
  };
  for (const auto& c : cases) {
    LogCapture cap;
    int calls = 0;
    std::optional<std::vector<uint8_t>> got;
    // The callback writes to locals of this loop by reference, so each round has to wait for it
    // before it ends.
    net_->GetHttp(c.url, [&](std::optional<std::vector<uint8_t>> b) {
      ++calls;
      got = std::move(b);
    });
    // Even a URL that is rejected outright must not call back from within GetHttp.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(gstest::StepUntil([&] { return calls > 0; })) << c.url;
    EXPECT_EQ(calls, 1);
    if (c.body) {
      ASSERT_TRUE(got) << c.url;
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.body);
    } else {
      // Failure is the absence of a value, not an empty body, so callers can tell a failed
      // download from an empty file.
      EXPECT_FALSE(got) << c.url;
      EXPECT_TRUE(cap.Has(LogLevel::Warning, c.warning)) << c.url;
    }
  }

  // The script form: the body as a byte string, or no argument at all.
  Lua("NM:LuaGetHttp('" + base +
      "/a file.bin', function(...) GOT = {n = select('#', ...), ...} end)"
      "NM:LuaGetHttp('" +
      base + "/missing.bin', function(...) MISS = select('#', ...) end)");
  // The assert fails until both callbacks have run, so the chunk itself serves as the condition to
  // wait for.
  ASSERT_TRUE(gstest::StepUntil([&] { return !lua_->lua->Run("assert(GOT and MISS)", "=t"); }));
  Lua("assert(GOT.n == 1 and GOT[1] == '\\0\\255ok' and MISS == 0)");
}

TEST_F(NetworkManagerHttpTest, PostHttpSendsTheFormOrWarns) {
  std::vector<std::optional<std::string>> answers;
  auto keep = [&](std::optional<std::string> t) { answers.push_back(std::move(t)); };
  net_->POSTHttp(peer().https("/echo"), {{"version", "1.0.1"}, {"channel", "a&b"}}, keep);
  net_->POSTHttp("http://127.0.0.1:1/update", {{"k", "v"}}, keep);
  // An answer with an error status counts as a failure: the callback gets no value and the warning
  // quotes the status line.
  net_->POSTHttp(peer().http("/status/500"), {}, keep);
  LogCapture cap;
  ASSERT_TRUE(gstest::StepUntil([&] { return answers.size() == 3; }));
  // The three requests may finish in any order. Sorting puts the two empty answers first, since an
  // optional without a value is less than any string.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers[0], std::nullopt);
  EXPECT_EQ(answers[1], std::nullopt);
  // The & in "a&b" arrives as %26, so it does not split the form into another field.
  EXPECT_EQ(answers[2],
            R"({"method":"POST","url":"/echo","type":"application/x-www-form-urlencoded",)"
            R"("body":"version=1.0.1&channel=a%26b"})");
  EXPECT_TRUE(cap.Has(LogLevel::Warning,
                      "Error Post downloading: HTTP/1.1 500 Internal Server Error, url:" +
                          peer().http("/status/500")));
  EXPECT_TRUE(cap.Contains("Error Post downloading: Failed to connect to 127.0.0.1 port 1"));
  EXPECT_TRUE(cap.Contains(", url:http://127.0.0.1:1/update"));

  // From a script table; an empty table posts an empty form.
  Lua("NM:LuaPOSTHttp('" + peer().https("/echo") +
      "', {}, function(t) EMPTY = t end)"
      "NM:LuaPOSTHttp('" +
      peer().https("/echo") + "', {only = 'x y'}, function(t) ONE = t end)");
  ASSERT_TRUE(gstest::StepUntil([&] { return !lua_->lua->Run("assert(EMPTY and ONE)", "=t"); }));
  // The fourth argument makes find match plain text, so the + is not read as a pattern character.
  // The space in 'x y' is sent as + in the form.
  Lua(R"(
    assert(EMPTY:find('"body":""', 1, true), EMPTY)
    assert(ONE:find('"body":"only=x+y"', 1, true), ONE)
  )");
}

TEST_F(NetworkManagerHttpTest, ADestroyedManagerCallsNothingBack) {
  int calls = 0;
  net_->GetHttp(peer().http("/hang"), [&](auto) { ++calls; });
  Settle();
  // The request is still running after the extra frames, so the destruction below really does
  // interrupt one.
  EXPECT_EQ(net::HttpRequest::Running(), 1u);
  Object::DestroyImmediate(net_);
  // The count drops at once, with no frame stepped in between.
  EXPECT_EQ(net::HttpRequest::Running(), 0u);
  // Gives a late callback the chance to run before the test states that there was none.
  Settle();
  EXPECT_EQ(calls, 0);
}

}  // namespace
