#include "shell/network/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/reflect/Bind.h"
#include "shell/network/Converter.h"

namespace LuaFramework {
namespace {

// Most messages are small; one allocation up front saves the doubling steps from zero.
constexpr size_t INITIAL_CAPACITY = 64;

// Converter has no 64-bit little-endian overload, and the wire needs one for longs.
constexpr int64_t LittleEndian64(int64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    return Converter::swapByteOrder(v);
  }
}

}  // namespace

ByteBuffer::EndOfData::EndOfData() : std::runtime_error("ByteBuffer: end of data") {}

ByteBuffer::ByteBuffer() : mode_(Mode::Write) { stream_.resize(INITIAL_CAPACITY); }

ByteBuffer::ByteBuffer(std::vector<uint8_t> data) : stream_(std::move(data)), mode_(Mode::Read) {}

ByteBuffer::ByteBuffer(std::span<const uint8_t> data)
    : stream_(data.begin(), data.end()), mode_(Mode::Read) {}

ByteBuffer::ByteBuffer(std::string_view bytes)
    : stream_(reinterpret_cast<const uint8_t*>(bytes.data()),
              reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()),
      mode_(Mode::Read) {}

ByteBuffer::ByteBuffer(std::optional<std::vector<uint8_t>> data) {
  if (data) {
    stream_ = std::move(*data);
    mode_ = Mode::Read;
  } else {
    stream_.resize(INITIAL_CAPACITY);
    mode_ = Mode::Write;
  }
}

void ByteBuffer::ThrowMisuse(const char* op) const {
  std::string text = "ByteBuffer: ";
  text += op;
  switch (mode_) {
    case Mode::Closed: text += " after Close()"; break;
    case Mode::Read: text += " on a read-mode buffer"; break;
    case Mode::Write: text += " on a write-mode buffer"; break;
  }
  throw std::runtime_error(text);
}

void ByteBuffer::Grow(size_t count) {
  stream_.resize(std::max(stream_.size() * 2, written_ + count));
}

void ByteBuffer::AppendArray(const void* bytes, size_t count, const char* op) {
  if (count > static_cast<size_t>(INT32_MAX)) {
    // The length prefix is a signed 32-bit field; a wrong prefix would desync the stream.
    throw std::runtime_error(std::string("ByteBuffer: ") + op + " of " + std::to_string(count) +
                             " bytes does not fit a 32-bit length");
  }
  WriteInt(static_cast<int32_t>(count));
  if (count != 0) Append(bytes, count);
}

template <typename T>
T ByteBuffer::Take(const char* op) {
  RequireRead(op);
  if (stream_.size() - position_ < sizeof(T)) [[unlikely]]
    throw EndOfData();
  T v;
  std::memcpy(&v, stream_.data() + position_, sizeof(T));
  position_ += sizeof(T);
  return v;
}

std::span<const uint8_t> ByteBuffer::TakeUpTo(size_t count) {
  const size_t n = std::min(count, stream_.size() - position_);
  std::span<const uint8_t> body(stream_.data() + position_, n);
  position_ += n;
  return body;
}

size_t ByteBuffer::TakeArrayLength(const char* op) {
  const int32_t length = Converter::GetBigEndian(Take<int32_t>(op));
  if (length < 0) {
    throw std::runtime_error(std::string("ByteBuffer: ") + op + " read a negative length " +
                             std::to_string(length));
  }
  return static_cast<size_t>(length);
}

void ByteBuffer::WriteByte(uint8_t v) {
  RequireWrite("WriteByte()");
  Append(&v, 1);
}

void ByteBuffer::WriteShort(int16_t v) {
  RequireWrite("WriteShort()");
  const int16_t wire = Converter::GetLittleEndian(v);
  Append(&wire, sizeof wire);
}

void ByteBuffer::WriteInt(int32_t v) {
  RequireWrite("WriteInt()");
  const int32_t wire = Converter::GetBigEndian(v);
  Append(&wire, sizeof wire);
}

void ByteBuffer::WriteLong(int64_t v) {
  RequireWrite("WriteLong()");
  const int64_t wire = LittleEndian64(v);
  Append(&wire, sizeof wire);
}

// Floats travel as their bit patterns so a NaN payload reaches the peer unchanged.
void ByteBuffer::WriteFloat(float v) {
  RequireWrite("WriteFloat()");
  const uint32_t wire = Converter::GetBigEndian(std::bit_cast<uint32_t>(v));
  Append(&wire, sizeof wire);
}

void ByteBuffer::WriteDouble(double v) {
  RequireWrite("WriteDouble()");
  const int64_t wire = Converter::GetBigEndian(std::bit_cast<int64_t>(v));
  Append(&wire, sizeof wire);
}

void ByteBuffer::WriteString(std::string_view utf8) {
  RequireWrite("WriteString()");
  const int16_t wire = Converter::GetLittleEndian(static_cast<int16_t>(utf8.size() & 0xFFFF));
  Append(&wire, sizeof wire);
  if (!utf8.empty()) Append(utf8.data(), utf8.size());
}

