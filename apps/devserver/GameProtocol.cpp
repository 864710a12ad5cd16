#include "GameProtocol.h"

namespace devserver {
namespace {

int32_t BigEndianInt(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                              uint32_t(p[3]));
}

// Codes a server may put in a close frame; others would make conforming clients fail the
// connection instead of closing it.
bool SendableCloseCode(int32_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014 && code != 1010) ||
         (code >= 3000 && code <= 4999);
}

}  // namespace

GameCommand GameCommand::Parse(const unsigned char* data, size_t size) {
  GameCommand cmd;
  if (size < 4) return cmd;
  int32_t id = BigEndianInt(data);
  if (id == kBroadcast) {
    cmd.kind = Kind::Broadcast;
  } else if (id == kClose) {
    cmd.kind = Kind::Close;
    if (size >= 8) {
      int32_t code = BigEndianInt(data + 4);
      if (SendableCloseCode(code)) cmd.closeCode = static_cast<uint16_t>(code);
    }
    if (size >= 10) {
      // A string as ByteBuffer:WriteString writes it: 16-bit little-endian length, UTF-8.
      size_t len = size_t(data[8]) | size_t(data[9]) << 8;
      if (len > size - 10) len = size - 10;
      if (len > 123) {  // what fits in a close frame beside the code, cut at a whole character
        len = 123;
        while (len > 0 && (data[10 + len] & 0xC0) == 0x80) --len;
      }
      cmd.closeReason.assign(reinterpret_cast<const char*>(data + 10), len);
    }
  }
  return cmd;
}

}  // namespace devserver
