/*
 * Pins down the bytes ByteBuffer puts on the wire and the rules for using one. A default-built
 * buffer writes and gives its content through ToBytes(); one built from bytes reads them from
 * front to back and throws EndOfData when a fixed-size field or a length prefix is incomplete.
 * Table-driven tests first fix each field's encoding in either direction, then later ones cover
 * round trips, cut-off data, misuse of the mode, use after Close() and ownership of the bytes. The
 * misuse tests share two lists of operations, whose names are also part of the error text they
 * expect.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/network/ByteBuffer.h"

using LuaFramework::ByteBuffer;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs one write on a fresh buffer and returns its whole content, so a stray extra byte fails a
// comparison just as a wrong one does.
Bytes Written(const std::function<void(ByteBuffer&)>& write) {
  ByteBuffer buffer;
  write(buffer);
  return buffer.ToBytes();
}

// Works on read-mode buffers only: a write-mode one throws a different error here, and the check
// would fail. It tries to take a byte, so it belongs after the last read.
void ExpectAtEnd(ByteBuffer& buffer) { EXPECT_THROW(buffer.ReadByte(), ByteBuffer::EndOfData); }

// Builds n bytes that cycle through the alphabet, so text that was shifted or cut differs from the
// original, where a run of one letter might not. Byte 3 is 'd', and byte 26 is 'a' again.
std::string Repeated(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// One row of the write table; wire is the complete expected output, length prefixes included.
struct WriteCase {
  const char* name;
  std::function<void(ByteBuffer&)> write;
  Bytes wire;
};

// The byte order depends on the field. Shorts, longs and the two-byte string length go out lowest
// byte first; ints, floats, doubles and the four-byte length of bytes and buffers go out highest
// byte first. So the short 1 is 01 00, while the int 1 is 00 00 00 01.
TEST(ByteBufferTest, EachWriteAppendsItsExactBytes) {
  const std::vector<WriteCase> cases = {
      {"byte", [](ByteBuffer& b) { b.WriteByte(0xFE); }, {0xFE}},
      {"short 1", [](ByteBuffer& b) { b.WriteShort(1); }, {0x01, 0x00}},
      {"short -2", [](ByteBuffer& b) { b.WriteShort(-2); }, {0xFE, 0xFF}},
      {"int 1", [](ByteBuffer& b) { b.WriteInt(1); }, {0x00, 0x00, 0x00, 0x01}},
      {"int 0x01020304", [](ByteBuffer& b) { b.WriteInt(0x01020304); }, {0x01, 0x02, 0x03, 0x04}},
      {"int -2", [](ByteBuffer& b) { b.WriteInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"long 1", [](ByteBuffer& b) { b.WriteLong(1); }, {0x01, 0, 0, 0, 0, 0, 0, 0}},
      {"long 0x0102030405060708",
       [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); },
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"float 1", [](ByteBuffer& b) { b.WriteFloat(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"float -2.5", [](ByteBuffer& b) { b.WriteFloat(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
      {"double 1", [](ByteBuffer& b) { b.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"double -0.1",
       [](ByteBuffer& b) { b.WriteDouble(-0.1); },
       {0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
      {"string abc", [](ByteBuffer& b) { b.WriteString("abc"); }, {0x03, 0x00, 0x61, 0x62, 0x63}},
      {"string empty", [](ByteBuffer& b) { b.WriteString(""); }, {0x00, 0x00}},
      // The count is of UTF-8 bytes, not characters.
      {"string 中", [](ByteBuffer& b) { b.WriteString("中"); }, {0x03, 0x00, 0xE4, 0xB8, 0xAD}},
      {"bytes 0A 0B",
       [](ByteBuffer& b) {
         // The pointer form of WriteBytes needs a named array to point at, unlike the span form
         // further down, which takes a temporary.
         const Bytes v = {0x0A, 0x0B};
         b.WriteBytes(&v);
       },
       {0x00, 0x00, 0x00, 0x02, 0x0A, 0x0B}},
      {"bytes empty",
       [](ByteBuffer& b) {
         // A pointer to an empty array is a valid value and sends a zero length. A null pointer is
         // another matter and throws, as WriteBytesOfNothingThrowsAndWritesNothing checks.
         const Bytes v;
         b.WriteBytes(&v);
       },
       {0x00, 0x00, 0x00, 0x00}},
      {"bytes span",
       [](ByteBuffer& b) { b.WriteBytes(Bytes{0x0A}); },
       {0x00, 0x00, 0x00, 0x01, 0x0A}},
      {"buffer with NUL",
       [](ByteBuffer& b) { b.WriteBuffer(std::string_view("\x0A\x00\x0B", 3)); },
       {0x00, 0x00, 0x00, 0x03, 0x0A, 0x00, 0x0B}},
      {"fields concatenate with no padding",
       [](ByteBuffer& b) {
         // Ten bytes in all: 07, then 00 00 00 01, then 01 00 61 for the string, then 01 00. The
         // int starts at offset 1, with no alignment.
         b.WriteByte(7);
         b.WriteInt(1);
         b.WriteString("a");
         b.WriteShort(1);
       },
       {0x07, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x61, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.write), c.wire);
  }
}

// One row of the read table. readAndCheck has to consume all of wire, because the loop then checks
// that nothing is left.
struct ReadCase {
  const char* name;
  Bytes wire;
  std::function<void(ByteBuffer&)> readAndCheck;
};

// Lengths of bytes and buffers are read highest byte first, although a plain ReadInt takes the
// lowest byte first. The long ends in 81, which is its top byte, so the case also shows that the
// sign bit lands in the right place.
TEST(ByteBufferTest, EachReadDecodesItsExactBytesAndConsumesThem) {
  const std::vector<ReadCase> cases = {
      {"byte", {0xFE}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadByte(), 0xFE); }},
      {"short", {0xFE, 0xFF}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadShort(), -2); }},
      // Little-endian, unlike WriteInt: the server's ints arrive this way.
      {"int 00 00 00 01",
       {0x00, 0x00, 0x00, 0x01},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadInt(), 16777216); }},
      {"int 01 00 00 00",
       {0x01, 0x00, 0x00, 0x00},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadInt(), 1); }},
      {"long",
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadLong(), static_cast<int64_t>(0x8102030405060708)); }},
      {"float", {0xC0, 0x20, 0x00, 0x00}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadFloat(), -2.5f); }},
      {"double",
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadDouble(), 1.0); }},
      {"string hi",
       {0x02, 0x00, 0x68, 0x69},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "hi"); }},
      {"string empty", {0x00, 0x00}, [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }},
      {"string UTF-8",
       {0x03, 0x00, 0xE4, 0xB8, 0xAD},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "中"); }},
      // The length is unsigned: FF FF is 65,535, here cut short by the data.
      {"string length FF FF",
       {0xFF, 0xFF, 0x61},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "a"); }},
      {"bytes",
       {0x00, 0x00, 0x00, 0x02, 0x0A, 0x0B},
       [](ByteBuffer& b) {
         // The extra parentheses keep the comma inside the braces from being taken as a separator
         // between macro arguments.
         EXPECT_EQ(b.ReadBytes(), (Bytes{0x0A, 0x0B}));
       }},
      {"bytes empty", {0, 0, 0, 0}, [](ByteBuffer& b) { EXPECT_TRUE(b.ReadBytes().empty()); }},
      {"buffer with NUL",
       {0x00, 0x00, 0x00, 0x03, 0x0A, 0x00, 0x0B},
       [](ByteBuffer& b) { EXPECT_EQ(b.ReadBuffer(), std::string("\x0A\x00\x0B", 3)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer(c.wire);
    c.readAndCheck(buffer);
    // Catches a read that returns the right value but advances by too few bytes.
    ExpectAtEnd(buffer);
  }
}

// Writes edge values of the field types and reads them back in the same order; the format carries
// no type tags, so the order of the reads is the only thing that tells fields apart. Ints are left
// out because they do not survive the trip, as the next test shows.
TEST(ByteBufferTest, FieldsRoundTripInOrder) {
  // A signalling NaN: the exponent bits are all set and the top mantissa bit is clear. Code that
  // passes it through arithmetic may turn it into 0x7FE00001, so it shows whether the bits are
  // moved untouched.
  const float nanWithPayload = std::bit_cast<float>(0x7FA00001u);
  // The smallest positive double, which would become zero if denormals were flushed.
  const double denormal = std::numeric_limits<double>::denorm_min();
  // 65,535 is the largest length that fits in the two-byte prefix.
  const std::string longest = Repeated(65535);
  const Bytes blob = {0x00, 0xFF, 0x10};

  ByteBuffer out;
  out.WriteByte(0);
  out.WriteByte(255);
  out.WriteShort(std::numeric_limits<int16_t>::min());
  out.WriteShort(std::numeric_limits<int16_t>::max());
  out.WriteLong(std::numeric_limits<int64_t>::min());
  out.WriteLong(std::numeric_limits<int64_t>::max());
  out.WriteFloat(-0.0f);
  out.WriteFloat(std::numeric_limits<float>::infinity());
  out.WriteFloat(nanWithPayload);
  out.WriteDouble(denormal);
  out.WriteDouble(-1e308);
  out.WriteString("héllo, 世界");
  out.WriteString(longest);
  out.WriteBytes(&blob);
  // The explicit length 9 keeps the text after the NUL; from a bare literal the view would end
  // after "lua".
  out.WriteBuffer(std::string_view("lua\0bytes", 9));
  out.WriteBytes(Bytes{});

  ByteBuffer in(out.ToBytes());
  EXPECT_EQ(in.ReadByte(), 0);
  EXPECT_EQ(in.ReadByte(), 255);
  EXPECT_EQ(in.ReadShort(), std::numeric_limits<int16_t>::min());
  EXPECT_EQ(in.ReadShort(), std::numeric_limits<int16_t>::max());
  EXPECT_EQ(in.ReadLong(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(in.ReadLong(), std::numeric_limits<int64_t>::max());
  // Kept in a variable because each read advances the buffer, and the value needs two checks:
  // -0.0f compares equal to 0.0f, so only the sign bit tells them apart.
  const float negativeZero = in.ReadFloat();
  EXPECT_EQ(negativeZero, 0.0f);
  EXPECT_TRUE(std::signbit(negativeZero));
  EXPECT_EQ(in.ReadFloat(), std::numeric_limits<float>::infinity());
  // Compared as bits, since a NaN is not equal even to itself.
  EXPECT_EQ(std::bit_cast<uint32_t>(in.ReadFloat()), 0x7FA00001u);
  EXPECT_EQ(in.ReadDouble(), denormal);
  EXPECT_EQ(in.ReadDouble(), -1e308);
  EXPECT_EQ(in.ReadString(), "héllo, 世界");
  EXPECT_EQ(in.ReadString(), longest);
  EXPECT_EQ(in.ReadBytes(), blob);
  EXPECT_EQ(in.ReadBuffer(), std::string("lua\0bytes", 9));
  EXPECT_TRUE(in.ReadBytes().empty());
  ExpectAtEnd(in);
}

// Each direction of an int follows the server, so a buffer cannot read back its own ints.
TEST(ByteBufferTest, IntWrittenThenReadComesBackByteSwapped) {
  ByteBuffer out;
  out.WriteInt(1);
  out.WriteInt(0x01020304);
  ByteBuffer in(out.ToBytes());
  // The bytes 00 00 00 01 taken lowest first give 1 << 24, which is 16777216.
  EXPECT_EQ(in.ReadInt(), 16777216);
  EXPECT_EQ(in.ReadInt(), 0x04030201);
}

// A read together with an amount of data that is too small for its fixed part.
struct TruncatedCase {
  const char* name;
  size_t available;  // one byte short of the field or length prefix
  std::function<void(ByteBuffer&)> read;
};

// For the three fields with a length, only the prefix is covered here. A body that is too short
// does not throw; BodyCutShortComesBackShortWithoutError has that side.
TEST(ByteBufferTest, FixedSizeReadPastTheEndThrowsEndOfData) {
  const std::vector<TruncatedCase> cases = {
      {"ReadByte", 0, [](ByteBuffer& b) { b.ReadByte(); }},
      {"ReadShort", 1, [](ByteBuffer& b) { b.ReadShort(); }},
      {"ReadInt", 3, [](ByteBuffer& b) { b.ReadInt(); }},
      {"ReadLong", 7, [](ByteBuffer& b) { b.ReadLong(); }},
      {"ReadFloat", 3, [](ByteBuffer& b) { b.ReadFloat(); }},
      {"ReadDouble", 7, [](ByteBuffer& b) { b.ReadDouble(); }},
      {"ReadString length", 1, [](ByteBuffer& b) { b.ReadString(); }},
      {"ReadBytes length", 3, [](ByteBuffer& b) { b.ReadBytes(); }},
      {"ReadBuffer length", 3, [](ByteBuffer& b) { b.ReadBuffer(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With available at 0 this is an empty array, which still makes a read-mode buffer, so
    // ReadByte reaches the end instead of failing on the mode.
    ByteBuffer buffer(Bytes(c.available, 0x00));
    try {
      c.read(buffer);
      // Reached only when the read returned normally; the trace above names the case.
      ADD_FAILURE() << "no exception";
    } catch (const ByteBuffer::EndOfData& e) {
      EXPECT_STREQ(e.what(), "ByteBuffer: end of data");
    }
  }
  // After a successful read the end is measured from the new position.
  ByteBuffer buffer(Bytes{0x01, 0x00, 0x00, 0x00, 0x00});
  // Four of the five bytes go to the int. One is left, and the short needs two.
  EXPECT_EQ(buffer.ReadInt(), 1);
  EXPECT_THROW(buffer.ReadShort(), ByteBuffer::EndOfData);
}

// The claimed length is 5 in the first two cases with two bytes present: the reads return those
// two and leave the buffer at its end.
TEST(ByteBufferTest, BodyCutShortComesBackShortWithoutError) {
  ByteBuffer str(Bytes{0x05, 0x00, 0x68, 0x69});
  EXPECT_EQ(str.ReadString(), "hi");
  ExpectAtEnd(str);

  ByteBuffer bytes(Bytes{0x00, 0x00, 0x00, 0x05, 0x0A, 0x0B});
  EXPECT_EQ(bytes.ReadBytes(), (Bytes{0x0A, 0x0B}));
  ExpectAtEnd(bytes);

  // A huge claimed length must not be allocated or read beyond the data.
  ByteBuffer huge(Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x41});
  // The prefix 7F FF FF FF is 2,147,483,647, the largest length that is not negative, with a
  // single byte behind it.
  EXPECT_EQ(huge.ReadBuffer(), "A");
  ExpectAtEnd(huge);
}

// An operation to be tried on a buffer that must refuse it. The name is pasted into the expected
// message, so it has to match the spelling ByteBuffer uses, parentheses included.
struct Operation {
  const char* name;
  std::function<void(ByteBuffer&)> run;
};

// Operations that need write mode, ToBytes() and Flush() among them. The two WriteBytes forms
// share a name because both report the same text.
const std::vector<Operation>& WriteOperations() {
  // Static, so the lambdas can use it without a capture and the pointer handed to WriteBytes stays
  // valid for as long as the list does.
  static const Bytes two = {1, 2};
  static const std::vector<Operation> ops = {
      {"WriteByte()", [](ByteBuffer& b) { b.WriteByte(1); }},
      {"WriteShort()", [](ByteBuffer& b) { b.WriteShort(1); }},
      {"WriteInt()", [](ByteBuffer& b) { b.WriteInt(1); }},
      {"WriteLong()", [](ByteBuffer& b) { b.WriteLong(1); }},
      {"WriteFloat()", [](ByteBuffer& b) { b.WriteFloat(1); }},
      {"WriteDouble()", [](ByteBuffer& b) { b.WriteDouble(1); }},
      {"WriteString()", [](ByteBuffer& b) { b.WriteString("x"); }},
      {"WriteBytes()", [](ByteBuffer& b) { b.WriteBytes(&two); }},
      {"WriteBytes()", [](ByteBuffer& b) { b.WriteBytes(std::span<const uint8_t>(two)); }},
      {"WriteBuffer()", [](ByteBuffer& b) { b.WriteBuffer("x"); }},
      {"ToBytes()", [](ByteBuffer& b) { b.ToBytes(); }},
      {"Flush()", [](ByteBuffer& b) { b.Flush(); }},
  };
  return ops;
}

// The counterpart for read mode. A new read method belongs in this list, so that the mode and
// Close() tests cover it.
const std::vector<Operation>& ReadOperations() {
  static const std::vector<Operation> ops = {
      {"ReadByte()", [](ByteBuffer& b) { b.ReadByte(); }},
      {"ReadShort()", [](ByteBuffer& b) { b.ReadShort(); }},
      {"ReadInt()", [](ByteBuffer& b) { b.ReadInt(); }},
      {"ReadLong()", [](ByteBuffer& b) { b.ReadLong(); }},
      {"ReadFloat()", [](ByteBuffer& b) { b.ReadFloat(); }},
      {"ReadDouble()", [](ByteBuffer& b) { b.ReadDouble(); }},
      {"ReadString()", [](ByteBuffer& b) { b.ReadString(); }},
      {"ReadBytes()", [](ByteBuffer& b) { b.ReadBytes(); }},
      {"ReadBuffer()", [](ByteBuffer& b) { b.ReadBuffer(); }},
  };
  return ops;
}

// Runs op and checks it throws a misuse error (not end of data) with exactly this text.
void ExpectMisuse(const Operation& op, ByteBuffer& buffer, const std::string& text) {
  SCOPED_TRACE(op.name);
  try {
    // The EndOfData handler comes before the general one, so running out of data cannot pass for
    // misuse even if it is a kind of std::runtime_error.
    op.run(buffer);
    ADD_FAILURE() << "no exception";
  } catch (const ByteBuffer::EndOfData&) {
    ADD_FAILURE() << "reported as end of data";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), text);
  }
}

// The four-byte length is signed and read highest byte first, so FF FF FF FF is -1 and 80 00 00 00
// is the smallest int. Either one throws instead of giving a short result, and the message quotes
// the number.
TEST(ByteBufferTest, NegativeArrayLengthThrows) {
  const struct {
    Bytes wire;
    const char* length;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "-1"},
      {{0x80, 0x00, 0x00, 0x00}, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    ByteBuffer forBytes(c.wire);
    ExpectMisuse({"ReadBytes()", [](ByteBuffer& b) { b.ReadBytes(); }}, forBytes,
                 std::string("ByteBuffer: ReadBytes() read a negative length ") + c.length);
    // A second buffer, since the first has already been used by the failed ReadBytes.
    ByteBuffer forBuffer(c.wire);
    ExpectMisuse({"ReadBuffer()", [](ByteBuffer& b) { b.ReadBuffer(); }}, forBuffer,
                 std::string("ByteBuffer: ReadBuffer() read a negative length ") + c.length);
  }
}

TEST(ByteBufferTest, OperationsOfTheOtherModeThrow) {
  // Plenty of data, so a read that was allowed would succeed rather than hit the end.
  const Bytes data(64, 0x00);
  for (const auto& op : WriteOperations()) {
    ByteBuffer reader(data);
    ExpectMisuse(op, reader, std::string("ByteBuffer: ") + op.name + " on a read-mode buffer");
    EXPECT_EQ(reader.ReadDouble(), 0.0);  // still a working reader, nothing consumed
  }
  // The other direction: reads on a writer that holds four zero bytes. They must still be exactly
  // those four afterwards.
  for (const auto& op : ReadOperations()) {
    ByteBuffer writer;
    writer.WriteInt(0);
    ExpectMisuse(op, writer, std::string("ByteBuffer: ") + op.name + " on a write-mode buffer");
    EXPECT_EQ(writer.ToBytes(), Bytes(4, 0x00));
  }
}

// The error names Close() in both modes, so being closed takes priority over being in the wrong
// mode: WriteByte on a closed reader reports "after Close()", not "on a read-mode buffer".
TEST(ByteBufferTest, EveryOperationAfterCloseThrows) {
  std::vector<Operation> all = WriteOperations();
  all.insert(all.end(), ReadOperations().begin(), ReadOperations().end());
  // Closing twice is misuse as well, so Close() must not be called a second time as a harmless
  // cleanup.
  all.push_back({"Close()", [](ByteBuffer& b) { b.Close(); }});
  for (bool readMode : {false, true}) {
    for (const auto& op : all) {
      ByteBuffer buffer = readMode ? ByteBuffer(Bytes(64, 0x00)) : ByteBuffer();
      buffer.Close();
      ExpectMisuse(op, buffer, std::string("ByteBuffer: ") + op.name + " after Close()");
    }
  }
}

TEST(ByteBufferTest, WriteBytesOfNothingThrowsAndWritesNothing) {
  ByteBuffer buffer;
  ExpectMisuse({"WriteBytes(nullptr)", [](ByteBuffer& b) { b.WriteBytes(nullptr); }}, buffer,
               "ByteBuffer: WriteBytes() of nothing");
  // The content is still empty, so the null check comes before the length prefix is written.
  EXPECT_TRUE(buffer.ToBytes().empty());
}

// With an optional, absence and emptiness differ: no value gives a writer, while a value that is
// an empty array gives a reader already at its end.
TEST(ByteBufferTest, NothingMakesAWriterButAnEmptyArrayMakesAReader) {
  ByteBuffer fromNothing(std::optional<Bytes>{});
  fromNothing.WriteShort(1);
  EXPECT_EQ(fromNothing.ToBytes(), (Bytes{0x01, 0x00}));
  EXPECT_THROW(fromNothing.ReadByte(), std::runtime_error);

  ByteBuffer fromEmpty(std::optional<Bytes>{Bytes{}});
  EXPECT_THROW(fromEmpty.ReadByte(), ByteBuffer::EndOfData);
  EXPECT_THROW(fromEmpty.WriteByte(1), std::runtime_error);

  ByteBuffer fromSome(std::optional<Bytes>{Bytes{0x02, 0x00, 0x68, 0x69}});
  EXPECT_EQ(fromSome.ReadString(), "hi");
}

TEST(ByteBufferTest, ReaderWorksOnItsOwnCopyOfTheData) {
  Bytes source = {0x01, 0x00, 0x00, 0x00};
  // Built from a C string, text stops at the first NUL and holds one byte; the resize brings the
  // three zero bytes back.
  std::string text = "\x01\x00\x00\x00";
  text.resize(4);
  // Braces rather than parentheses, because with parentheses this line would declare a function.
  ByteBuffer fromSpan{std::span<const uint8_t>(source)};
  ByteBuffer fromString{std::string_view(text)};
  // Overwrites both sources at their old size. A reader that only pointed at them would now see FF
  // FF FF FF and return -1.
  source.assign(4, 0xFF);
  text.assign(4, '\xFF');
  EXPECT_EQ(fromSpan.ReadInt(), 1);
  EXPECT_EQ(fromString.ReadInt(), 1);
}

TEST(ByteBufferTest, ToBytesReturnsSeparateSnapshots) {
  ByteBuffer buffer;
  buffer.WriteInt(1);
  Bytes first = buffer.ToBytes();
  const Bytes second = buffer.ToBytes();
  EXPECT_EQ(first, second);
  EXPECT_NE(first.data(), second.data());
  // Changes one snapshot to show that the other does not share its storage.
  first[0] = 0xEE;
  EXPECT_EQ(second, (Bytes{0x00, 0x00, 0x00, 0x01}));

  // Writing goes on after a snapshot and does not touch it.
  buffer.Flush();
  // After Flush() the earlier four bytes are still there and this one is added behind them.
  buffer.WriteByte(9);
  EXPECT_EQ(buffer.ToBytes(), (Bytes{0x00, 0x00, 0x00, 0x01, 0x09}));
  EXPECT_EQ(second, (Bytes{0x00, 0x00, 0x00, 0x01}));
}

// The peer relies on this exact behaviour: a string over 65,535 bytes sends only the low 16
// bits of its length but all of its bytes, so the reader takes the excess as further fields.
TEST(ByteBufferTest, StringOver65535BytesKeepsLow16BitsOfLength) {
  const std::string big = Repeated(65536 + 3);  // length 0x10003 goes out as 03 00
  ByteBuffer out;
  out.WriteString(big);
  const Bytes wire = out.ToBytes();
  // An ASSERT, because the lines below index into wire. The size is 2 + 65,539 = 65,541 bytes.
  ASSERT_EQ(wire.size(), 2u + big.size());
  EXPECT_EQ(wire[0], 0x03);
  EXPECT_EQ(wire[1], 0x00);
  EXPECT_EQ(std::string(wire.begin() + 2, wire.end()), big);

  ByteBuffer in(wire);
  // The reader sees a length of 3 and takes "abc". The next field then begins at the 'd', which
  // comes out as byte 100.
  EXPECT_EQ(in.ReadString(), big.substr(0, 3));
  EXPECT_EQ(in.ReadByte(), static_cast<uint8_t>(big[3]));

  // 65,536 is 0x10000, whose low 16 bits are zero: the prefix says empty, yet all the text
  // follows.
  ByteBuffer exact;
  exact.WriteString(Repeated(65536));
  const Bytes exactWire = exact.ToBytes();
  EXPECT_EQ(exactWire[0], 0x00);
  EXPECT_EQ(exactWire[1], 0x00);
  EXPECT_EQ(exactWire.size(), 2u + 65536u);
}

}  // namespace
