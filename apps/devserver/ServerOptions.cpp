/*
 * Turns the command line into a ServerOptions, or into a message about the first problem met. Each
 * pass of the loop splits off an inline value, matches the option name, and lets takeValue fetch
 * the value from either form. Numbers are checked on the spot, while the rule that ties two
 * options together waits until the loop ends. When an option is repeated, the last value wins.
 */
#include "ServerOptions.h"

#include <charconv>
#include <string_view>

namespace devserver {

// This text is written by hand, so a new option needs a line here as well as a branch in
// ParseServerOptions.
const char* ServerUsage() {
  return "usage: gameshell-devserver [options]\n"
         "Serves HTTPS (static files from the root) and the WSS game endpoint on one\n"
         "loopback port.\n"
         "  --port N               port on 127.0.0.1 (default 8443; 0 = any free port)\n"
         "  --root DIR             folder served over HTTPS GET/HEAD (default: current folder);\n"
         "                         the generated TLS files live in DIR/.devserver/\n"
         "  --log FILE             also append the log to FILE\n"
         "  --tls-cert FILE        server certificate chain (PEM) instead of the generated one\n"
         "  --tls-key FILE         private key (PEM) of --tls-cert\n"
         "  --app DIR              the app whose gameshell.json holds the update service's\n"
         "                         API code and rootUrl (default: the app of the project\n"
         "                         made by `gameshell-content new` that holds the root;\n"
         "                         else the update service is off)\n"
         "  --api-code-file FILE   read the API code from FILE instead\n"
         "  --idle-timeout S       close a connection that sends nothing for S seconds\n"
         "                         (default 30)\n"
         "  --console-admin        let the console at /console broadcast a test message to\n"
         "                         every game client (read-only without it)\n"
         "  --help                 print this help and exit\n"
         "The update service answers POST <rootUrl path>webapi/update_list from\n"
         "ROOT/releases.json. The console (releases, game sessions, the live log) is at\n"
         "https://127.0.0.1:PORT/console.\n";
}

engine::Result<ServerOptions> ParseServerOptions(int argc, char** argv) {
  using R = engine::Result<ServerOptions>;
  ServerOptions out;
  std::string error;  // why a value is missing
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool inlineValue = false;
    // The split is at the first '=', so the value may hold more of them: "--root=a=b" gives
    // "--root" and "a=b".
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    // Without an inline value this takes the next argument whatever it looks like, so "--root
    // --help" sets the root to "--help". Advancing i keeps the loop from reading that argument as
    // an option.
    auto takeValue = [&](std::string& dest) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          error = std::string(arg) + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      dest = std::string(value);
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad option later on the line still fails.
      out.help = true;
    } else if (arg == "--console-admin" && !inlineValue) {
      out.consoleAdmin = true;
    } else if (arg == "--port") {
      std::string text;
      if (!takeValue(text)) return R::Fail(error);
      unsigned port = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
      // from_chars stops at the first character it can't use, so end must reach the end of the
      // text: "80x" stops at the x and is refused. The range check keeps the cast to 16 bits below
      // from changing the number.
      if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || port > 65535) {
        return R::Fail("--port needs a number from 0 to 65535, got \"" + text + "\"");
      }
      out.port = static_cast<uint16_t>(port);
    } else if (arg == "--root") {
      if (!takeValue(out.root)) return R::Fail(error);
    } else if (arg == "--log") {
      if (!takeValue(out.logFile)) return R::Fail(error);
    } else if (arg == "--tls-cert") {
      if (!takeValue(out.tlsCert)) return R::Fail(error);
    } else if (arg == "--tls-key") {
      if (!takeValue(out.tlsKey)) return R::Fail(error);
    } else if (arg == "--app") {
      if (!takeValue(out.appDir)) return R::Fail(error);
    } else if (arg == "--api-code-file") {
      if (!takeValue(out.apiCodeFile)) return R::Fail(error);
    } else if (arg == "--idle-timeout") {
      std::string text;
      if (!takeValue(text)) return R::Fail(error);
      double seconds = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      // Written as !(seconds > 0) so that "nan", which from_chars accepts, is refused too; "inf"
      // fails the upper bound.
      if (ec != std::errc{} || end != text.data() + text.size() || !(seconds > 0) ||
          seconds > 86400)
        return R::Fail("--idle-timeout needs a number of seconds above 0, up to 86400, got \"" +
                       text + "\"");
      out.idleTimeoutSeconds = seconds;
    } else {
      // arg may have lost its "=value" by now, so the message quotes argv[i] as typed.
      // "--console-admin=1" ends here as well, since that flag takes no value.
      return R::Fail("unknown option " + std::string(argv[i]));
    }
  }
  // Checked after the loop because the two may come in either order.
  if (out.tlsCert.empty() != out.tlsKey.empty()) {
    return R::Fail("--tls-cert and --tls-key go together");
  }
  return out;
}

}  // namespace devserver
