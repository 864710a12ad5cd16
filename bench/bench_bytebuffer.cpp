// ByteBuffer's costs:
// - from C++, message build-and-parse next to a raw memcpy writer/reader of the same wire
//   bytes with no mode or bounds checks, so the cost of the checks is visible (one item is
//   one field both written and read back: a message of 6 fields = 6 items);
// - from Lua, a 64-byte message written and read back, and an incoming message handed to
//   Network.OnSocket as the game connection hands it and read there, each beside LÖVE 11.4's
//   love.data doing the same with the same bytes in the same run (bench/love, started from
//   here on the same cores; skipped when `love` is not installed).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <lua.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchReport.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Convert.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "shell/core/Facade.h"
#include "shell/network/ByteBuffer.h"
#include "shell/network/Protocal.h"
#include "shell/script/LuaManager.h"
#include "shell/script/UtilScript.h"

using LuaFramework::ByteBuffer;

namespace {

struct Message {
  int32_t i = 123456;
  int16_t s = -321;
  int64_t l = 0x0123456789ABCDEF;
  float f = 3.25f;
  double d = -1234.5678;
  std::string text =
      "player_name_0001";  // 16 chars: past the small-string buffer, as real names are
  std::vector<uint8_t> blob = std::vector<uint8_t>(16, 0xA5);
};

// int, short, long, float, double, 16-char string: 44 bytes on the wire.
constexpr int MIXED_FIELDS = 6;
// The same plus a 16-byte array: 64 bytes on the wire.
constexpr int MIXED64_FIELDS = 7;

template <bool WithBlob>
void ByteBufferWriteRead(benchmark::State& state) {
  Message m;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.i);
    benchmark::DoNotOptimize(m.d);
    ByteBuffer out;
    out.WriteInt(m.i);
    out.WriteShort(m.s);
    out.WriteLong(m.l);
    out.WriteFloat(m.f);
    out.WriteDouble(m.d);
    out.WriteString(m.text);
    if constexpr (WithBlob) out.WriteBytes(&m.blob);

    ByteBuffer in(out.ToBytes());
    benchmark::DoNotOptimize(in.ReadInt());
    benchmark::DoNotOptimize(in.ReadShort());
    benchmark::DoNotOptimize(in.ReadLong());
    benchmark::DoNotOptimize(in.ReadFloat());
    benchmark::DoNotOptimize(in.ReadDouble());
    benchmark::DoNotOptimize(in.ReadString());
    if constexpr (WithBlob) benchmark::DoNotOptimize(in.ReadBytes());
  }
  state.SetItemsProcessed(state.iterations() * (WithBlob ? MIXED64_FIELDS : MIXED_FIELDS));
}

// The baseline: one reserved vector per message like ByteBuffer, bytes laid out by memcpy and
// bswap, read back with no checks at all.
template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  const size_t old = out.size();
  out.resize(old + sizeof v);
  std::memcpy(out.data() + old, &v, sizeof v);
}

