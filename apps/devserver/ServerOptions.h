// Command-line options of gameshell-devserver.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runtime/Result.h"

namespace devserver {

struct ServerOptions {
  uint16_t port = 8443;  // 0: any free port
  std::string root = ".";
  std::string logFile;
  std::string tlsCert;  // both set or both empty: empty means generated under the root
  std::string tlsKey;
  std::string appDir;              // the app whose gameshell.json gives the update API code
  std::string apiCodeFile;         // a file holding only the API code, instead of the app's
  double idleTimeoutSeconds = 30;  // a connection silent this long is closed
  bool consoleAdmin = false;       // the console may broadcast to the game clients
  bool help = false;
};

const char* ServerUsage();
// The options of the command line argv, or why it is not a valid one.
engine::Result<ServerOptions> ParseServerOptions(int argc, char** argv);

}  // namespace devserver
