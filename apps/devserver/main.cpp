// gameshell-devserver: local HTTPS file host and WSS game server for development and tests.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "Console.h"
#include "DevServer.h"
#include "Routes.h"
#include "ServerLog.h"
#include "ServerOptions.h"
#include "StaticFiles.h"
#include "TlsMaterial.h"
#include "UpdateService.h"

namespace fs = std::filesystem;

// Returns 2 for a bad command line, 1 when startup fails, and 0 after help or a normal stop.
// Everything that registers routes or fills in config comes before the server is built; everything
// that needs the real port comes after Listen.
int main(int argc, char** argv) {
  using namespace devserver;
  engine::Result<ServerOptions> parsed = ParseServerOptions(argc, argv);
  if (!parsed) {
    std::fprintf(stderr, "gameshell-devserver: %s\n%s", parsed.error().c_str(), ServerUsage());
    return 2;
  }
  const ServerOptions& opt = *parsed;
  if (opt.help) {
    std::fputs(ServerUsage(), stdout);
    return 0;
  }
  // Writing to a connection the peer has closed raises SIGPIPE, which would end the process.
  // Ignored, the write just fails with an error.
  std::signal(SIGPIPE, SIG_IGN);

  // Declared ahead of the services and the server, which hold references to it, so it is destroyed
  // after them.
  ServerLog log;
  if (!opt.logFile.empty() && !log.OpenFile(opt.logFile)) {
    log.Error("cannot open the log file " + opt.logFile);
    return 1;
  }

  std::error_code ec;
  fs::path root = fs::canonical(opt.root, ec);
  if (ec || !fs::is_directory(root)) {
    log.Error("the root folder " + opt.root + " does not exist");
    return 1;
  }

  DevServer::Config config;
  config.port = opt.port;
  config.root = root;
  // Multiplied before the cast, so fractions of a second survive: 2.5 becomes 2500 ms.
  config.idleTimeout =
      std::chrono::milliseconds(static_cast<int64_t>(opt.idleTimeoutSeconds * 1000));
  fs::path caFile;
  if (opt.tlsCert.empty()) {
    // The keys live under the served root, but in the one folder that StaticFiles hides.
    engine::Result<TlsFiles> files = EnsureTlsFiles(root / StaticFiles::kStateFolder);
    if (!files) {
      log.Error("cannot prepare the TLS files: " + files.error());
      return 1;
    }
    if (files->createdCa) log.Info("created a new local CA in " + files->caCert.string());
    if (files->createdServer)
      log.Info("created a new server certificate in " + files->serverCert.string());
    config.certFile = files->serverCert;
    config.keyFile = files->serverKey;
    caFile = files->caCert;
  } else {
    config.certFile = fs::absolute(opt.tlsCert);
    config.keyFile = fs::absolute(opt.tlsKey);
    // No CA is known for a certificate given by the user, so the certificate itself is announced
    // as the file to trust.
    caFile = config.certFile;
  }

  // Services add their handlers here, e.g. routes.Post("/path", handler).
  Routes routes;
  // Shared between the route handler and main, which still has to set the port after the handler
  // is registered.
  std::shared_ptr<UpdateService> update;
  std::string appDir = opt.appDir;
  // The project is searched for only when neither option is given, so an explicit choice is not
  // overridden.
  if (appDir.empty() && opt.apiCodeFile.empty())
    if (std::optional<fs::path> project = ProjectAppDir(root)) {
      appDir = project->string();
      log.Info("update service for the project's app " + appDir);
    }
  const bool updateAsked = !appDir.empty() || !opt.apiCodeFile.empty();
  // The empty failure is only a filler: the branch for a service nobody asked for comes first, so
  // its text is not shown.
  engine::Result<UpdateServiceSettings> loaded =
      updateAsked ? LoadUpdateServiceSettings(appDir, opt.apiCodeFile)
                  : engine::Result<UpdateServiceSettings>::Fail("");
  if (!updateAsked) {
    // Never another app's secret: a request checked with the wrong code would pass or fail
    // for reasons the developer cannot see.
    const std::string why =
        "the update service is off: no --app DIR given (the app whose gameshell.json holds the "
        "API code) and no --api-code-file FILE, and the root is in no project made by "
        "`gameshell-content new`";
    log.Error(why);
    // The default path still gets a handler, so a client receives the reason with a 503.
    routes.Post("/" + std::string(UpdateService::kRequestPath), [why](const HttpRequest&) {
      return HttpResponse{503, "text/plain; charset=utf-8", why + "\n"};
    });
  } else if (loaded) {
    UpdateServiceSettings& updateSettings = *loaded;
    // Moves out only apiCode; requestPath is still needed below.
    update = std::make_shared<UpdateService>(root, std::move(updateSettings.apiCode), log);
    routes.Post(updateSettings.requestPath,
                [update](const HttpRequest& request) { return update->Handle(request); });
    log.Info("update service on POST " + updateSettings.requestPath + ", releases from " +
             (root / UpdateService::kReleasesFile).string());
  } else {
    // A service that was asked for, or whose project was found, must start. Without either, the
    // server runs on with updates off.
    log.Error("cannot start the update service: " + loaded.error());
    return 1;
  }

  auto console = std::make_shared<ConsoleService>(root, log, opt.consoleAdmin);
  console->AddRoutes(routes);
  config.logStreamPath = std::string(ConsoleService::kEventsPath);

  // Takes the routes over, so each handler must have been added by now.
  DevServer server(config, std::move(routes), log);
  // With port 0 the number is known only from this result, hence the use of *port rather than
  // opt.port from here on.
  engine::Result<uint16_t> port = server.Listen();
  if (!port) {
    log.Error(port.error());
    return 1;
  }
  // Done before Run, so the first package address already carries the bound port.
  if (update) update->SetPort(*port);
  console->Attach(server, *port);
  log.Info("serving " + root.string() + "; game endpoint wss://127.0.0.1:" + std::to_string(*port) +
           "/game");
  log.Announce("devserver: ca-file " + caFile.string());
  log.Info(std::string("console on https://127.0.0.1:") + std::to_string(*port) +
           std::string(ConsoleService::kPagePath) +
           (opt.consoleAdmin ? " (admin: it may broadcast)" : " (read-only)"));
  log.Announce("devserver: listening on https://127.0.0.1:" + std::to_string(*port));
  server.Run();
  log.Info("devserver: stopped");
  return 0;
}
