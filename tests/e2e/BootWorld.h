// A whole boot world for end-to-end tests, built in a temporary folder with the real programs:
// a signing key pair, the demo's settings with its packagePublicKey, a gameshell-devserver on a
// free loopback port, application folders and signed update packages made by gameshell-content,
// and the player run headless against it all.
//
//   gstest::BootWorld w;
//   auto v1 = w.BuildApp("app-1.0.1", "1.0.1");
//   auto v2 = w.BuildApp("app-1.0.2", "1.0.2", true);
//   w.Publish(v1, v2);                              // the service now offers 1.0.1 -> 1.0.2
//   gstest::ProcResult r = w.RunPlayer(v1);         // exit status + the whole log
//   auto files = w.DataFiles();                     // what the data folder holds now
//
// Every process is bounded and stopped by its own PID; the folder goes with the world.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "devserver/DevServerProcess.h"

namespace gstest {

// A player started in the background: its log read as it comes, waited for with a bound.
class PlayerProcess : public ChildProcess {
 public:
  // args: the whole command line after the program's name.
  explicit PlayerProcess(const std::vector<std::string>& args);
  // Waits for the exit (killed after timeout, status -1 then) and gives the whole log.
  ProcResult Finish(std::chrono::milliseconds timeout);
};

class BootWorld {
 public:
  // Makes the keys and settings and starts the devserver; throws when it does not come up.
  BootWorld();

  const std::filesystem::path& dir() const { return dir_.path(); }
  // The player's persistent folder (--data) and, under it, the folder content is stored in.
  std::filesystem::path data() const { return dir() / "data"; }
  std::filesystem::path contentDir() const;
  std::filesystem::path serverRoot() const { return dir() / "server"; }
  std::string rootUrl() const { return rootUrl_; }
  uint16_t port() const { return port_; }

  // An application folder dir()/name made by `gameshell-content app` from samples/demo, with
  // samples/demo-update laid over it when update is true (the 1.0.2 scripts). config: members
  // set in the source's VersionConfig.json first, as a JSON object's text, such as
  // R"({"ignoreVersionCheck": true, "versionChannel": "cn"})".
  std::filesystem::path BuildApp(const std::string& name, const std::string& version,
                                 bool update = false, const std::string& config = "{}");
  // A signed package oldApp -> newApp under serverRoot()/packages, offered by the service on
  // channel (clientType, or clientType-versionChannel) through releases.json.
  std::filesystem::path Publish(const std::filesystem::path& oldApp,
                                const std::filesystem::path& newApp,
                                const std::string& channel = "android");
  // Makes the service answer "up to date" for version on channel (releases.json edited).
  void SetCurrent(const std::string& channel, const std::string& version);

  // The devserver: stopped (SIGTERM, clean exit expected), or started again on the same port
  // and root, so the apps built for it and the CA file still fit.
  void StopServer();
  void StartServer();
  // Everything the devservers of this world printed (the running one's output so far).
  std::string ServerLog();

  // The player headless on app, --data data(), --ca-file, bounded by --seconds and an outer
  // timeout; extra arguments appended; input, when not empty, is replayed as an input script.
  ProcResult RunPlayer(const std::filesystem::path& app, const std::vector<std::string>& extra = {},
                       const std::string& input = "", double seconds = 20);
  std::unique_ptr<PlayerProcess> StartPlayer(const std::filesystem::path& app,
                                             const std::vector<std::string>& extra = {},
                                             const std::string& input = "", double seconds = 20);

  // Every file under folder (paths relative to it, '/'-separated) with the SHA-256 of its bytes.
  static std::map<std::string, std::string> FileHashes(const std::filesystem::path& folder);
  // The same for the entries of a zip archive.
  static std::map<std::string, std::string> ZipHashes(const std::filesystem::path& archive);
  std::map<std::string, std::string> DataFiles() const { return FileHashes(contentDir()); }
  // The data-folder name of a content file ("VersionConfig.bytes" -> its md5FileName name).
  std::string StoredName(const std::string& name) const;
  // A string preference the player saved ("VERSION_UNPACK"), or nothing.
  std::optional<std::string> StoredPref(const std::string& key) const;

 private:
  std::vector<std::string> PlayerArgs(const std::filesystem::path& app,
                                      const std::vector<std::string>& extra,
                                      const std::string& input, double seconds);

  TempDir dir_;
  std::filesystem::path settingsDir_;
  std::unique_ptr<DevServerProcess> server_;
  std::string pastServerLog_;
  uint16_t port_ = 0;
  std::string rootUrl_;
  std::string caFile_;
  int inputs_ = 0;
};

// How often text occurs in log.
int Count(const std::string& log, const std::string& text);

}  // namespace gstest