template <typename T>
T Get(const uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

template <bool WithBlob>
std::vector<uint8_t> RawWrite(const Message& m) {
  std::vector<uint8_t> out;
  out.reserve(64);
  Put(out, __builtin_bswap32(static_cast<uint32_t>(m.i)));
  Put(out, m.s);
  Put(out, m.l);
  Put(out, __builtin_bswap32(std::bit_cast<uint32_t>(m.f)));
  Put(out, __builtin_bswap64(std::bit_cast<uint64_t>(m.d)));
  Put(out, static_cast<uint16_t>(m.text.size()));
  out.insert(out.end(), m.text.begin(), m.text.end());
  if constexpr (WithBlob) {
    Put(out, __builtin_bswap32(static_cast<uint32_t>(m.blob.size())));
    out.insert(out.end(), m.blob.begin(), m.blob.end());
  }
  return out;
}

template <bool WithBlob>
std::vector<uint8_t> BufferWrite(const Message& m) {
  ByteBuffer out;
  out.WriteInt(m.i);
  out.WriteShort(m.s);
  out.WriteLong(m.l);
  out.WriteFloat(m.f);
  out.WriteDouble(m.d);
  out.WriteString(m.text);
  if constexpr (WithBlob) out.WriteBytes(&m.blob);
  return out.ToBytes();
}

template <bool WithBlob>
void RawWriteRead(benchmark::State& state) {
  static_assert(std::endian::native == std::endian::little, "baseline written for x86-64");
  Message m;
  // A baseline that laid out other bytes would compare nothing.
  const auto expected = BufferWrite<WithBlob>(m);
  if (RawWrite<WithBlob>(m) != expected || expected.size() != (WithBlob ? 64u : 44u)) {
    state.SkipWithError("baseline bytes differ from ByteBuffer's");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.i);
    benchmark::DoNotOptimize(m.d);
    const std::vector<uint8_t> out = RawWrite<WithBlob>(m);

    const uint8_t* p = out.data();
    benchmark::DoNotOptimize(Get<int32_t>(p));
    benchmark::DoNotOptimize(Get<int16_t>(p));
    benchmark::DoNotOptimize(Get<int64_t>(p));
    benchmark::DoNotOptimize(std::bit_cast<float>(__builtin_bswap32(Get<uint32_t>(p))));
    benchmark::DoNotOptimize(std::bit_cast<double>(__builtin_bswap64(Get<uint64_t>(p))));
    const uint16_t n = Get<uint16_t>(p);
    benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(p), n));
    p += n;
    if constexpr (WithBlob) {
      const uint32_t len = __builtin_bswap32(Get<uint32_t>(p));
      benchmark::DoNotOptimize(std::vector<uint8_t>(p, p + len));
    }
  }
  state.SetItemsProcessed(state.iterations() * (WithBlob ? MIXED64_FIELDS : MIXED_FIELDS));
}

void BM_ByteBuffer_Mixed(benchmark::State& state) { ByteBufferWriteRead<false>(state); }
void BM_Raw_Mixed(benchmark::State& state) { RawWriteRead<false>(state); }
void BM_ByteBuffer_Mixed64(benchmark::State& state) { ByteBufferWriteRead<true>(state); }
void BM_Raw_Mixed64(benchmark::State& state) { RawWriteRead<true>(state); }

BENCHMARK(BM_ByteBuffer_Mixed);
BENCHMARK(BM_Raw_Mixed);
BENCHMARK(BM_ByteBuffer_Mixed64);
BENCHMARK(BM_Raw_Mixed64);

// ---- from Lua, beside LÖVE

// Messages per iteration of the Lua cases; LÖVE's figures are scaled to the same count.
// The figures are CPU time on both sides (LÖVE's from os.clock): on a shared machine the
// time that passes measures the neighbours; on a quiet one the two are the same.
constexpr int kMessages = 100;
constexpr const char* kSection = "Game messages (ByteBuffer)";
// LÖVE's benchmarks as the run names them (one iteration, manual time).
constexpr const char* kLoveUnpack = "BM_LoveUnpack/iterations:1/manual_time";
constexpr const char* kLovePackUnpack = "BM_LovePackUnpack/iterations:1/manual_time";

// byte, short, int, long, float, double and a 35-byte string: 64 bytes on the wire, the
// message bench/love packs and unpacks.
const char* kScript = R"LUA(
  local BB = LuaFramework.ByteBuffer
  local payload = string.rep("p", 35)
  local w = BB.New()
  w:WriteByte(1); w:WriteShort(2); w:WriteInt(3); w:WriteLong(4); w:WriteFloat(5); w:WriteDouble(6)
  w:WriteString(payload)
  WIRE = w:ToBytes()
  assert(#WIRE == 64)

  -- Network.OnSocket reads each message there ("read"), or keeps it for ReadKept ("keep").
  local function fields(b)
    return b:ReadByte() + b:ReadShort() + b:ReadInt() + b:ReadLong() + b:ReadFloat()
      + b:ReadDouble() + #b:ReadString()
  end
  local sum, kept, nkept = 0, {}, 0
  local handlers = {
    read = function(code, b) if code == 104 then sum = sum + fields(b) end end,
    keep = function(code, b) if code == 104 then nkept = nkept + 1; kept[nkept] = b end end,
  }
  Network = {}
  function Handle(how) Network.OnSocket = handlers[how] end
  function Sum() return sum end
  -- The fields of every kept buffer, in a compiled loop.
  function ReadKept()
    local s = 0
    for i = 1, nkept do
      s = s + fields(kept[i])
      kept[i] = nil
    end
    nkept = 0
    return s
  end

  -- Written then read back, as the outgoing and incoming sides of a game do.
  function Messages(n)
    local s = 0
    for i = 1, n do
      local w = BB.New()
      w:WriteByte(1); w:WriteShort(2); w:WriteInt(3); w:WriteLong(4); w:WriteFloat(5); w:WriteDouble(6)
      w:WriteString(payload)
      local r = BB.New(w:ToBytes())
      s = s + r:ReadByte() + r:ReadShort() + r:ReadInt() + r:ReadLong() + r:ReadFloat() + r:ReadDouble()
      s = s + #r:ReadString()
    end
    return s
  end
)LUA";

