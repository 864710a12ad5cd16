// The devserver's console in the browser: one page (its style and script beside it) and the
// JSON the page reads (releases and channels, the packages they offer, the connected game
// clients); the log comes live through the server's log stream. Read-only unless started as
// admin, when the page may also broadcast a test message to every game client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Routes.h"
#include "ServerLog.h"

namespace devserver {

class DevServer;

class ConsoleService : public std::enable_shared_from_this<ConsoleService> {
 public:
  static constexpr std::string_view kPagePath = "/console";
  static constexpr std::string_view kEventsPath = "/console/events";
  // The header the page's admin requests carry its token in.
  static constexpr std::string_view kTokenHeader = "x-console-token";
  static constexpr size_t kMaxBroadcastText = 1024;

  // admin: whether the broadcast endpoint works (and the page shows its button).
  ConsoleService(const std::filesystem::path& root, ServerLog& log, bool admin);

  // The page, its style, its script, the state and the broadcast endpoint.
  void AddRoutes(Routes& routes);
  // The running server the state and broadcasts go through, and the port it listens on
  // (the only origin whose admin requests are taken).
  void Attach(DevServer& server, uint16_t port);

  HttpResponse Page() const;
  HttpResponse State() const;
  HttpResponse Broadcast(const HttpRequest& request);

  // The message a broadcast sends: the game protocol's broadcast command and text as a
  // string, as a client's own broadcast carries it.
  static std::string BroadcastMessage(std::string_view text);

 private:
  std::filesystem::path root_;
  ServerLog& log_;
  bool admin_;
  std::string token_;  // random per run; only the page of an admin server carries it
  DevServer* server_ = nullptr;
  uint16_t port_ = 0;
};

// The page's files, kept in the program: no build step, nothing to install beside it.
extern const char* const kConsoleHtml;
extern const char* const kConsoleCss;
extern const char* const kConsoleScript;

}  // namespace devserver
