/*
 * Holds the process-wide state behind the Application and Screen classes and binds it to scripts.
 * Pause changes go first to the world's components and then to the registered listeners, while
 * quitting only sets a flag for others to read. Opening an address goes through a replaceable
 * function whose default starts a separate process. The registration block at the end exposes the
 * getters, a few setters and Quit under the names scripts use.
 */
#include "engine/runtime/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

// POSIX leaves this declaration to the program; passing it on gives the child this process's
// environment.
extern char** environ;

namespace engine {

namespace {
struct PauseListeners {
  int nextId = 1;
  std::vector<std::pair<int, std::function<void(bool)>>> list;
};
PauseListeners& Listeners() {
  static PauseListeners l;
  return l;
}
// Does not wait for the opener, so a failure inside xdg-open after it has started goes unreported;
// only a failed start is logged.
void SystemOpenUrl(const std::string& url) {
  std::string program = "xdg-open";
  // The argument array wants mutable char pointers, hence the local copy of the name and the cast,
  // and it must end in a null pointer.
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid;
  // posix_spawnp returns an error number instead of setting errno, and pid is meaningful only when
  // it returns 0, so the reaper thread must not start on failure.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    Log::Warning("cannot open " + url + ": xdg-open is not available");
    return;
  }
  // xdg-open hands the URL on and exits; reap it so each open leaves no zombie behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

// Returns a reference, so assigning to the result replaces the opener for all later OpenURL calls.
// Reset does not restore the default.
std::function<void(const std::string&)>& Application::UrlOpener() {
  static std::function<void(const std::string&)> open = SystemOpenUrl;
  return open;
}

// Built on each call, so it follows SetPersistentDataPath: the default "." gives "./cache". It
// does not create the folder.
std::string Application::temporaryCachePath() { return persistentDataPath_ + "/cache"; }

void Application::Quit() { quitRequested_ = true; }

void Application::SetPaused(bool paused) {
  if (paused == paused_) return;
  // Stored before anyone is told, so callbacks that read isPaused see the new state and a nested
  // call with the same value returns at once.
  paused_ = paused;
  World::Get().BroadcastPause(paused);
  auto list = Listeners().list;  // a listener may remove itself
  for (auto& [id, fn] : list) fn(paused);
}

int Application::AddPauseListener(std::function<void(bool)> fn) {
  int id = Listeners().nextId++;
  Listeners().list.emplace_back(id, std::move(fn));
  return id;
}

// Clears listeners without calling them, even if paused was true. Names, folders, platform and
// reachability keep their values, and listener ids go on counting, so an old id is not given out
// again.
void Application::Reset() {
  quitRequested_ = false;
  paused_ = false;
  targetFrameRate_ = -1;
  runInBackground_ = false;
  Listeners().list.clear();
}

// Leaves a safe area that was set explicitly as it is; it is not rescaled to the new size.
void Screen::SetSize(int w, int h) {
  width_ = w;
  height_ = h;
}

void Screen::Reset() {
  width_ = 720;
  height_ = 1280;
  safeAreaSet_ = false;
  safeArea_ = {};
  dpi_ = 160;
}

// Platform and reachability reach scripts as the enums' integer values, so reordering the
// enumerators would change what scripts see; Android, second in its list, is 1.
GS_REGISTRATION {
  reflect::ClassBuilder<Application>("Application")
      .Doc("The running application: its version and folders, frame rate and quitting")
      .StaticProperty("version", [] { return Application::version(); })
      .Doc("The application's version text")
      .StaticProperty("productName", [] { return Application::productName(); })
      .Doc("The product's name")
      .StaticProperty("dataPath", [] { return Application::dataPath(); })
      .Doc("The application folder (--app); its Resources/ holds the built-in resources")
      .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath(); })
      .Doc("The writable folder that survives restarts (--data)")
      .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath(); })
      .Doc("The packaged content: dataPath .. \"/StreamingAssets\"")
      .StaticProperty("temporaryCachePath", [] { return Application::temporaryCachePath(); })
      .Doc("A cache folder: persistentDataPath .. \"/cache\"")
      .StaticProperty("isMobilePlatform", [] { return Application::isMobilePlatform(); })
      .Doc("Always true: this player keeps its content the way phones do")
      .StaticProperty("isEditor", [] { return Application::isEditor(); })
      .Doc("Always false: there is no editor")
      .StaticProperty("isPlaying", [] { return Application::isPlaying(); })
      .Doc("True until Quit was asked for")
      .StaticProperty("platform", [] { return int(Application::platform()); })
      .Doc("0 Linux, 1 Android, 2 iPhone, 3 Windows, 4 macOS player")
      .StaticProperty("internetReachability",
                      [] { return int(Application::internetReachability()); })
      .Doc("0 not reachable, 1 through the carrier's data network, 2 through a local network")
      .StaticProperty(
          "targetFrameRate", [] { return Application::targetFrameRate(); },
          [](int fps) { Application::SetTargetFrameRate(fps); })
      .Doc("Frames per second the loop paces to; -1 for the player's default of 60")
      .StaticProperty(
          "runInBackground", [] { return Application::runInBackground(); },
          [](bool on) { Application::SetRunInBackground(on); })
      .Doc("Whether the game asked to keep running while it is not in the foreground")
      .Method(
          "Quit", +[] { Application::Quit(); })
      .ReachesScripts()
      .Doc("Ends the frame loop after the current frame; components get OnApplicationQuit");
  reflect::ClassBuilder<Screen>("Screen")
      .Doc("Screen size in pixels and the safe area")
      .StaticProperty("width", [] { return Screen::width(); })
      .Doc("Width in pixels")
      .StaticProperty("height", [] { return Screen::height(); })
      .Doc("Height in pixels")
      .StaticProperty("safeArea", [] { return Screen::safeArea(); })
      .Doc("The part not covered by notches or bars, in pixels (the whole screen unless set)")
      .StaticProperty("dpi", [] { return Screen::dpi(); })
      .Doc("Dots per inch of the screen");
}

}  // namespace engine