// The script host as the player has it: the managers' host object, the LuaManager and its
// machine running the script above.
class ScriptHost {
 public:
  ScriptHost() {
    engine::Log::SetConsole(false);
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
    host_ = engine::GameObject::Create("GameManager");
    auto* f = LuaFramework::AppFacade::Instance();
    f->AddManager<LuaFramework::LuaManager>("LuaManager");
    lua_ = f->GetManager<LuaFramework::LuaManager>("LuaManager");
    lua_->lua->Start();
    if (auto err = lua_->lua->Run(kScript, "=bench")) throw std::runtime_error(*err);
    lua_State* L = lua_->lua->L();
    lua_getglobal(L, "WIRE");
    size_t n = 0;
    const char* bytes = lua_tolstring(L, -1, &n);
    // As on a real connection, no two messages in a row are the same bytes: Lua keeps one
    // copy of equal strings, so a repeated message would be found instead of made.
    for (int i = 0; i < kMessages; ++i) {
      wires_.emplace_back(bytes, bytes + n);
      wires_.back()[0] = uint8_t(i);
    }
    lua_pop(L, 1);
  }
  // The i-th of kMessages messages, the same fields with a different first byte.
  const std::vector<uint8_t>& wire(int i) const { return wires_[size_t(i)]; }
  void Run(const std::string& code) {
    if (auto err = lua_->lua->Run(code, "=bench")) throw std::runtime_error(*err);
  }
  // fn(n), or fn() for a negative n.
  double Call(const char* fn, int n) {
    lua_State* L = lua_->lua->L();
    lua_getglobal(L, fn);
    if (n >= 0) lua_pushnumber(L, n);
    if (lua_pcall(L, n >= 0 ? 1 : 0, 1, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }

 private:
  engine::Handle<engine::GameObject> host_;
  LuaFramework::LuaManager* lua_ = nullptr;
  std::vector<std::vector<uint8_t>> wires_;
};

ScriptHost& Host() {
  static ScriptHost host;
  return host;
}

// The incoming message as the game connection hands it to Network.OnSocket, now, or as a
// C++ object read through its members, the earlier way (kept to show what the script-side
// reader saves).
void HandOver(const std::vector<uint8_t>& wire, bool asCppObject) {
  if (!asCppObject) {
    LuaFramework::ByteBuffer::HandToScripts(LuaFramework::Protocal::Message, wire);
    return;
  }
  auto buffer = std::make_shared<LuaFramework::ByteBuffer>(std::span<const uint8_t>(wire));
  LuaFramework::UtilScript::CallMethod(
      "Network", "OnSocket", engine::reflect::Value(int64_t{LuaFramework::Protocal::Message}),
      engine::reflect::Convert<std::shared_ptr<LuaFramework::ByteBuffer>>::To(buffer));
}

// Only the reads: kMessages messages are handed over untimed and kept by the handler, then
// their fields are read.
void IncomingReads(benchmark::State& state, bool asCppObject) {
  ScriptHost& host = Host();
  host.Run("Handle('keep')");
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kMessages; ++i) HandOver(host.wire(i), asCppObject);
    state.ResumeTiming();
    benchmark::DoNotOptimize(host.Call("ReadKept", -1));
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

// The whole handling: the handler's call into Lua and Network.OnSocket reading the fields.
void IncomingMessages(benchmark::State& state, bool asCppObject) {
  ScriptHost& host = Host();
  host.Run("Handle('read')");
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) HandOver(host.wire(i), asCppObject);
  }
  benchmark::DoNotOptimize(host.Call("Sum", -1));
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_IncomingRead(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "reading an incoming message: the 7 fields of a 64 B message "
                                "as handed to `Network.OnSocket`, per message",
                       .baseline = kLoveUnpack,
                       .target = "ratio<=1",
                       .figure = "cpu",
                       .unit = "ns",
                       .per = kMessages});
  IncomingReads(state, false);
}
BENCHMARK(BM_IncomingRead);

