// Game-connection speed over wss on loopback, all against one gameshell-devserver (echo):
//  - from Lua through NetworkManager.SendMessage to the server and back into
//    Network.OnSocket: the round trip in the paced loop the player runs (system clock, 60
//    frames a second, the reply sent from Network.OnSocket), and with frames stepped back to
//    back (round trip; pipelined batches);
//  - the main-thread cost of handing one arrived message to Lua;
//  - baselines in the same run: a plain Beast client (synchronous round trip; pipelining with
//    one socket write per message, and with writes gathered while one is on its way) and
//    Node's ws client (bench/node-ws-client.js).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "../bench/BenchReport.h"
#include "engine/net/CorkStream.h"
#include "engine/net/Tls.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/core/Facade.h"
#include "shell/network/NetworkManager.h"
#include "shell/network/WebSocketClient.h"
#include "shell/script/LuaManager.h"
#include "shell/settings/AppConst.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 1000;    // messages per pipelined batch, 64 bytes
constexpr int kBigBatch = 200;  // messages per pipelined batch, 16 KB
constexpr size_t kSmall = 64, kBig = 16 * 1024;

std::filesystem::path ExeDir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The devserver, started once on a free port with an empty root; stopped by its PID.
class DevServer {
 public:
  DevServer() {
    std::string exe = (ExeDir() / "../apps/devserver/gameshell-devserver").lexically_normal();
    char tmpl[] = "/tmp/gameshell-bench-XXXXXX";
    root_ = mkdtemp(tmpl);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The server gets a core of its own out of those this program may use, the clients the
    // others: the shell's frame loop spins while it waits, and sharing a core with the server
    // it would be measuring the scheduler instead.
    cpu_set_t all, server, clients;
    CPU_ZERO(&server);
    sched_getaffinity(0, sizeof all, &all);
    clients = all;
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
      if (CPU_ISSET(c, &all) && CPU_COUNT(&all) >= 2) {
        CPU_SET(c, &server);
        CPU_CLR(c, &clients);
        break;
      }
    pid_ = fork();
    if (pid_ == 0) {
      if (CPU_COUNT(&server)) sched_setaffinity(0, sizeof server, &server);
      dup2(out[1], 1);
      execl(exe.c_str(), exe.c_str(), "--port", "0", "--root", root_.c_str(), nullptr);
      _exit(127);
    }
    if (CPU_COUNT(&server)) sched_setaffinity(0, sizeof clients, &clients);
    close(out[1]);
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    while (text.find("listening on") == std::string::npos || text.back() != '\n') {
      if (poll(&p, 1, 10000) <= 0) throw std::runtime_error("devserver did not start: " + text);
      char buf[512];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("devserver did not start: " + text);
      text.append(buf, size_t(n));
    }
    out_ = out[0];
    auto after = [&](const std::string& key) {
      size_t at = text.find(key) + key.size();
      return text.substr(at, text.find('\n', at) - at);
    };
    ca_ = after("devserver: ca-file ");
    port_ = std::stoi(after("devserver: listening on https://127.0.0.1:"));
  }
  ~DevServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(out_);
    std::filesystem::remove_all(root_);
  }
  int port() const { return port_; }
  const std::string& ca() const { return ca_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string ca_, root_;
};

DevServer& Server() {
  static DevServer s;
  return s;
}

// ---- the shell: Lua -> NetworkManager -> devserver -> Network.OnSocket

const char* kScript = R"(
  Network = {}
  RECEIVED = 0
  OPEN = false
  -- The paced round trip: each reply is timed and answered from here, as a game answers.
  PACED = nil
  function Network.OnSocket(code, buf)
    if code == 104 then
      RECEIVED = RECEIVED + 1
      local p = PACED
      if p then
        p.us[#p.us + 1] = NowUs() - p.sentAt
        if #p.us < p.n then p.sentAt = NowUs(); Send(1, 64) end
      end
    elseif code == 101 then
      OPEN = true
    end
  end
  local NM = LuaFramework.LuaHelper.GetNetManager()
  local ByteBuffer = LuaFramework.ByteBuffer
  -- WriteBuffer adds a 4-byte length, so a payload of size - 4 makes a message of size bytes;
  -- its first int32 (the length) is no devserver command, so the message is echoed.
  local payloads = {}
  function Send(n, size)
    local p = payloads[size]
    if not p then p = string.rep('x', size - 4); payloads[size] = p end
    for i = 1, n do
      local b = ByteBuffer.New()
      b:WriteBuffer(p)
      NM:SendMessage(b)
    end
  end
  function Connect() NM:SendConnect() end
  function StartPaced(n)
    PACED = {n = n, us = {}, sentAt = NowUs()}
    Send(1, 64)
  end
  function StopPaced() PACED = nil end
  function PacedDone() return PACED ~= nil and #PACED.us >= PACED.n end
  function PacedSample(i) return PACED.us[i] end
)";

