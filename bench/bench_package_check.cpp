// What checking a downloaded update package costs the frame it completes in: the SHA-256 of
// the whole package and the Ed25519 verification of its detached signature.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/version/PackageCheck.h"

namespace {

using LuaFramework::PackageCheck;

std::vector<uint8_t> Package(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

struct Signed {
  std::string publicPem;
  std::vector<uint8_t> signature;
};

Signed Sign(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  Signed s;
  s.signature.resize(64);
  size_t len = s.signature.size();
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
  EVP_DigestSign(ctx.get(), s.signature.data(), &len, bytes.data(), bytes.size());
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key.get());
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  s.publicPem.assign(data, static_cast<size_t>(n));
  return s;
}

void BM_Sha256(benchmark::State& state) {
  const auto bytes = Package(static_cast<size_t>(state.range(0)) << 20);
  const std::string digest = PackageCheck::Sha256Hex(bytes);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PackageCheck::CheckContent(bytes, static_cast<int64_t>(bytes.size()), digest));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Ed25519Verify(benchmark::State& state) {
  const auto bytes = Package(static_cast<size_t>(state.range(0)) << 20);
  const Signed s = Sign(bytes);
  for (auto _ : state) {
    auto reason = PackageCheck::CheckSignature(bytes, s.signature, s.publicPem);
    if (reason) state.SkipWithError(reason->c_str());
    benchmark::DoNotOptimize(reason);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Ed25519Verify)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
