// gameshell: the player. Boots an application folder and runs its frame loop, in a window or
// headless.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "ExecScript.h"
#include "FrameTimes.h"
#include "PlayerAudio.h"
#include "PlayerDisplay.h"
#include "PlayerOptions.h"
#include "Watchdog.h"
#include "engine/input/InputScript.h"
#include "engine/lua/LuaState.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/WebSocket.h"
#include "engine/object/Scene.h"
#include "engine/object/World.h"
#include "engine/reflect/ApiDump.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "shell/dev/LiveReload.h"
#include "shell/sdk/NativeBridge.h"
#include "shell/settings/AppSettings.h"

int main(int argc, char** argv) {
  // libcurl pulls in GnuTLS (through librtmp, for a protocol never enabled here), and GnuTLS
  // starts itself on load: 0.8 MB kept and a millisecond of the loading worker's time, for
  // nothing; librtmp starts it itself if ever used. Set first, while no other thread runs
  // (setenv races getenv); the user's own setting wins.
  setenv("GNUTLS_NO_IMPLICIT_INIT", "1", 0);
  engine::Result<gameshell::PlayerOptions> parsed =
      gameshell::ParsePlayerOptions(argc, argv, GS_DEFAULT_APP_DIR);
  if (!parsed) {
    std::fprintf(stderr, "gameshell: %s\n%s", parsed.error().c_str(), gameshell::PlayerUsage());
    return 2;
  }
  gameshell::PlayerOptions& opt = *parsed;
  if (opt.help) {
    std::fputs(gameshell::PlayerUsage(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("gameshell %s\n", GS_VERSION);
    return 0;
  }
  // A registration that does not fit its function is a programming error: no start with it.
  if (const auto& problems = engine::reflect::Registry::Instance().Problems(); !problems.empty()) {
    for (const std::string& p : problems) engine::Log::Error("registration: " + p);
    return 1;
  }
  if (!opt.dumpApi.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt.dumpApi, ec);
    bool ok = true;
    auto write = [&](const std::string& name, const std::string& text) {
      std::ofstream out(opt.dumpApi + "/" + name, std::ios::binary);
      out << text;
      ok = ok && bool(out);
    };
    for (const auto& [name, page] : engine::reflect::DumpApiMarkdownPages()) write(name, page);
    write("api.lua", engine::reflect::DumpApiLuaAnnotations());
    // What the pages still miss, so whoever registers a member sees it at once.
    for (const std::string& gap : engine::reflect::ApiGaps())
      std::fprintf(stderr, "gameshell: undocumented: %s\n", gap.c_str());
    if (!ok) {
      std::fprintf(stderr, "gameshell: cannot write into %s\n", opt.dumpApi.c_str());
      return 1;
    }
    return 0;
  }
  if (!opt.apiDocs.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt.apiDocs, ec);
    bool ok = true;
    auto write = [&](const std::string& name, const std::string& text) {
      std::ofstream out(opt.apiDocs + "/" + name, std::ios::binary);
      out << text;
      ok = ok && bool(out);
    };
    write("api.md", engine::reflect::DumpApiMarkdown());
    write("api.lua", engine::reflect::DumpApiLuaAnnotations());
    write("layout.schema.json", engine::reflect::DumpLayoutSchema());
    for (const std::string& gap : engine::reflect::ApiGaps())
      std::fprintf(stderr, "gameshell: undocumented: %s\n", gap.c_str());
    if (!ok) {
      std::fprintf(stderr, "gameshell: cannot write into %s\n", opt.apiDocs.c_str());
      return 1;
    }
    return 0;
  }
  // A bad input script is a usage error, found before anything boots.
  std::optional<engine::input::InputScript> inputScript;
  if (!opt.input.empty()) {
    auto loaded = engine::input::InputScript::Load(opt.input);
    if (!loaded) {
      std::fprintf(stderr, "gameshell: %s\n", loaded.error().c_str());
      return 2;
    }
    inputScript = std::move(loaded.value());
  }
  if (!opt.logFile.empty() && !engine::Log::SetFile(opt.logFile)) {
    std::fprintf(stderr, "gameshell: cannot open log file %s\n", opt.logFile.c_str());
    return 1;
  }

  // --dev: the content source built into a private app folder, which is what boots.
  std::unique_ptr<LiveReload> dev;
  if (!opt.devSource.empty()) {
    std::optional<std::filesystem::path> devTemplate;
    if (!opt.devTemplate.empty()) devTemplate = opt.devTemplate;
    auto prepared = LiveReload::Prepare(opt.devSource, devTemplate);
    if (!prepared) {
      engine::Log::Error("gameshell: " + prepared.error());
      return 1;
    }
    dev = std::move(prepared.value());
    opt.appDir = dev->appDir().string();
    if (opt.dataDir.empty()) opt.dataDir = dev->dataDir().string();
  }

  auto settings = LuaFramework::AppSettings::Load(opt.appDir);
  if (!settings) {
    engine::Log::Error("gameshell: " + settings.error());
    return 1;
  }
  LuaFramework::AppSettings::Apply(settings.value());
  gameshell::ApplyPlayerOptions(opt, settings.value());
  if (settings->allowUnsignedPackages && settings->packagePublicKey.empty())
    engine::Log::Warning(
        "gameshell: allowUnsignedPackages is set: update packages are not signed, only their "
        "announced size and sha256 are checked; set packagePublicKey to verify them");

  // --strict: the first script error in a main chunk or an entry point ends the run with 1.
  bool scriptFailed = false;
  if (opt.strict)
    engine::lua::LuaState::OnEntryFailure([&scriptFailed](const std::string& what) {
      if (scriptFailed) return;
      scriptFailed = true;
      engine::Log::Error("gameshell: --strict: the script error in " + what +
                         " ends the run (exit status 1)");
      engine::Application::Quit();
    });

  gameshell::StartWatchdog();  // SIGINT and SIGTERM from here on; stands down at the return
  struct QuitPoint {
    ~QuitPoint() { gameshell::StopWatchdog(); }
  } quitPoint;

  gameshell::OpenDisplay(opt);
  if (!gameshell::OpenAudio(opt)) return 1;
  if (!opt.frameTimes.empty()) gameshell::RecordFrameTimes();  // after drawing: last in its phase

  // Only the command line names the native layer's command: content and scripts never do.
  if (!opt.nativeBridge.empty())
    NativeLayer::Install(std::make_unique<NativeBridge>(opt.nativeBridge));
  struct NativeLayerEnd {  // an early return ends its child too
    ~NativeLayerEnd() { NativeLayer::Install(nullptr); }
  } nativeLayerEnd;

  std::unique_ptr<engine::input::InputReplay> replay;
  if (inputScript) replay = std::make_unique<engine::input::InputReplay>(std::move(*inputScript));

  // The HTTP client is opened on a worker, needed only after the boot's fixed waits. Not
  // before the boot scene is up: the worker holds the loader's lock and the address space's
  // for its whole load, and opened at once it held the start to the first log line back.
  int code = 0;
  if (!opt.exec.empty()) {
    engine::net::HttpRequest::OpenClientInBackground();
    code = gameshell::RunExecScript(opt);
  } else {
    if (!engine::SceneManager::LoadScene("main")) return 1;
    if (dev)
      if (auto watching = dev->Start(); !watching) {
        engine::Log::Error("gameshell: " + watching.error());
        return 1;
      }
    engine::net::HttpRequest::OpenClientInBackground();
    engine::FrameLoop::Run(opt.frames, opt.seconds);
  }

  // A replay held at a wait line to the end is why its later lines never ran.
  if (replay && !replay->waitingAt().empty())
    engine::Log::Warning("gameshell: the input script ended the run still held at " +
                         replay->waitingAt());
  if (scriptFailed) code = 1;
  if (!gameshell::CloseDisplay() && code == 0) code = 1;
  if (!opt.frameTimes.empty() && !gameshell::WriteFrameTimes(opt.frameTimes)) {
    std::fprintf(stderr, "gameshell: cannot write frame times to %s\n", opt.frameTimes.c_str());
    if (code == 0) code = 1;
  }

  // Tear everything down while the engine still runs, so OnDestroy handlers see it live.
  engine::World::Get().Reset();
  NativeLayer::Install(nullptr);  // its child ended and reaped, if the game's end did not
  // The game connection closed above ends with its close frame, not a dropped socket.
  engine::net::WebSocket::FinishClosing(2.0);
  engine::PlayerPrefs::Save();
  if (!gameshell::CloseAudio() && code == 0) code = 1;
  engine::Log::Reset();
  return code;
}