int NowUs(lua_State* L) {
  lua_pushnumber(L, std::chrono::duration<double, std::micro>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  return 1;
}

class Shell {
 public:
  Shell() {
    engine::Log::SetConsole(false);
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
    engine::net::SetExtraCaFile(Server().ca());
    host_ = engine::GameObject::Create("GameManager");
    auto* f = LuaFramework::AppFacade::Instance();
    f->AddManager<LuaFramework::LuaManager>("LuaManager");
    f->AddManager<LuaFramework::NetworkManager>("NetworkManager");
    lua_ = f->GetManager<LuaFramework::LuaManager>("LuaManager");
    lua_->lua->Start();
    lua_register(lua_->lua->L(), "NowUs", NowUs);
    if (auto err = lua_->lua->Run(kScript, "=bench")) throw std::runtime_error(*err);
    L_ = lua_->lua->L();
    LuaFramework::AppConst::SocketAddress = "127.0.0.1";
    LuaFramework::AppConst::SocketPort = Server().port();
    Call("Connect");
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!Global("OPEN")) {
      if (Clock::now() > end) throw std::runtime_error("no connection to the devserver");
      engine::FrameLoop::Step();
    }
  }

  void Send(int n, size_t size) {
    lua_getglobal(L_, "Send");
    lua_pushinteger(L_, n);
    lua_pushinteger(L_, lua_Integer(size));
    if (lua_pcall(L_, 2, 0, 0) != 0) throw std::runtime_error(lua_tostring(L_, -1));
  }
  int64_t Received() { return Global("RECEIVED"); }

  // n round trips answered from Network.OnSocket while the player's paced loop runs (the
  // system clock, 60 frames a second); the round trips in microseconds.
  std::vector<double> PacedRoundTrips(int n) {
    engine::FrameLoop::SetClock(std::make_unique<engine::SystemClock>());
    engine::Application::SetTargetFrameRate(60);
    lua_getglobal(L_, "StartPaced");
    lua_pushinteger(L_, n);
    if (lua_pcall(L_, 1, 0, 0) != 0) throw std::runtime_error(lua_tostring(L_, -1));
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!Global("PacedDone")) {
      if (Clock::now() > end) throw std::runtime_error("paced round trips did not finish");
      engine::FrameLoop::Step();
    }
    std::vector<double> us;
    for (int i = 1; i <= n; ++i) {
      lua_getglobal(L_, "PacedSample");
      lua_pushinteger(L_, i);
      if (lua_pcall(L_, 1, 1, 0) != 0) throw std::runtime_error(lua_tostring(L_, -1));
      us.push_back(lua_tonumber(L_, -1));
      lua_pop(L_, 1);
    }
    Call("StopPaced");
    engine::Application::SetTargetFrameRate(-1);
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
    return us;
  }
  int64_t frames = 0;  // stepped by StepUntil
  // Steps frames until `count` messages have arrived in all.
  void StepUntil(int64_t count) {
    while (Received() < count) {
      engine::FrameLoop::Step();
      ++frames;
    }
  }

 private:
  void Call(const char* fn) {
    lua_getglobal(L_, fn);
    if (lua_pcall(L_, 0, 0, 0) != 0) throw std::runtime_error(lua_tostring(L_, -1));
  }
  // A global's value, or a global function's result.
  int64_t Global(const char* name) {
    lua_getglobal(L_, name);
    if (lua_isfunction(L_, -1) && lua_pcall(L_, 0, 1, 0) != 0)
      throw std::runtime_error(lua_tostring(L_, -1));
    int64_t v = lua_isboolean(L_, -1) ? lua_toboolean(L_, -1) : lua_tointeger(L_, -1);
    lua_pop(L_, 1);
    return v;
  }
  engine::Handle<engine::GameObject> host_;
  LuaFramework::LuaManager* lua_ = nullptr;
  lua_State* L_ = nullptr;
};