void ByteBuffer::WriteBytes(const std::vector<uint8_t>* bytes) {
  RequireWrite("WriteBytes()");
  if (bytes == nullptr) throw std::runtime_error("ByteBuffer: WriteBytes() of nothing");
  AppendArray(bytes->data(), bytes->size(), "WriteBytes()");
}

void ByteBuffer::WriteBytes(std::span<const uint8_t> bytes) {
  RequireWrite("WriteBytes()");
  AppendArray(bytes.data(), bytes.size(), "WriteBytes()");
}

void ByteBuffer::WriteBuffer(std::string_view byteString) {
  RequireWrite("WriteBuffer()");
  AppendArray(byteString.data(), byteString.size(), "WriteBuffer()");
}

uint8_t ByteBuffer::ReadByte() { return Take<uint8_t>("ReadByte()"); }

int16_t ByteBuffer::ReadShort() { return Converter::GetLittleEndian(Take<int16_t>("ReadShort()")); }

int32_t ByteBuffer::ReadInt() { return Converter::GetLittleEndian(Take<int32_t>("ReadInt()")); }

int64_t ByteBuffer::ReadLong() { return LittleEndian64(Take<int64_t>("ReadLong()")); }

float ByteBuffer::ReadFloat() {
  return std::bit_cast<float>(Converter::GetBigEndian(Take<uint32_t>("ReadFloat()")));
}

double ByteBuffer::ReadDouble() {
  return std::bit_cast<double>(Converter::GetBigEndian(Take<int64_t>("ReadDouble()")));
}

std::string ByteBuffer::ReadString() {
  const auto length =
      static_cast<uint16_t>(Converter::GetLittleEndian(Take<int16_t>("ReadString()")));
  const auto body = TakeUpTo(length);
  return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

std::vector<uint8_t> ByteBuffer::ReadBytes() {
  const auto body = TakeUpTo(TakeArrayLength("ReadBytes()"));
  return std::vector<uint8_t>(body.begin(), body.end());
}

std::string ByteBuffer::ReadBuffer() {
  const auto body = TakeUpTo(TakeArrayLength("ReadBuffer()"));
  return std::string(reinterpret_cast<const char*>(body.data()), body.size());
}

std::vector<uint8_t> ByteBuffer::ToBytes() {
  RequireWrite("ToBytes()");
  return std::vector<uint8_t>(stream_.begin(), stream_.begin() + written_);
}

void ByteBuffer::Flush() { RequireWrite("Flush()"); }

void ByteBuffer::Close() {
  if (mode_ == Mode::Closed) ThrowMisuse("Close()");
  std::vector<uint8_t>().swap(stream_);
  written_ = 0;
  position_ = 0;
  mode_ = Mode::Closed;
}

namespace {

using engine::reflect::Bytes;
using engine::reflect::Value;

std::shared_ptr<ByteBuffer> NewBuffer(const Value& data) {
  if (data.IsNil()) return std::make_shared<ByteBuffer>();
  return std::make_shared<ByteBuffer>(
      std::string_view(engine::reflect::Convert<Bytes>::From(data).data));
}

}  // namespace

GS_REGISTRATION {
  using engine::reflect::ClassBuilder;
  ClassBuilder<ByteBuffer>("ByteBuffer")
      .Module("LuaFramework")
      .Method(
          "New", +[]() { return NewBuffer({}); })
      .Method(
          "New", +[](Value data) { return NewBuffer(data); })
      .Method("Close", &ByteBuffer::Close)
      .Method("WriteByte", &ByteBuffer::WriteByte)
      .Method("WriteInt", &ByteBuffer::WriteInt)
      .Method("WriteShort", &ByteBuffer::WriteShort)
      .Method("WriteLong", &ByteBuffer::WriteLong)
      .Method("WriteFloat", &ByteBuffer::WriteFloat)
      .Method("WriteDouble", &ByteBuffer::WriteDouble)
      .InstanceMethod("WriteString", [](ByteBuffer& b, std::string s) { b.WriteString(s); })
      .InstanceMethod(
          "WriteBytes",
          [](ByteBuffer& b, const Bytes& bytes) {
            b.WriteBytes(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(bytes.data.data()), bytes.data.size()));
          })
      .InstanceMethod("WriteBuffer",
                      [](ByteBuffer& b, const Bytes& bytes) { b.WriteBuffer(bytes.data); })
      .Method("ReadByte", &ByteBuffer::ReadByte)
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Method("ReadShort", &ByteBuffer::ReadShort)
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Method("ReadString", &ByteBuffer::ReadString)
      .Method("ReadBytes", &ByteBuffer::ReadBytes)
      .InstanceMethod("ReadBuffer", [](ByteBuffer& b) { return Bytes{b.ReadBuffer()}; })
      .Method("ToBytes", &ByteBuffer::ToBytes)
      .Method("Flush", &ByteBuffer::Flush);
}

}  // namespace LuaFramework
