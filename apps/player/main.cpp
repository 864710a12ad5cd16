// gameshell: the player. Boots an application folder and runs its frame loop, in a window or
// headless.
#include <csignal>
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
#include "engine/input/InputScript.h"
#include "engine/net/HttpRequest.h"
#include "engine/object/Scene.h"
#include "engine/object/World.h"
#include "engine/reflect/ApiDump.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Screen.h"
#include "shell/settings/AppSettings.h"

namespace {
void OnSignal(int) { engine::Application::Quit(); }
}  // namespace

int main(int argc, char** argv) {
  engine::net::HttpRequest::OpenClientInBackground();  // needed only after the boot's first waits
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

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  gameshell::OpenDisplay(opt);
  if (!gameshell::OpenAudio(opt)) return 1;
  if (!opt.frameTimes.empty()) gameshell::RecordFrameTimes();  // after drawing: last in its phase

  std::unique_ptr<engine::input::InputReplay> replay;
  if (inputScript) replay = std::make_unique<engine::input::InputReplay>(std::move(*inputScript));

  int code = 0;
  if (!opt.exec.empty()) {
    code = gameshell::RunExecScript(opt);
  } else {
    if (!engine::SceneManager::LoadScene("main")) return 1;
    engine::FrameLoop::Run(opt.frames, opt.seconds);
  }

  if (!gameshell::CloseDisplay() && code == 0) code = 1;
  if (!opt.frameTimes.empty() && !gameshell::WriteFrameTimes(opt.frameTimes)) {
    std::fprintf(stderr, "gameshell: cannot write frame times to %s\n", opt.frameTimes.c_str());
    if (code == 0) code = 1;
  }

  // Tear everything down while the engine still runs, so OnDestroy handlers see it live.
  engine::World::Get().Reset();
  engine::PlayerPrefs::Save();
  if (!gameshell::CloseAudio() && code == 0) code = 1;
  engine::Log::Reset();
  return code;
}