Shell& TheShell() {
  static Shell s;
  return s;
}

void ReportLatencies(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  if (us.empty()) return;
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// In the paced loop a reply is handed out by the frame its arrival starts early, a quarter
// period after the frame that sent the message at the soonest.
void ShellPacedRoundTrip64(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "64 B round trip from Lua, paced player loop at 60 fps (median)",
                       .target = "value<=5000",
                       .figure = "counter:median_us",
                       .unit = "us"});
  Shell& s = TheShell();
  std::vector<double> us;
  for (auto _ : state) {
    std::vector<double> batch = s.PacedRoundTrips(200);
    us.insert(us.end(), batch.begin(), batch.end());
  }
  ReportLatencies(state, us);
}
BENCHMARK(ShellPacedRoundTrip64)->Iterations(1)->Unit(benchmark::kMillisecond);

void ShellPacedRoundTrip64P99(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "64 B round trip from Lua, paced player loop at 60 fps (p99)",
                       .figure = "counter:p99_us",
                       .unit = "us"});
  Shell& s = TheShell();
  std::vector<double> us;
  for (auto _ : state) {
    std::vector<double> batch = s.PacedRoundTrips(200);
    us.insert(us.end(), batch.begin(), batch.end());
  }
  ReportLatencies(state, us);
}
BENCHMARK(ShellPacedRoundTrip64P99)->Iterations(1)->Unit(benchmark::kMillisecond);

void ShellRoundTrip64(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "64 B round trip from Lua, frames back to back (median)",
                       .baseline = "BeastRoundTrip64",
                       .figure = "counter:median_us",
                       .unit = "us"});
  Shell& s = TheShell();
  std::vector<double> us;
  int64_t frames0 = s.frames;
  for (auto _ : state) {
    int64_t want = s.Received() + 1;
    auto t0 = Clock::now();
    s.Send(1, kSmall);
    s.StepUntil(want);
    double d = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(d);
    us.push_back(d * 1e6);
  }
  ReportLatencies(state, us);
  state.counters["frames_per_rt"] = double(s.frames - frames0) / double(state.iterations());
}
BENCHMARK(ShellRoundTrip64)->UseManualTime()->Iterations(20000);

void ShellPipelined(benchmark::State& state) {
  size_t size = size_t(state.range(0));
  if (size == kSmall)
    gsbench::Row(state, {.section = "Game connection",
                         .title = "pipelined 64 B messages from Lua, batches of 1000, frames back "
                                  "to back",
                         .baseline = "NodeWsPipelined64",
                         .target = "ratio>=1",
                         .figure = "counter:items_per_second",
                         .unit = "msg/s"});
  else
    gsbench::Row(state, {.section = "Game connection",
                         .title = "pipelined 16 KB messages from Lua, batches of 200, frames back "
                                  "to back",
                         .baseline = "NodeWsPipelined16k",
                         .figure = "counter:bytes_per_second",
                         .unit = "MB/s",
                         .per = 1e6});
  Shell& s = TheShell();
  int n = size == kSmall ? kBatch : kBigBatch;
  double sending = 0;
  for (auto _ : state) {
    int64_t want = s.Received() + n;
    auto t0 = Clock::now();
    s.Send(n, size);
    sending += std::chrono::duration<double>(Clock::now() - t0).count();
    s.StepUntil(want);
  }
  // The main thread's share spent in Lua's sending loop (buffer, SendMessage, framing).
  state.counters["send_us_per_msg"] = sending * 1e6 / double(state.iterations() * n);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * int64_t(size));
}
BENCHMARK(ShellPipelined)->Arg(kSmall)->Arg(kBig)->MinTime(2)->UseRealTime();

// One frame of the shell with the connection open and nothing arriving: how finely the
// frame loop can notice a message.
void ShellIdleFrame(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "one frame with the connection open and idle, frames back to back",
                       .unit = "us"});
  TheShell();
  for (auto _ : state) engine::FrameLoop::Step();
}
BENCHMARK(ShellIdleFrame);

