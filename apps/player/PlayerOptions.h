// Command-line options of the player and how they set up the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/Result.h"
#include "shell/settings/AppSettings.h"

namespace gameshell {

struct PlayerOptions {
  std::string appDir;
  std::string dataDir;  // empty: the XDG default for the application
  bool headless = false;
  uint64_t frames = 0;  // 0: no limit
  double seconds = 0;   // 0: no limit
  double fixedDt = 0;   // 0: real time
  int screenW = 720, screenH = 1280;
  bool safeAreaSet = false;
  float safe[4] = {0, 0, 0, 0};
  std::string network = "wifi";
  std::string caFile;  // extra trusted CA certificates (PEM), e.g. the devserver's
  std::string logFile;
  std::string frameTimes;             // frame start and work times, written at exit
  std::string audioOut;               // write the mixed sound here (WAV)
  std::string screenshot;             // write a PNG of one frame here
  double screenshotAt = 0.5;          // of that frame: the first drawn at or after this clock time
  std::string dumpApi;                // write the script interface into this folder and exit
  std::string apiDocs;                // write api.md, api.lua and layout.schema.json, and exit
  bool strict = false;                // exit 1 after a script error in a main chunk or entry point
  std::string exec;                   // run this Lua file instead of the boot scene
  std::string nativeBridge;           // the native layer's command (/bin/sh -c)
  std::string input;                  // replay this input script (docs/input-script.md)
  std::vector<std::string> luaPaths;  // extra script folders, searched first
  bool debugMode = false;             // scripts from loose files instead of bundles
  std::string devSource;              // --dev: the content source to build, watch and reload
  std::string devTemplate;            // its app template (empty: the project's)
  bool version = false;
  bool help = false;
};

const char* PlayerUsage();
// The options of the command line argv, or why it is not a valid one.
engine::Result<PlayerOptions> ParsePlayerOptions(int argc, char** argv,
                                                 const std::string& defaultApp);
// The persistent folder when --data is not given: $XDG_DATA_HOME/gameshell/<app>, else
// ~/.local/share/gameshell/<app>.
std::string DefaultDataDir(const std::string& appName);
void ApplyPlayerOptions(const PlayerOptions& opt, const LuaFramework::AppSettings& settings);

}  // namespace gameshell
