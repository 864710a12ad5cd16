// Message build-and-parse throughput of ByteBuffer, next to a raw memcpy writer/reader of the
// same wire bytes with no mode or bounds checks, so the cost of the checks is visible.
//
// One item is one field both written and read back (a message of 6 fields = 6 items).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shell/network/ByteBuffer.h"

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

}  // namespace

BENCHMARK_MAIN();
