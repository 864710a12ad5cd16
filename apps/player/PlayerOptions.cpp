/*
 * Turns the command line into a PlayerOptions value and then into engine settings.
 * ParsePlayerOptions only fills the struct and changes no engine state, so a bad line fails before
 * anything is set up. ApplyPlayerOptions later pushes the struct, together with the application's
 * own settings, into engine-wide state. That has to happen before the display opens, because the
 * window takes its title and size from Application and Screen.
 */
#include "PlayerOptions.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "engine/lua/LuaState.h"
#include "engine/net/Tls.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Screen.h"
#include "shell/settings/AppConst.h"

namespace gameshell {

// The defaults quoted here are plain text: 720x1280 and 0.5 repeat the initialisers in
// PlayerOptions, so change both together.
const char* PlayerUsage() {
  return "usage: gameshell [options]\n"
         "  --app DIR              application folder (default: the built-in demo app)\n"
         "  --data DIR             persistent folder (default: $XDG_DATA_HOME/gameshell/<app>)\n"
         "  --headless             no window, no audio device (sound is still mixed)\n"
         "  --audio-out FILE.wav   also write the mixed sound to FILE.wav (16-bit stereo 48 kHz,\n"
         "                         one frame of sound per frame of clock time: exact with\n"
         "                         --fixed-dt)\n"
         "  --frames N             quit after N frames\n"
         "  --seconds S            quit after S seconds of clock time\n"
         "  --fixed-dt SECONDS     step time by exactly SECONDS per frame, never sleeping\n"
         "  --screen WxH           screen size in pixels (default 720x1280)\n"
         "  --safe-area X,Y,W,H    safe area in pixels (default: the whole screen)\n"
         "  --network wifi|carrier|none   what network reachability reports\n"
         "  --ca-file FILE         also trust the CA certificates in FILE (PEM) for HTTPS and WSS\n"
         "  --log-file FILE        also write the log to FILE\n"
         "  --frame-times FILE     at exit, write each frame's start (Unix time, s) and work (ms)\n"
         "  --screenshot FILE.png  write a PNG of the frame drawn at --screenshot-at (from the\n"
         "                         window, or headless from an offscreen software target); a\n"
         "                         run that ends sooner (--frames, --seconds, quit) takes its\n"
         "                         last frame\n"
         "  --screenshot-at S      clock seconds of that frame (default 0.5: the first frame\n"
         "                         drawn at or after 0.5 s; with --fixed-dt, frames x step)\n"
         "  --dump-api DIR         write the script interface (Markdown pages and Lua annotations) "
         "into DIR and exit\n"
         "  --api-docs DIR         write the reference docs (api.md, api.lua annotations,\n"
         "                         layout.schema.json) into DIR and exit (make api-docs)\n"
         "  --strict               exit 1 once a script error is logged in a main chunk or an\n"
         "                         entry point (Main, Game.OnInitOK, ...): for CI\n"
         "  --exec FILE.lua        boot the managers, run FILE and its frames until Util.Quit(),\n"
         "                         --frames or --seconds (exit 1 when FILE's main chunk fails)\n"
         "  --native-bridge CMD    the native layer (login, payment, ...) is CMD, run through\n"
         "                         /bin/sh -c for each run of the game and spoken to in JSON\n"
         "                         lines (docs/native-bridge.md)\n"
         "  --lua-path DIR         also look for scripts in DIR (DIR/?.lua); repeatable\n"
         "  --input FILE           replay the input script FILE (docs/input-script.md): lines\n"
         "                         TIME COMMAND ARGS, TIME in seconds of game time, X Y in screen\n"
         "                         pixels from the BOTTOM-left corner (y up), '#' comments:\n"
         "                           0.5 down 360 640 | 0.55 move 380 640 | 0.6 up 380 640\n"
         "                           1.0 click 360 640 [finger N | button B]\n"
         "                           1.1 scroll X Y DX DY | 1.2 key Return | 1.25 keydown A\n"
         "                           1.3 keyup A | 1.4 text 你好\n"
         "                         a bad line exits 2 naming FILE:LINE\n"
         "  --debug-mode           development mode: scripts from loose files, not bundles\n"
         "  --dev SRC              run the content source SRC (a project made by\n"
         "                         `gameshell-content new`, or any source with --template):\n"
         "                         built into a private app and data folder, watched, and on\n"
         "                         a change rebuilt and reloaded into the running game\n"
         "  --template DIR         with --dev: the app template (gameshell.json, Resources/)\n"
         "  --version              print the version and exit\n"
         "  --help                 print this help and exit\n";
}

namespace {
// Copies the view because strtod needs a terminated string. Succeeds only if the whole text is one
// number: "1.5" passes, "1.5s" and an empty text do not. The output is written even on failure, so
// callers must look at the result first.
bool ParseDouble(std::string_view s, double& out) {
  char* end = nullptr;
  std::string tmp(s);
  out = std::strtod(tmp.c_str(), &end);
  return !tmp.empty() && end == tmp.c_str() + tmp.size();
}

// Reads exactly n numbers separated by sep. On failure the entries before the bad one are already
// written.
bool ParseFloats(std::string_view s, char sep, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    // The last number takes all the remaining text, so surplus parts fail to parse: "720x1280x2"
    // leaves "1280x2" for the second number. Too few parts fail either on the missing separator or
    // on an empty piece.
    size_t cut = i + 1 < n ? s.find(sep) : s.size();
    if (cut == std::string_view::npos) return false;
    double d;
    if (!ParseDouble(s.substr(0, cut), d)) return false;
    out[i] = static_cast<float>(d);
    s = cut < s.size() ? s.substr(cut + 1) : std::string_view{};
  }
  return true;
}
}  // namespace