void BM_IncomingRead_CppObject(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "the same, the message a C++ object read through its members "
                                "(the earlier way)",
                       .baseline = kLoveUnpack,
                       .figure = "cpu",
                       .unit = "ns",
                       .per = kMessages});
  IncomingReads(state, true);
}
BENCHMARK(BM_IncomingRead_CppObject);

void BM_IncomingMessage(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "a whole incoming message: the connection's handler calls "
                                "`Network.OnSocket`, which reads the 7 fields, per message",
                       .baseline = kLoveUnpack,
                       .figure = "cpu",
                       .unit = "ns",
                       .per = kMessages});
  IncomingMessages(state, false);
}
BENCHMARK(BM_IncomingMessage);

void BM_IncomingMessage_CppObject(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "the same, the message a C++ object read through its members "
                                "(the earlier way)",
                       .baseline = kLoveUnpack,
                       .figure = "cpu",
                       .unit = "ns",
                       .per = kMessages});
  IncomingMessages(state, true);
}
BENCHMARK(BM_IncomingMessage_CppObject);

void BM_ByteBufferMessage(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "64 B message written then read back from Lua, per message",
                       .baseline = kLovePackUnpack,
                       .target = "ratio<=0.5",
                       .figure = "cpu",
                       .unit = "ns",
                       .per = kMessages});
  ScriptHost& host = Host();
  for (auto _ : state) benchmark::DoNotOptimize(host.Call("Messages", kMessages));
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ByteBufferMessage);

// Runs one case of bench/love headless: CPU nanoseconds per message, the median of its
// repetitions. The child inherits this process's cores, so a pinned run stays pinned.
std::optional<double> LoveNanosecondsPerMessage(const char* which, std::string& why) {
  if (std::system("command -v love > /dev/null 2>&1") != 0) {
    why = "LÖVE is not installed (apt-get install love): no peer figure";
    return std::nullopt;
  }
  const auto dir = std::filesystem::path(GS_BENCH_DIR) / "love";
  if (!std::filesystem::exists(dir / "main.lua")) {
    why = "no " + dir.string() + "/main.lua";
    return std::nullopt;
  }
  const std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 love '" +
                              dir.string() + "' " + which + " 1000000 5 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    why = "cannot start love";
    return std::nullopt;
  }
  std::string out;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  const int status = pclose(pipe);
  const size_t at = out.rfind("median_cpu_ns ");
  if (status != 0 || at == std::string::npos) {
    why = "love failed: " + out.substr(0, 300);
    return std::nullopt;
  }
  return std::strtod(out.c_str() + at + 14, nullptr);
}

// A manual-time benchmark of one iteration: LÖVE's CPU time for kMessages messages.
void LoveCase(benchmark::State& state, const char* which) {
  for (auto _ : state) {
    std::string why;
    const std::optional<double> ns = LoveNanosecondsPerMessage(which, why);
    if (!ns) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(*ns * kMessages * 1e-9);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_LoveUnpack(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "LÖVE 11.4 `love.data.unpack` of the same 64 B, 7 fields, "
                                "per message",
                       .unit = "ns",
                       .per = kMessages});
  LoveCase(state, "unpack");
}
BENCHMARK(BM_LoveUnpack)->UseManualTime()->Iterations(1);

void BM_LovePackUnpack(benchmark::State& state) {
  gsbench::Row(state, {.section = kSection,
                       .title = "LÖVE 11.4 `love.data.pack` then `unpack` of the same 64 B, "
                                "per message",
                       .unit = "ns",
                       .per = kMessages});
  LoveCase(state, "message");
}
BENCHMARK(BM_LovePackUnpack)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