// What the connection's message handler costs the main thread per message: the read-mode
// buffer over the bytes and the call of Network.OnSocket.
void DeliverToLua(benchmark::State& state) {
  gsbench::Row(
      state, {.section = "Game connection",
              .title = "handing one arrived 64 B message to `Network.OnSocket`, the handler alone",
              .unit = "ns"});
  TheShell();
  auto* net = LuaFramework::AppFacade::Instance()->GetManager<LuaFramework::NetworkManager>(
      "NetworkManager");
  std::vector<uint8_t> bytes(kSmall, 0x78);
  for (auto _ : state) net->SocketClient()->OnMessage(bytes.data(), bytes.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DeliverToLua);

// ---- baselines: Beast clients

// How the gathering client ends its connection (what CorkStream asks of a side).
struct GatheringSide {
  static constexpr bool kAfterHttp = true;
  template <class S>
  static void Teardown(beast::role_type role, S& s, beast::error_code& ec) {
    using beast::websocket::teardown;
    teardown(role, s.next_layer(), ec);
  }
  template <class S, class Handler>
  static void AsyncTeardown(beast::role_type role, S& s, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, s.next_layer(), std::forward<Handler>(handler));
  }
};

using PlainTls = asio::ssl::stream<tcp::socket>;
// Beast over a layer that gathers the frames written while a socket write is on its way and
// sends them in one write: the fair C++ peer of a batching client such as Node's.
using GatheredTls = engine::net::CorkStream<PlainTls, GatheringSide>;

PlainTls& TlsOf(beast::websocket::stream<PlainTls>& ws) { return ws.next_layer(); }
PlainTls& TlsOf(beast::websocket::stream<GatheredTls>& ws) { return ws.next_layer().next_layer(); }

template <class Layer>
class BeastClient {
 public:
  BeastClient() : ctx_(asio::ssl::context::tls_client), ws_(io_, ctx_) {
    ctx_.load_verify_file(Server().ca());
    auto& tls = TlsOf(ws_);
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    tcp::resolver resolver(io_);
    auto& sock = beast::get_lowest_layer(ws_);
    asio::connect(sock, resolver.resolve("127.0.0.1", std::to_string(Server().port())));
    sock.set_option(tcp::no_delay(true));
    tls.handshake(asio::ssl::stream_base::client);
    beast::error_code result;
    ws_.async_handshake("127.0.0.1:" + std::to_string(Server().port()), "/",
                        [&](beast::error_code ec) { result = ec; });
    io_.run();
    if (result) throw beast::system_error(result);
    ws_.binary(true);
  }

  void RoundTrip(const std::string& msg) {
    ws_.write(asio::buffer(msg));
    buffer_.clear();
    ws_.read(buffer_);
  }

  // n messages written one after another while the replies are read, until all are back.
  // Over the gathering layer the messages are written in one go, as a script's loop or
  // Node's sends them: each write only queues its frame behind the one on its way.
  void Pipelined(const std::string& msg, int n) {
    if constexpr (std::is_same_v<Layer, GatheredTls>) return PipelinedInOneGo(msg, n);
    int written = 0, read = 0;
    std::function<void()> write = [&] {
      ws_.async_write(asio::buffer(msg), [&](beast::error_code ec, size_t) {
        if (ec) throw beast::system_error(ec);
        if (++written < n) write();
      });
    };
    std::function<void()> readNext = [&] {
      ws_.async_read(buffer_, [&](beast::error_code ec, size_t) {
        if (ec) throw beast::system_error(ec);
        buffer_.clear();
        if (++read < n) readNext();
      });
    };
    write();
    readNext();
    io_.restart();
    io_.run();
  }

 private:
  void PipelinedInOneGo(const std::string& msg, int n) {
    for (int i = 0; i < n; ++i) ws_.write(asio::buffer(msg));
    int read = 0;
    std::function<void()> readNext = [&] {
      ws_.async_read(buffer_, [&](beast::error_code ec, size_t) {
        if (ec) throw beast::system_error(ec);
        buffer_.clear();
        if (++read < n) readNext();
      });
    };
    readNext();
    io_.restart();
    io_.run();
  }

  asio::io_context io_;
  asio::ssl::context ctx_;
  beast::websocket::stream<Layer> ws_;
  beast::flat_buffer buffer_;
};

std::string Message(size_t size) {
  std::string m(size, 'x');
  m[0] = m[1] = m[2] = 0;  // a small first int32: no devserver command
  return m;
}

