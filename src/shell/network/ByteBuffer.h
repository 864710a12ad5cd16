// A binary game-server message: built field by field in write mode, or read back field by
// field in read mode, in the exact byte layout the server speaks (mixed byte orders).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace LuaFramework {

class ByteBuffer {
 public:
  // A fixed-size field or a length prefix runs past the end of the data.
  class EndOfData : public std::runtime_error {
   public:
    EndOfData();
  };

  // Write mode, empty.
  ByteBuffer();
  // Read mode over the bytes, from the first one.
  explicit ByteBuffer(std::vector<uint8_t> data);
  explicit ByteBuffer(std::span<const uint8_t> data);
  explicit ByteBuffer(std::string_view bytes);
  // Read mode over the bytes, or write mode when there are none (a nil from a script).
  explicit ByteBuffer(std::optional<std::vector<uint8_t>> data);

  // Write mode only; every call throws std::runtime_error otherwise.
  void WriteByte(uint8_t v);
  void WriteShort(int16_t v);  // 2 bytes, little-endian
  void WriteInt(int32_t v);    // 4 bytes, big-endian
  void WriteLong(int64_t v);   // 8 bytes, little-endian
  void WriteFloat(float v);    // IEEE 754, big-endian
  void WriteDouble(double v);  // IEEE 754, big-endian
  // 16-bit little-endian byte count, then the UTF-8 bytes as given. Only the low 16 bits of
  // the count are sent while every byte is, so the peer misreads anything over 65,535 bytes.
  void WriteString(std::string_view utf8);
  // 32-bit big-endian signed byte count, then the bytes. A null array throws.
  void WriteBytes(const std::vector<uint8_t>* bytes);
  void WriteBytes(std::span<const uint8_t> bytes);
  // A script's byte string, written exactly as WriteBytes of its bytes.
  void WriteBuffer(std::string_view byteString);

  // Read mode only. Fixed-size fields and length prefixes throw EndOfData when the data runs
  // out; a string or array body that is cut short comes back short.
  uint8_t ReadByte();
  int16_t ReadShort();  // little-endian
  int32_t ReadInt();    // little-endian: the opposite of WriteInt, as the server sends it
  int64_t ReadLong();   // little-endian
  float ReadFloat();    // big-endian
  double ReadDouble();  // big-endian
  std::string ReadString();
  std::vector<uint8_t> ReadBytes();  // throws on a negative length
  std::string ReadBuffer();          // as ReadBytes, handed over as a byte string

  // Write mode: everything written so far, as a new array.
  std::vector<uint8_t> ToBytes();
  // Write mode. Writes go straight to memory, so this only checks the mode.
  void Flush();
  // Releases the bytes; every later call, Close included, throws.
  void Close();

  // Calls the script function Network.OnSocket(code, buffer) with a read-mode buffer over a
  // copy of the message: what the game connection does with each message. The scripts get
  // the buffer in their own form, whose fields compiled script code reads without a call
  // into C++; it stays valid after the call for as long as a script keeps it.
  static void HandToScripts(int32_t code, std::span<const uint8_t> message);

 private:
  friend struct ByteBufferScript;  // builds buffers from the scripts' own form of them
  enum class Mode : uint8_t { Write, Read, Closed };

  void RequireWrite(const char* op) const {
    if (mode_ != Mode::Write) [[unlikely]]
      ThrowMisuse(op);
  }
  void RequireRead(const char* op) const {
    if (mode_ != Mode::Read) [[unlikely]]
      ThrowMisuse(op);
  }
  [[noreturn]] void ThrowMisuse(const char* op) const;

  void Append(const void* bytes, size_t count) {
    if (written_ + count > stream_.size()) [[unlikely]]
      Grow(count);
    std::memcpy(stream_.data() + written_, bytes, count);
    written_ += count;
  }
  void Grow(size_t count);
  void AppendArray(const void* bytes, size_t count, const char* op);
  template <typename T>
  T Take(const char* op);
  // Consumes up to count bytes and returns where they start and how many there were.
  std::span<const uint8_t> TakeUpTo(size_t count);
  size_t TakeArrayLength(const char* op);

  // In write mode the vector is grown ahead in zeroed steps and only the first written_
  // bytes are the message: each field is then one bounds check and a memcpy.
  std::vector<uint8_t> stream_;
  size_t written_ = 0;
  size_t position_ = 0;  // read mode: the next byte to read
  Mode mode_;
};

}  // namespace LuaFramework
