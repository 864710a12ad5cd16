/*
 * Builds a disposable end-to-end setup on disk and drives real child processes against it, passing
 * data between them as files and command-line arguments. The constructor writes the keys and
 * settings, then starts the server, whose port goes into the root URL that every application
 * folder is built with. Folders come first, a package between two of them next, and a player run
 * after that. Server and packaging share releases.json under the server root, while player runs
 * share one data folder, so a later run sees what an earlier one stored. Failures of the helper
 * tools surface as exceptions carrying their output.
 */
#include "e2e/BootWorld.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <signal.h>

#include <stdexcept>

#include "content/ContentToolSupport.h"
#include "engine/runtime/Text.h"
#include "shell/settings/AppConst.h"
#include "shell/version/PackageCheck.h"

namespace fs = std::filesystem;

namespace gstest {
namespace {

// Callers add and look up members straight away, which rapidjson permits only on an object, so
// arrays, scalars and malformed text are turned into an exception here.
rapidjson::Document ParseObject(const std::string& text, const std::string& what) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject())
    throw std::runtime_error(what + " is not a JSON object");
  return doc;
}

std::string Pretty(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize()) + "\n";
}

// Sets (or replaces) member name of obj to a copy of value.
void SetMember(rapidjson::Value& obj, const rapidjson::Value& name, const rapidjson::Value& value,
               rapidjson::Document::AllocatorType& a) {
  // AddMember does not look for an existing name, so without this removal the object would end up
  // with the same key twice.
  if (auto it = obj.FindMember(name); it != obj.MemberEnd()) obj.RemoveMember(it);
  // Name and value may belong to another document, so both are copied with the target's allocator
  // and stay valid after the source is destroyed.
  obj.AddMember(rapidjson::Value(name, a), rapidjson::Value(value, a), a);
}

