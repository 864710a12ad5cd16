// The event codes that Network.OnSocket receives for the game-server connection.
#pragma once

#include <cstdint>

namespace LuaFramework {

class Protocal {
 public:
  static constexpr int32_t Connect = 101;       // the connection is open
  static constexpr int32_t Exception = 102;     // an error while connected
  static constexpr int32_t Disconnect = 103;    // the connection has closed
  static constexpr int32_t Message = 104;       // a message has arrived
  static constexpr int32_t ConnectFault = 105;  // an error while not connected
};

}  // namespace LuaFramework
