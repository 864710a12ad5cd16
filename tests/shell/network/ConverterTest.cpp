/*
 * Checks byte-order conversion by looking at how the results lie in memory, since their numeric
 * value would differ between hosts. The integer swap checks compare values instead, because
 * reversing the bytes gives the same number on either kind of host.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/network/Converter.h"

using LuaFramework::Converter;

namespace {

using Bytes = std::vector<uint8_t>;

// The value's bytes as they lie in memory: checks that hold on a host of either order.
template <typename T>
Bytes InMemory(T value) {
  Bytes bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// Takes its argument by value, so the caller's bytes keep their order.
Bytes Reversed(Bytes bytes) { return Bytes(bytes.rbegin(), bytes.rend()); }

const Bytes ONE_DOUBLE_BE = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};

TEST(ConverterTest, GetBigEndianLaysBytesOutMostSignificantFirst) {
  EXPECT_EQ(InMemory(Converter::GetBigEndian(int32_t{0x01020304})), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(InMemory(Converter::GetBigEndian(int16_t{0x0102})), (Bytes{1, 2}));
  EXPECT_EQ(InMemory(Converter::GetBigEndian(uint32_t{0xA1B2C3D4})),
            (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(InMemory(Converter::GetBigEndian(int64_t{0x0102030405060708})),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(InMemory(Converter::GetBigEndian(1.0)), ONE_DOUBLE_BE);
}

TEST(ConverterTest, GetLittleEndianLaysBytesOutLeastSignificantFirst) {
  EXPECT_EQ(InMemory(Converter::GetLittleEndian(int32_t{0x01020304})), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(InMemory(Converter::GetLittleEndian(uint32_t{0xA1B2C3D4})),
            (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(InMemory(Converter::GetLittleEndian(int16_t{0x0102})), (Bytes{2, 1}));
  EXPECT_EQ(InMemory(Converter::GetLittleEndian(1.0)), Reversed(ONE_DOUBLE_BE));
}

TEST(ConverterTest, SwapByteOrderReversesUnconditionally) {
  EXPECT_EQ(Converter::swapByteOrder(int32_t{0x01020304}), 0x04030201);
  // The low byte 80 moves to the top and becomes the sign bit, giving 0x80000000.
  EXPECT_EQ(Converter::swapByteOrder(int32_t{0x00000080}), INT32_MIN);
  EXPECT_EQ(Converter::swapByteOrder(int32_t{-1}), -1);
  EXPECT_EQ(Converter::swapByteOrder(int64_t{0x0102030405060708}), 0x0807060504030201);
  // FF lands in the top byte: 0xFF00000000000000 is -2^56.
  EXPECT_EQ(Converter::swapByteOrder(int64_t{0xFF}), INT64_C(-72057594037927936));
  EXPECT_EQ(Converter::swapByteOrder(int16_t{0x0102}), 0x0201);
  EXPECT_EQ(Converter::swapByteOrder(int16_t{0x00FF}), -256);
  EXPECT_EQ(Converter::swapByteOrder(uint32_t{0xA1B2C3D4}), 0xD4C3B2A1u);
  // A swapped double is just a bit pattern, so its bytes are compared.
  EXPECT_EQ(InMemory(Converter::swapByteOrder(1.0)), Reversed(InMemory(1.0)));
  EXPECT_EQ(Converter::swapByteOrder(Converter::swapByteOrder(-0.1)), -0.1);
  // Evaluated while compiling, so swapByteOrder must stay constexpr.
  static_assert(Converter::swapByteOrder(Converter::swapByteOrder(int32_t{7})) == 7);
}

}  // namespace
