// Command-line options of gameshell-devserver.
#pragma once

#include <cstdint>
#include <string>

namespace devserver {

struct ServerOptions {
  uint16_t port = 8443;  // 0: any free port
  std::string root = ".";
  std::string logFile;
  std::string tlsCert;  // both set or both empty: empty means generated under the root
  std::string tlsKey;
  std::string appDir;       // the app whose gameshell.json gives the update API code
  std::string apiCodeFile;  // a file holding only the API code, instead of the app's
  bool help = false;
};

const char* ServerUsage();
// False with error set when argv is not a valid command line.
bool ParseServerOptions(int argc, char** argv, ServerOptions& out, std::string& error);

}  // namespace devserver
