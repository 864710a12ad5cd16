// The resource byte transform over a 100 MB bundle-sized buffer, beside memcpy of the same
// buffer; and hashed file names of 35-byte names, beside OpenSSL's one-shot MD5() (and the
// EVP one-shot, which costs several times more on inputs this short).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "shell/util/Util.h"

using LuaFramework::Util;

namespace {

// 104,857,600 bytes: the shift counts in units of 1,048,576.
constexpr size_t kBufferBytes = 100u << 20;
// The OpenSSL benchmarks copy this key with a literal length of 11, leaving out the terminating
// zero. A key of another length needs those literals changed too.
const char kKey[] = "BenchKey011";  // 11 characters, as the build setting

// Filled once, on the first call, and shared by the benchmarks. The fixed seed gives the same
// starting bytes on each run of the program. The reference is mutable and the transform works in
// place, so later passes and benchmarks see whatever earlier ones left. Callers take it before
// their timed loop, which keeps the fill out of the figures.
std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(kBufferBytes);
    std::mt19937 rng(1);
    for (auto& x : v) x = static_cast<uint8_t>(rng());
    return v;
  }();
  return b;
}

// No division per byte: divisors up to 256 use a per-thread repeating key table (period
// lcm-bounded, at most 64 KiB), larger divisors fill runs of equal quotient; the buffer is split
// where `t = i + E` wraps in 32-bit arithmetic so every index stays exact.
void BM_EncryptionOrDecryption(benchmark::State& state) {
  // The two ranges are the divisors from `Args` below. Just the 7 / 13 pair gets a target; the
  // other pairs are reported without one.
  const bool demoSettings = state.range(0) == 7 && state.range(1) == 13;
  const std::string title =
      "`EncryptionOrDecryption` of 100 MB in place, divisors " + std::to_string(state.range(0)) +
      " / " + std::to_string(state.range(1)) + (demoSettings ? " (the demo app's settings)" : "");
  gsbench::Row(state, {.section = "Resource byte transform (`Util.EncryptionOrDecryption`)",
                       .title = title.c_str(),
                       .baseline = "BM_Memcpy",
                       .target = demoSettings ? "value>=1.5" : "",
                       .figure = "counter:bytes_per_second",
                       .unit = "GB/s",
                       .per = 1e9});
  std::vector<uint8_t>& data = Buffer();
  for (auto _ : state) {
    Util::EncryptionOrDecryption(data, 37, static_cast<int32_t>(state.range(0)),
                                 static_cast<int32_t>(state.range(1)));
    // Makes the compiler treat the buffer as read by someone else, so the writes of a pass can't
    // be dropped or merged with the next.
    benchmark::ClobberMemory();
  }
  // Counted in 64 bits because 21 passes over the buffer already exceed the range of a signed
  // 32-bit integer.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(data.size()));
}
// Small divisors (period tables), large ones (runs), and one of each.
BENCHMARK(BM_EncryptionOrDecryption)
    ->Args({7, 13})
    ->Args({300, 1000})
    ->Args({3, 100000})
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  gsbench::Row(state, {.section = "Resource byte transform (`Util.EncryptionOrDecryption`)",
                       .title = "baseline: `memcpy` of the same 100 MB",
                       .figure = "counter:bytes_per_second",
                       .unit = "GB/s",
                       .per = 1e9});
  std::vector<uint8_t>& data = Buffer();
  // The vector zero-fills its memory here, so the destination pages have been touched before
  // timing and first-use page faults stay out of the `memcpy` figure.
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    std::memcpy(out.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// 35-byte content names, cycled.
const std::vector<std::string>& Names() {
  static std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 1024; ++i) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "ui/prefab/panel_login_main_%05d.ab", i);
      v.emplace_back(buf);
    }
    return v;
  }();
  return names;
}

// Writes a 16-byte digest as 32 lowercase hex digits, high half first, then ".ab" at positions 32
// to 34: a byte 0xa7 becomes "a7". It gives the OpenSSL rows the same output form as
// `md5FileName`, so the comparison includes building the string.
std::string HexName(const unsigned char* digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(35, '\0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
  std::memcpy(out.data() + 32, ".ab", 3);
  return out;
}

constexpr const char* kNames = "Hashed file names (`Util.md5FileName`)";

void BM_md5FileName(benchmark::State& state) {
  gsbench::Row(state, {.section = kNames,
                       .title = "`md5FileName` of a 35-byte name (key + name, 32 hex digits + .ab)",
                       .baseline = "BM_OpenSslMd5OneShot",
                       .target = "ratio<=1.5",
                       .unit = "ns"});
  const auto& names = Names();
  size_t i = 0;
  for (auto _ : state) {
    // The name changes on each call, and DoNotOptimize keeps the otherwise unused result from
    // being removed along with the work.
    benchmark::DoNotOptimize(Util::md5FileName(kKey, names[i++ & 1023]));
  }
  state.SetItemsProcessed(state.iterations());
}
// No unit is set, so Google Benchmark prints nanoseconds, its default.
BENCHMARK(BM_md5FileName);

void BM_OpenSslMd5OneShot(benchmark::State& state) {
  gsbench::Row(state, {.section = kNames,
                       .title = "baseline: OpenSSL legacy `MD5()` one-shot + hex",
                       .unit = "ns"});
  const auto& names = Names();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = names[i++ & 1023];
    // Key and name are joined on the stack, with no allocation: 11 + 35 = 46 bytes. The array has
    // room for names of up to 53 bytes. At 46 bytes the input and MD5's padding also fit in a
    // single 64-byte block; from 56 bytes on, a second block would add to the time.
    unsigned char input[64];
    std::memcpy(input, kKey, 11);
    std::memcpy(input + 11, name.data(), name.size());
    unsigned char digest[16];
    MD5(input, 11 + name.size(), digest);
    benchmark::DoNotOptimize(HexName(digest));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslMd5OneShot);

void BM_OpenSslEvpDigest(benchmark::State& state) {
  gsbench::Row(state, {.section = kNames,
                       .title = "for reference: a fresh `EVP_Digest` per call + hex",
                       .baseline = "BM_OpenSslMd5OneShot",
                       .unit = "ns"});
  const auto& names = Names();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& name = names[i++ & 1023];
    unsigned char input[64];
    std::memcpy(input, kKey, 11);
    std::memcpy(input + 11, name.data(), name.size());
    unsigned char digest[16];
    unsigned int len = 0;
    // Takes the same input as the `MD5()` benchmark and differs in the call alone, so the gap
    // between the two rows is the cost of the EVP route. `len` receives the digest length, which
    // is 16 for MD5.
    EVP_Digest(input, 11 + name.size(), digest, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(HexName(digest));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslEvpDigest);

}  // namespace

BENCHMARK_MAIN();
