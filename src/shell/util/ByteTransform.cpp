#include "shell/util/ByteTransform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace LuaFramework {

namespace {

// Keys are built a chunk at a time in a stack buffer that stays in L1.
constexpr size_t kChunk = 4096;
// floor(x / d) mod 256 repeats every 256 * d values of x. Up to this divisor the repeat is
// kept as a table (64 KiB at most); a larger divisor keeps each quotient for more than 256
// bytes, so filling runs of a constant is just as fast and needs no table.
constexpr int32_t kTableMaxDivisor = 256;

struct PeriodTable {
  int32_t divisor = 0;
  std::vector<uint8_t> bytes;  // bytes[x] = (x / divisor) mod 256 for x in [0, 256 * divisor)
};

// One table per divisor slot and thread, rebuilt only when the divisor changes.
const std::vector<uint8_t>& TableFor(int32_t d, int slot) {
  thread_local PeriodTable tables[2];
  PeriodTable& t = tables[slot];
  if (t.divisor != d) {
    t.bytes.resize(256 * static_cast<size_t>(d));
    for (size_t x = 0; x < t.bytes.size(); ++x) t.bytes[x] = static_cast<uint8_t>(x / d);
    t.divisor = d;
  }
  return t.bytes;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

// Writes (Add false) or adds (Add true) floor(x / d) mod 256 for x = x0 .. x0 + n - 1.
template <bool Add>
void Term(uint8_t* __restrict key, size_t n, int64_t x0, int32_t d, int slot) {
  if (d <= kTableMaxDivisor) {
    const std::vector<uint8_t>& table = TableFor(d, slot);
    const int64_t period = static_cast<int64_t>(table.size());
    size_t pos = static_cast<size_t>(x0 - FloorDiv(x0, period) * period);
    for (size_t j = 0; j < n;) {
      const size_t len = std::min(n - j, table.size() - pos);
      const uint8_t* __restrict src = table.data() + pos;
      uint8_t* __restrict dst = key + j;
      if constexpr (Add) {
        for (size_t k = 0; k < len; ++k) dst[k] = static_cast<uint8_t>(dst[k] + src[k]);
      } else {
        std::memcpy(dst, src, len);
      }
      j += len;
      pos = 0;
    }
  } else {
    int64_t q = FloorDiv(x0, d);
    int64_t r = x0 - q * d;
    for (size_t j = 0; j < n;) {
      const size_t len = std::min(n - j, static_cast<size_t>(d - r));
      const uint8_t v = static_cast<uint8_t>(q);
      uint8_t* __restrict dst = key + j;
      if constexpr (Add) {
        for (size_t k = 0; k < len; ++k) dst[k] = static_cast<uint8_t>(dst[k] + v);
      } else {
        std::memset(dst, v, len);
      }
      j += len;
      r = 0;
      ++q;
    }
  }
}

}  // namespace

void TransformBytes(uint8_t* data, size_t size, int32_t value, int32_t d1, int32_t d2) {
  if (d1 < 1 || d2 < 1)
    throw std::runtime_error("EncryptionOrDecryption: divisors must be positive, got " +
                             std::to_string(d1) + " and " + std::to_string(d2));
  alignas(64) uint8_t key[kChunk];
  for (size_t i = 0; i < size;) {
    const int32_t t = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) + i));
    // The quotients step regularly only on one side of zero and before t wraps past
    // INT32_MAX, so a chunk never crosses either point.
    const uint64_t room = t < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(t))
                                : static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) -
                                      static_cast<uint64_t>(t) + 1;
    const size_t n = static_cast<size_t>(std::min<uint64_t>({size - i, room, kChunk}));
    // Division truncates toward zero: for negative t that is ceil(t / d) = floor((t + d - 1) / d).
    Term<false>(key, n, t < 0 ? int64_t{t} + d1 - 1 : int64_t{t}, d1, 0);
    Term<true>(key, n, t < 0 ? int64_t{t} + d2 - 1 : int64_t{t}, d2, 1);
    uint8_t* __restrict out = data + i;
    for (size_t k = 0; k < n; ++k) out[k] ^= key[k];
    i += n;
  }
}

}  // namespace LuaFramework
