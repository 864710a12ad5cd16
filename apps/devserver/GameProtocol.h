// The demo game endpoint's protocol: binary messages are echoed to their sender unless they
// start with a command id (a big-endian int32, as ByteBuffer:WriteInt writes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devserver {

struct GameCommand {
  static constexpr int32_t kBroadcast = 9000;  // the whole message goes to every client
  static constexpr int32_t kClose = 9001;      // the server closes this connection

  enum class Kind { Echo, Broadcast, Close };
  Kind kind = Kind::Echo;
  uint16_t closeCode = 1000;  // Close: [9001][int32 code][string reason], both optional
  std::string closeReason = "closed on request";

  static GameCommand Parse(const unsigned char* data, size_t size);
};

}  // namespace devserver
