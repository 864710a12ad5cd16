// What checking a downloaded update package costs: the SHA-256 of the whole package and the
// Ed25519 verification of its detached signature, each as the download task runs it on the
// asset worker (the checks alone; the start-up screen keeps drawing meanwhile). Beside each,
// OpenSSL's one-shot of the same work with nothing around it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "shell/version/PackageCheck.h"

namespace {

using LuaFramework::PackageCheck;

// Fills the buffer from a fixed seed, so a check and its baseline work on identical bytes in every
// run. The generator wraps modulo 2^32, where the low bits repeat after short periods, so each
// byte is taken from the top eight bits. The first step gives x = 87628868, and shifted right by
// 24 that is a first byte of 5.
std::vector<uint8_t> Package(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// What a verifier needs besides the package: the public key as PEM text and the detached
// signature. The private key stays inside Sign and is freed when it returns.
struct Signed {
  std::string publicPem;
  std::vector<uint8_t> signature;
};

// Makes a new key pair on every call, so the signature and the PEM belong together and must come
// from the same call. Two calls over equal bytes give different signatures.
Signed Sign(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  Signed s;
  // An Ed25519 signature is 64 bytes long. The length variable goes into EVP_DigestSign as the
  // room available and comes back as the number of bytes written.
  s.signature.resize(64);
  size_t len = s.signature.size();
  // The digest argument stays null because Ed25519 does its own hashing and OpenSSL takes no
  // separate digest for it. For the same reason the message is signed in one call rather than fed
  // in pieces.
  EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
  EVP_DigestSign(ctx.get(), s.signature.data(), &len, bytes.data(), bytes.size());
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key.get());
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no terminating zero. The text is
  // therefore copied by length, and before the BIO is freed at return.
  long n = BIO_get_mem_data(bio.get(), &data);
  s.publicPem.assign(data, static_cast<size_t>(n));
  return s;
}

constexpr const char* kSection = "Update package checks (`PackageCheck`, on the asset worker)";

std::string Size(benchmark::State& state) { return std::to_string(state.range(0)) + " MB"; }

void BM_Sha256(benchmark::State& state) {
  const std::string title = "`CheckContent` (size and SHA-256) of a " + Size(state) + " package";
  // Google Benchmark names a run after its function and argument, so for 32 this gives
  // BM_OpenSslSha256/32, the baseline run over a package of the same size.
  const std::string baseline = "BM_OpenSslSha256/" + std::to_string(state.range(0));
  gsbench::Row(state, {.section = kSection,
                       .title = title.c_str(),
                       .baseline = baseline.c_str(),
                       .target = "ratio<=1.1",
                       .unit = "ms"});
  // The argument counts units of 2^20 bytes, so 32 becomes 33,554,432 bytes.
  const auto bytes = Package(static_cast<size_t>(state.range(0)) << 20);
  // The expected digest is computed before the loop, which leaves CheckContent as the only work
  // timed.
  const std::string digest = PackageCheck::Sha256Hex(bytes);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        PackageCheck::CheckContent(bytes, static_cast<int64_t>(bytes.size()), digest));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// The baseline is registered with the same two arguments. A size added here needs its partner
// there, or the baseline name built above matches no run.
BENCHMARK(BM_Sha256)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_OpenSslSha256(benchmark::State& state) {
  const std::string title = "baseline: OpenSSL `EVP_Digest` SHA-256 of the same " + Size(state);
  gsbench::Row(state, {.section = kSection, .title = title.c_str(), .unit = "ms"});
  const auto bytes = Package(static_cast<size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    // SHA-256 yields 32 bytes, and EVP_Digest writes them without being told the array's size.
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenSslSha256)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Ed25519Verify(benchmark::State& state) {
  const std::string title =
      "`CheckSignature` (Ed25519, the key read from its PEM) of a " + Size(state) + " package";
  const std::string baseline = "BM_OpenSslEd25519Verify/" + std::to_string(state.range(0));
  gsbench::Row(state, {.section = kSection,
                       .title = title.c_str(),
                       .baseline = baseline.c_str(),
                       .target = "ratio<=1.1",
                       .unit = "ms"});
  const auto bytes = Package(static_cast<size_t>(state.range(0)) << 20);
  // Key generation and signing happen before the loop and are not timed.
  const Signed s = Sign(bytes);
  for (auto _ : state) {
    // The key goes in as PEM text on every pass, so reading it is part of this figure, unlike in
    // the baseline.
    auto reason = PackageCheck::CheckSignature(bytes, s.signature, s.publicPem);
    // A value here is the reason the signature was refused. The run is then reported as an error,
    // so a failed check can't pass for a fast one.
    if (reason) state.SkipWithError(reason->c_str());
    benchmark::DoNotOptimize(reason);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Ed25519Verify)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

// The key parsed once, outside the loop: only the verification itself.
void BM_OpenSslEd25519Verify(benchmark::State& state) {
  const std::string title =
      "baseline: OpenSSL `EVP_DigestVerify` of the same " + Size(state) + ", key parsed once";
  gsbench::Row(state, {.section = kSection, .title = title.c_str(), .unit = "ms"});
  const auto bytes = Package(static_cast<size_t>(state.range(0)) << 20);
  const Signed s = Sign(bytes);
  // This BIO reads the PEM in place without copying it, so the signed data has to outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(s.publicPem.data(), static_cast<int>(s.publicPem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  for (auto _ : state) {
    // Each pass gets a new context, so allocating and initialising it count in the baseline's
    // time.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
    // Only 1 means a valid signature. A mismatch gives 0 and other errors may be negative, so
    // testing for non-zero would accept some failures.
    if (EVP_DigestVerify(ctx.get(), s.signature.data(), s.signature.size(), bytes.data(),
                         bytes.size()) != 1)
      state.SkipWithError("signature did not verify");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenSslEd25519Verify)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
