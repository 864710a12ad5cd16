// The demo game endpoint's protocol: binary messages are echoed to their sender unless they
// start with a command id (a big-endian int32, as ByteBuffer:WriteInt writes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devserver {

// What the console shows of one connected game client.
struct GameClientInfo {
  uint64_t id = 0;      // numbered from 1 in the order clients connected
  std::string address;  // the peer's address and port
  uint64_t messagesIn = 0, messagesOut = 0;
  uint64_t bytesIn = 0, bytesOut = 0;  // message payloads, without framing
};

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