// Walks the arguments once, left to right, and stops at the first error. A repeated option
// overwrites its earlier value, except --lua-path, which collects. Help and version only set
// flags, so a bad option after them still fails the parse. Rules between options wait until the
// loop ends, which makes their order on the command line irrelevant.
engine::Result<PlayerOptions> ParsePlayerOptions(int argc, char** argv,
                                                 const std::string& defaultApp) {
  using R = engine::Result<PlayerOptions>;
  PlayerOptions o;
  std::string error;  // why a value is missing
  o.appDir = defaultApp;
  // Needed because both fields start with usable defaults, so their values cannot tell whether the
  // option was given.
  bool screenshotAtGiven = false, appGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument as the value and moves i past it, so the loop does not read it as an
    // option. It is taken as it stands, even with a leading dash. At the end of the line it sets
    // error, which the caller returns.
    auto value = [&](std::string_view& v) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    std::string_view v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--app") {
      if (!value(v)) return R::Fail(error);
      o.appDir = v;
      appGiven = true;
    } else if (a == "--data") {
      if (!value(v)) return R::Fail(error);
      o.dataDir = v;
    } else if (a == "--log-file") {
      if (!value(v)) return R::Fail(error);
      o.logFile = v;
    } else if (a == "--audio-out") {
      if (!value(v)) return R::Fail(error);
      o.audioOut = v;
    } else if (a == "--frame-times") {
      if (!value(v)) return R::Fail(error);
      o.frameTimes = v;
    } else if (a == "--screenshot") {
      if (!value(v)) return R::Fail(error);
      o.screenshot = v;
    } else if (a == "--screenshot-at") {
      if (!value(v)) return R::Fail(error);
      // Zero is allowed here and asks for the first frame drawn, unlike --seconds and --fixed-dt.
      if (!ParseDouble(v, o.screenshotAt) || o.screenshotAt < 0)
        return R::Fail("bad --screenshot-at value");
      screenshotAtGiven = true;
    } else if (a == "--dump-api") {
      if (!value(v)) return R::Fail(error);
      o.dumpApi = v;
    } else if (a == "--api-docs") {
      if (!value(v)) return R::Fail(error);
      o.apiDocs = v;
    } else if (a == "--strict") {
      o.strict = true;
    } else if (a == "--exec") {
      if (!value(v)) return R::Fail(error);
      o.exec = v;
    } else if (a == "--native-bridge") {
      if (!value(v)) return R::Fail(error);
      o.nativeBridge = v;
    } else if (a == "--input") {
      if (!value(v)) return R::Fail(error);
      o.input = v;
    } else if (a == "--lua-path") {
      if (!value(v)) return R::Fail(error);
      o.luaPaths.emplace_back(v);
    } else if (a == "--dev") {
      if (!value(v)) return R::Fail(error);
      o.devSource = v;
    } else if (a == "--template") {
      if (!value(v)) return R::Fail(error);
      o.devTemplate = v;
    } else if (a == "--debug-mode") {
      o.debugMode = true;
    } else if (a == "--frames") {
      if (!value(v)) return R::Fail(error);
      auto r = std::from_chars(v.data(), v.data() + v.size(), o.frames);
      // Parsing into an unsigned 64-bit field refuses a minus sign and reports overflow through
      // ec; the pointer test refuses trailing text such as "10f". An explicit 0 passes and means
      // no limit.
      if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return R::Fail("bad --frames value");
    } else if (a == "--seconds" || a == "--fixed-dt") {
      if (!value(v)) return R::Fail(error);
      double d;
      // Zero is refused because in these fields it stands for "not given": no time limit, or real
      // time.
      if (!ParseDouble(v, d) || d <= 0) return R::Fail("bad " + std::string(a) + " value");
      (a == "--seconds" ? o.seconds : o.fixedDt) = d;
    } else if (a == "--screen") {
      if (!value(v)) return R::Fail(error);
      float wh[2];
      // Tested as floats before the casts drop the fraction, so both sides end up at least 1:
      // "720.9x1280" becomes 720 by 1280.
      if (!ParseFloats(v, 'x', wh, 2) || wh[0] < 1 || wh[1] < 1)
        return R::Fail("bad --screen value (WxH)");
      o.screenW = int(wh[0]);
      o.screenH = int(wh[1]);
    } else if (a == "--safe-area") {
      if (!value(v)) return R::Fail(error);
      if (!ParseFloats(v, ',', o.safe, 4)) return R::Fail("bad --safe-area value (X,Y,W,H)");
      // Kept as a flag because four zeros are also the field's default.
      o.safeAreaSet = true;
    } else if (a == "--ca-file") {
      if (!value(v)) return R::Fail(error);
      o.caFile = v;
    } else if (a == "--network") {
      if (!value(v)) return R::Fail(error);
      // ApplyPlayerOptions treats whatever is neither "none" nor "carrier" as wifi, so a misspelt
      // name has to be stopped here. A new name needs a change in both places.
      if (v != "wifi" && v != "carrier" && v != "none") return R::Fail("bad --network value");
      o.network = v;
    } else {
      return R::Fail("unknown option " + std::string(a));
    }
  }
  // These checks need the complete set of options, so they cannot move into the loop.
  if (!o.devTemplate.empty() && o.devSource.empty()) return R::Fail("--template needs --dev SRC");
  if (!o.devSource.empty() && appGiven)
    return R::Fail("--dev runs its own app folder, made from the template: leave out --app");
  if (!o.devSource.empty() && !o.exec.empty())
    return R::Fail("--dev runs the game's boot, not a script: leave out --exec");
  if (screenshotAtGiven && o.screenshot.empty())
    return R::Fail("--screenshot-at needs --screenshot FILE.png");
  return o;
}

