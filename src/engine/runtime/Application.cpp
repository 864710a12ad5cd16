#include "engine/runtime/Application.h"

#include <algorithm>
#include <vector>

#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Screen.h"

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
}  // namespace

std::string Application::temporaryCachePath() { return persistentDataPath_ + "/cache"; }

void Application::Quit() { quitRequested_ = true; }

void Application::SetPaused(bool paused) {
  if (paused == paused_) return;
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

void Application::Reset() {
  quitRequested_ = false;
  paused_ = false;
  targetFrameRate_ = -1;
  runInBackground_ = false;
  Listeners().list.clear();
}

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

GS_REGISTRATION {
  reflect::ClassBuilder<Application>("Application")
      .StaticProperty("version", [] { return Application::version(); })
      .StaticProperty("productName", [] { return Application::productName(); })
      .StaticProperty("dataPath", [] { return Application::dataPath(); })
      .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath(); })
      .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath(); })
      .StaticProperty("temporaryCachePath", [] { return Application::temporaryCachePath(); })
      .StaticProperty("isMobilePlatform", [] { return Application::isMobilePlatform(); })
      .StaticProperty("isEditor", [] { return Application::isEditor(); })
      .StaticProperty("isPlaying", [] { return Application::isPlaying(); })
      .StaticProperty("platform", [] { return int(Application::platform()); })
      .StaticProperty("internetReachability",
                      [] { return int(Application::internetReachability()); })
      .StaticProperty(
          "targetFrameRate", [] { return Application::targetFrameRate(); },
          [](int fps) { Application::SetTargetFrameRate(fps); })
      .StaticProperty(
          "runInBackground", [] { return Application::runInBackground(); },
          [](bool on) { Application::SetRunInBackground(on); })
      .Method(
          "Quit", +[] { Application::Quit(); });
  reflect::ClassBuilder<Screen>("Screen")
      .StaticProperty("width", [] { return Screen::width(); })
      .StaticProperty("height", [] { return Screen::height(); })
      .StaticProperty("safeArea", [] { return Screen::safeArea(); })
      .StaticProperty("dpi", [] { return Screen::dpi(); });
}

}  // namespace engine