std::string Sha256(const std::string& bytes) {
  return LuaFramework::PackageCheck::Sha256Hex(
      {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace

// ---- PlayerProcess

namespace {

// The program path has to be the first element; the caller's arguments follow in their order.
std::vector<std::string> WithPlayer(const std::vector<std::string>& args) {
  std::vector<std::string> all{GS_PLAYER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

PlayerProcess::PlayerProcess(const std::vector<std::string>& args)
    : ChildProcess(WithPlayer(args)) {}

ProcResult PlayerProcess::Finish(std::chrono::milliseconds timeout) {
  const int status = Wait(timeout);
  // A normal exit status is never negative, so -1 is free to mark a run that did not exit by
  // itself. The note goes after the log to keep its beginning unchanged.
  if (status == -1) return {-1, Output() + "\n(killed by the outer timeout, or ended by a signal)"};
  return {status, Output()};
}

// ---- BootWorld

BootWorld::BootWorld() {
  settingsDir_ = dir() / "settings";
  const std::string pub =
      MakeEd25519Key(dir() / "keys" / "package-key.pem", dir() / "keys" / "package-pub.pem");
  // The demo's settings plus the public key: its apps then refuse unsigned packages.
  rapidjson::Document settings = ParseObject(
      ReadWholeFile(fs::path(GS_SOURCE_DIR) / "apps/demo/gameshell.json"), "the demo settings");
  settings.AddMember("packagePublicKey", rapidjson::Value(pub.c_str(), settings.GetAllocator()),
                     settings.GetAllocator());
  // The settings must be on disk before StartServer, which hands this folder to the server;
  // BuildApp later passes the same file to the content tool.
  WriteTextFile(settingsDir_ / "gameshell.json", Pretty(settings));
  fs::create_directories(serverRoot() / "packages");
  StartServer();
  // Kept beyond the server's life: a later StartServer asks for this port again, so the rootUrl_
  // already built into applications still reaches it.
  port_ = server_->port();
  caFile_ = server_->caFile();
  rootUrl_ = "https://127.0.0.1:" + std::to_string(port_) + "/";
}

void BootWorld::StartServer() {
  if (server_) throw std::logic_error("BootWorld: the devserver already runs");
  std::vector<std::string> extra{"--app", settingsDir_.string()};
  // port_ is 0 only until the constructor's first start, which therefore leaves the choice of port
  // to the server.
  if (port_ != 0) extra.insert(extra.end(), {"--port", std::to_string(port_)});
  server_ = std::make_unique<DevServerProcess>(serverRoot().string(), extra);
}

void BootWorld::StopServer() {
  if (!server_) return;
  const int status = server_->Stop(SIGTERM);
  // The log is saved before reset destroys the process object, and reset comes before the status
  // check, so even after a throw the world counts as stopped and StartServer may be called.
  pastServerLog_ += server_->Output();
  server_.reset();
  if (status != 0)
    throw std::runtime_error("the devserver did not stop cleanly:\n" + pastServerLog_);
}

std::string BootWorld::ServerLog() { return pastServerLog_ + (server_ ? server_->Output() : ""); }

fs::path BootWorld::contentDir() const {
  return data() / engine::AsciiLower(LuaFramework::AppConst::AppName) /
         LuaFramework::AppConst::ResVerName;
}

// Each name works once per world: the first copy does not overwrite, so a second call with the
// same name throws when it meets the files in the src- folder.
fs::path BootWorld::BuildApp(const std::string& name, const std::string& version, bool update,
                             const std::string& configChanges) {
  const fs::path src = dir() / ("src-" + name);
  const fs::path app = dir() / name;
  fs::copy(fs::path(GS_SOURCE_DIR) / "samples/demo", src, fs::copy_options::recursive);
  // The update folder is merged into the copied sample: files with the same path are replaced, the
  // rest stay. Without overwrite_existing the copy would fail at the first shared path.
  if (update)
    fs::copy(fs::path(GS_SOURCE_DIR) / "samples/demo-update", src,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  rapidjson::Document config =
      ParseObject(ReadWholeFile(src / "VersionConfig.json"), "samples/demo/VersionConfig.json");
  const rapidjson::Document changes = ParseObject(configChanges, "the VersionConfig changes");
  // The merge is one level deep: a nested object in the changes replaces the whole old member.
  // With {"versionChannel": "cn"} just that member is set and the others keep their values.
  for (const auto& m : changes.GetObject())
    SetMember(config, m.name, m.value, config.GetAllocator());
  WriteTextFile(src / "VersionConfig.json", Pretty(config));

  ProcResult r =
      RunContentTool({"--app", (fs::path(GS_SOURCE_DIR) / "apps/demo").string(), "app",
                      src.string(), app.string(), "--version", version, "--root-url", rootUrl_,
                      "--settings", (settingsDir_ / "gameshell.json").string()});
  if (r.status != 0) throw std::runtime_error("gameshell-content app " + name + ":\n" + r.output);
  return app;
}

fs::path BootWorld::Publish(const fs::path& oldApp, const fs::path& newApp,
                            const std::string& channel) {
  // Folders app-1.0.1 and app-1.0.2 give app-1.0.1-app-1.0.2.zip, so each pair has its own
  // archive.
  const fs::path out = serverRoot() / "packages" /
                       (oldApp.filename().string() + "-" + newApp.filename().string() + ".zip");
  ProcResult r =
      RunContentTool({"package", oldApp.string(), newApp.string(), out.string(), "--sign",
                      (dir() / "keys" / "package-key.pem").string(), "--releases",
                      (serverRoot() / "releases.json").string(), "--channel", channel});
  if (r.status != 0) throw std::runtime_error("gameshell-content package:\n" + r.output);
  return out;
}

void BootWorld::SetCurrent(const std::string& channel, const std::string& version) {
  const fs::path file = serverRoot() / "releases.json";
  // Before anything is published there may be no releases file; an empty object then stands in for
  // it.
  rapidjson::Document doc =
      ParseObject(fs::exists(file) ? ReadWholeFile(file) : "{}", file.string());
  auto& a = doc.GetAllocator();
  if (!doc.HasMember("channels")) doc.AddMember("channels", rapidjson::kObjectType, a);
  rapidjson::Value& channels = doc["channels"];
  rapidjson::Value entry(rapidjson::kObjectType);
  entry.AddMember("current", rapidjson::Value(version.c_str(), a), a);
  entry.AddMember("packages", rapidjson::kObjectType, a);
  // The channel's entry is replaced whole, so packages listed there by an earlier Publish are no
  // longer offered, though their archives stay on disk. Other channels are untouched.
  SetMember(channels, rapidjson::Value(channel.c_str(), a), entry, a);
  WriteTextFile(file, Pretty(doc));
}

std::vector<std::string> BootWorld::PlayerArgs(const fs::path& app,
                                               const std::vector<std::string>& extra,
                                               const std::string& input, double seconds) {
  std::vector<std::string> args{"--headless", "--app",         app.string(),
                                "--data",     data().string(), "--ca-file",
                                caFile_,      "--seconds",     std::to_string(seconds)};
  if (!input.empty()) {
    // The counter gives each run its own script, input-1.txt, then input-2.txt, so starting a
    // second player never rewrites the file of one still running.
    const fs::path script = dir() / ("input-" + std::to_string(++inputs_) + ".txt");
    WriteTextFile(script, input);
    args.insert(args.end(), {"--input", script.string()});
  }
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::unique_ptr<PlayerProcess> BootWorld::StartPlayer(const fs::path& app,
                                                      const std::vector<std::string>& extra,
                                                      const std::string& input, double seconds) {
  return std::make_unique<PlayerProcess>(PlayerArgs(app, extra, input, seconds));
}

// With the default 20 seconds the outer bound is 20000 + 30000 = 50000 ms.
ProcResult BootWorld::RunPlayer(const fs::path& app, const std::vector<std::string>& extra,
                                const std::string& input, double seconds) {
  // The player's own --seconds ends it; the outer bound only catches a player that hangs.
  return StartPlayer(app, extra, input, seconds)
      ->Finish(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000) + 30000));
}

std::map<std::string, std::string> BootWorld::FileHashes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A folder not created yet yields an empty map, where the iterator would throw; tests can thus
  // ask before the first run.
  if (!fs::is_directory(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      files[e.path().lexically_relative(folder).generic_string()] = Sha256(ReadWholeFile(e.path()));
  return files;
}

std::map<std::string, std::string> BootWorld::ZipHashes(const fs::path& archive) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : ZipFiles(archive)) files[name] = Sha256(bytes);
  return files;
}

std::string BootWorld::StoredName(const std::string& name) const {
  ProcResult r = RunContentTool({"--app", settingsDir_.string(), "hash", name});
  // The name must arrive as a line ended by a newline, and exactly that one character is cut off
  // below.
  if (r.status != 0 || r.output.empty() || r.output.back() != '\n')
    throw std::runtime_error("gameshell-content hash " + name + ":\n" + r.output);
  return r.output.substr(0, r.output.size() - 1);
}

// A missing file, key or "strings" object and a value of another type all give nothing, while a
// saved empty string is returned as such. A file that is not a JSON object throws.
std::optional<std::string> BootWorld::StoredPref(const std::string& key) const {
  const fs::path file = data() / "prefs.json";
  if (!fs::exists(file)) return std::nullopt;
  rapidjson::Document prefs = ParseObject(ReadWholeFile(file), file.string());
  if (!prefs.HasMember("strings") || !prefs["strings"].IsObject()) return std::nullopt;
  const rapidjson::Value& strings = prefs["strings"];
  auto it = strings.FindMember(key.c_str());
  if (it == strings.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

int Count(const std::string& log, const std::string& text) {
  int n = 0;
  // The search resumes after the whole match, so matches do not overlap: "aa" occurs once in "aaa"
  // and twice in "aaaa". The text must not be empty, since its length is the step forward.
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
    ++n;
  return n;
}

}  // namespace gstest