// An empty variable counts as unset. With no XDG_DATA_HOME and HOME=/home/u, the application Demo
// gets /home/u/.local/share/gameshell/Demo; without HOME the path starts at the current folder.
// Only the path is built, and no folder is created.
std::string DefaultDataDir(const std::string& appName) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/gameshell/" + appName;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/gameshell/" + appName;
}

void ApplyPlayerOptions(const PlayerOptions& o, const LuaFramework::AppSettings& s) {
  using engine::Application;
  Application::SetDataPath(o.appDir);
  Application::SetVersion(s.appVersion);
  Application::SetProductName(s.appName);
  // Uses the name from the application's settings, so applications with different names get
  // separate default folders.
  Application::SetPersistentDataPath(o.dataDir.empty() ? DefaultDataDir(s.appName) : o.dataDir);
  Application::SetInternetReachability(
      o.network == "none"      ? engine::NetworkReachability::NotReachable
      : o.network == "carrier" ? engine::NetworkReachability::ReachableViaCarrierDataNetwork
                               : engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  engine::Screen::SetSize(o.screenW, o.screenH);
  if (o.safeAreaSet) engine::Screen::SetSafeArea({o.safe[0], o.safe[1], o.safe[2], o.safe[3]});
  // The engine's clock is replaced only when a step was given; otherwise it stays as it was.
  if (o.fixedDt > 0) engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(o.fixedDt));
  for (const std::string& dir : o.luaPaths) engine::lua::LuaState::AddDefaultSearchPath(dir);
  if (!o.caFile.empty()) engine::net::SetExtraCaFile(o.caFile);
  // Running a single script also implies loose files, as if --debug-mode had been given. The
  // setting is only ever switched on here; without either option it keeps its earlier value.
  if (o.debugMode || !o.exec.empty()) LuaFramework::AppConst::DebugMode = true;
}

}  // namespace gameshell
