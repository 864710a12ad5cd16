// Byte-order conversions between the host's order and a fixed one, for code that lays
// values out on the wire by hand.
#pragma once

#include <bit>
#include <cstdint>

namespace LuaFramework {

class Converter {
 public:
  Converter() = delete;

  // The value whose in-memory bytes are big-endian: reversed on a little-endian host.
  static constexpr int32_t GetBigEndian(int32_t value) { return FromHost<std::endian::big>(value); }
  static constexpr int16_t GetBigEndian(int16_t value) { return FromHost<std::endian::big>(value); }
  static constexpr uint32_t GetBigEndian(uint32_t value) {
    return FromHost<std::endian::big>(value);
  }
  static constexpr int64_t GetBigEndian(int64_t value) { return FromHost<std::endian::big>(value); }
  static constexpr double GetBigEndian(double value) { return FromHost<std::endian::big>(value); }

  // The value whose in-memory bytes are little-endian: reversed on a big-endian host.
  static constexpr int32_t GetLittleEndian(int32_t value) {
    return FromHost<std::endian::little>(value);
  }
  static constexpr uint32_t GetLittleEndian(uint32_t value) {
    return FromHost<std::endian::little>(value);
  }
  static constexpr int16_t GetLittleEndian(int16_t value) {
    return FromHost<std::endian::little>(value);
  }
  static constexpr double GetLittleEndian(double value) {
    return FromHost<std::endian::little>(value);
  }

  // Unconditional reversal; a double is reversed as its 8 IEEE 754 bytes.
  static constexpr int32_t swapByteOrder(int32_t value) {
    return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
  }
  static constexpr int64_t swapByteOrder(int64_t value) {
    return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(value)));
  }
  static constexpr int16_t swapByteOrder(int16_t value) {
    return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(value)));
  }
  static constexpr uint32_t swapByteOrder(uint32_t value) { return __builtin_bswap32(value); }
  static constexpr double swapByteOrder(double value) {
    return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
  }

 private:
  static_assert(std::endian::native == std::endian::little ||
                    std::endian::native == std::endian::big,
                "mixed-endian hosts are not supported");

  template <std::endian Target, typename T>
  static constexpr T FromHost(T value) {
    if constexpr (std::endian::native == Target) {
      return value;
    } else {
      return swapByteOrder(value);
    }
  }
};

}  // namespace LuaFramework