void BeastRoundTrip64(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "64 B round trip, plain Beast client, synchronous (median)",
                       .figure = "counter:median_us",
                       .unit = "us"});
  BeastClient<PlainTls> c;
  std::string msg = Message(kSmall);
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    c.RoundTrip(msg);
    double d = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(d);
    us.push_back(d * 1e6);
  }
  ReportLatencies(state, us);
}
BENCHMARK(BeastRoundTrip64)->UseManualTime()->Iterations(20000);

template <class Layer>
void Pipelined(benchmark::State& state) {
  BeastClient<Layer> c;
  size_t size = size_t(state.range(0));
  int n = size == kSmall ? kBatch : kBigBatch;
  std::string msg = Message(size);
  for (auto _ : state) c.Pipelined(msg, n);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * int64_t(size));
}

void BeastPipelined(benchmark::State& state) {
  if (state.range(0) == int64_t(kSmall))
    gsbench::Row(state, {.section = "Game connection",
                         .title = "pipelined 64 B messages, plain Beast client, one socket write "
                                  "per message",
                         .figure = "counter:items_per_second",
                         .unit = "msg/s"});
  Pipelined<PlainTls>(state);
}
BENCHMARK(BeastPipelined)->Arg(kSmall)->Arg(kBig)->MinTime(2)->UseRealTime();

void BeastGatheredPipelined(benchmark::State& state) {
  if (state.range(0) == int64_t(kSmall))
    gsbench::Row(state, {.section = "Game connection",
                         .title = "pipelined 64 B messages, Beast client gathering its writes",
                         .figure = "counter:items_per_second",
                         .unit = "msg/s"});
  Pipelined<GatheredTls>(state);
}
BENCHMARK(BeastGatheredPipelined)->Arg(kSmall)->Arg(kBig)->MinTime(2)->UseRealTime();

// ---- baseline: Node's ws client, run as a child once per measure; its figures become
// counters here.

// Runs bench/node-ws-client.js with a measure ("roundtrip", "pipelined64", "pipelined16k")
// and copies the key=value figures it prints into the benchmark's counters.
void RunNode(benchmark::State& state, const char* measure) {
  // A relative source path (a compiler cache rewrites them so) is relative to the build
  // folder, which holds bench/ with this program in it.
  std::filesystem::path source(__FILE__);
  if (source.is_relative()) source = ExeDir().parent_path() / source;
  std::string script = (source.parent_path() / "node-ws-client.js").lexically_normal();
  std::string cmd = "node " + script + " " + std::to_string(Server().port()) + " " + Server().ca() +
                    " " + measure;
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return state.SkipWithError("cannot run node");
    char line[512] = {};
    int figures = 0;
    while (std::fgets(line, sizeof line, p)) {
      char key[64];
      double value = 0;
      const char* at = line;
      for (int pair = 0; at && pair < 16; ++pair) {
        if (std::sscanf(at, " %63[^=]=%lf", key, &value) != 2) break;
        state.counters[key] = value;
        ++figures;
        at = std::strchr(at + 1, ' ');
      }
    }
    if (pclose(p) != 0 || figures == 0) return state.SkipWithError("node client failed");
  }
}

void NodeWsRoundTrip64(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "64 B round trip, Node `ws` client (median)",
                       .figure = "counter:median_us",
                       .unit = "us"});
  RunNode(state, "roundtrip");
}
BENCHMARK(NodeWsRoundTrip64)->Iterations(1)->Unit(benchmark::kMillisecond);

void NodeWsPipelined64(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "pipelined 64 B messages, Node `ws` client, batches of 1000",
                       .figure = "counter:msg_per_s",
                       .unit = "msg/s"});
  RunNode(state, "pipelined64");
}
BENCHMARK(NodeWsPipelined64)->Iterations(1)->Unit(benchmark::kMillisecond);

void NodeWsPipelined16k(benchmark::State& state) {
  gsbench::Row(state, {.section = "Game connection",
                       .title = "pipelined 16 KB messages, Node `ws` client, batches of 200",
                       .figure = "counter:bytes_per_s",
                       .unit = "MB/s",
                       .per = 1e6});
  RunNode(state, "pipelined16k");
}
BENCHMARK(NodeWsPipelined16k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
