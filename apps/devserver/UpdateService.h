// The update service: answers the client's signed version check from the releases file in the
// served root and points it at the next package, which the static file side then serves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Routes.h"
#include "ServerLog.h"
#include "StaticFiles.h"
#include "engine/runtime/Result.h"

namespace devserver {

class UpdateService {
 public:
  // The releases file's name in the root.
  static constexpr std::string_view kReleasesFile = "releases.json";
  // Appended to the path of the app's rootUrl, as the client builds its versionUrl.
  static constexpr std::string_view kRequestPath = "webapi/update_list";

  // apiCode: the secret the requests are signed with; it is never logged or sent.
  UpdateService(const std::filesystem::path& root, std::string apiCode, ServerLog& log);

  // The port package addresses carry; set once the server has bound it.
  void SetPort(uint16_t port) { port_ = port; }

  // The answer to one POST of the version check form.
  HttpResponse Handle(const HttpRequest& request) const;

 private:
  StaticFiles files_;
  std::string apiCode_;
  ServerLog& log_;
  uint16_t port_ = 0;
};

// Where the service reads its API code and request path from: the API code from the app's
// gameshell.json, or from a file holding only the code; the path from the app's rootUrl.
struct UpdateServiceSettings {
  std::string apiCode;
  std::string requestPath;  // e.g. "/webapi/update_list"
};

// appDir's gameshell.json gives the path and (unless apiCodeFile is set) the code. An app
// that cannot be read still gives the default path when apiCodeFile supplies the code.
// The settings, or why no API code can be had.
engine::Result<UpdateServiceSettings> LoadUpdateServiceSettings(const std::string& appDir,
                                                                const std::string& apiCodeFile);

// The file `gameshell-content new` writes at a project's root; its "app" member names the
// project's app template folder, relative to the root.
constexpr std::string_view kProjectFile = "gameshell-project.json";
// The app template of the project that holds start (start itself or a folder above it), or
// nothing when start is in no project.
std::optional<std::filesystem::path> ProjectAppDir(const std::filesystem::path& start);

}  // namespace devserver
