#include "engine/render/Display.h"

#include "engine/input/Input.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"

namespace engine::render {

namespace {

struct State {
  std::unique_ptr<Renderer> renderer;
  int renderSystem = 0;
  int inputHook = 0;
  DrawList list;  // kept between frames so its buffers are reused
  bool shotPending = false;
  bool shotFailed = false;
  std::string shotPath;
  double shotAt = 0;
};

State& S() {
  static State s;
  return s;
}

bool Save(const PixelBuffer& shot) {
  State& s = S();
  s.shotPending = false;
  if (!WritePng(shot, s.shotPath)) {
    s.shotFailed = true;
    return false;
  }
  Log::Info("screenshot: wrote " + s.shotPath + " (" + std::to_string(shot.width) + "x" +
            std::to_string(shot.height) + ")");
  return true;
}

bool DrawNow(PixelBuffer* capture) {
  State& s = S();
  if (!s.renderer || !s.renderer->drawsFrames()) return false;
  BuildFrame(s.list, Screen::width(), Screen::height());
  return s.renderer->Draw(s.list, capture);
}

void RenderStep() {
  State& s = S();
  if (!s.renderer || !s.renderer->drawsFrames()) return;
  // A hair of slack so a fixed step that lands exactly on the time counts.
  if (s.shotPending && Time::unscaledTime() + 1e-9 >= s.shotAt) {
    PixelBuffer shot;
    if (DrawNow(&shot))
      Save(shot);
    else {
      s.shotPending = false;
      s.shotFailed = true;
      Log::Error("screenshot: the " + std::string(s.renderer->name()) +
                 " renderer could not read the frame back");
    }
    return;
  }
  DrawNow(nullptr);
}

}  // namespace

void Display::Use(std::unique_ptr<Renderer> r) {
  Shutdown();
  State& s = S();
  s.renderer = std::move(r);
  if (!s.renderer) return;
  s.renderSystem = FrameLoop::AddSystem(FramePhase::Render, "render", RenderStep);
  // Window events go in before the input step applies its queue, so they count this frame.
  s.inputHook = input::Input::AddHook(input::InputHookStage::BeforeApply, [] {
    if (S().renderer) S().renderer->PumpEvents();
  });
  input::Input::Install();
}

Renderer* Display::renderer() { return S().renderer.get(); }

void Display::Shutdown() {
  State& s = S();
  if (s.renderSystem) FrameLoop::RemoveSystem(s.renderSystem);
  if (s.inputHook) input::Input::RemoveHook(s.inputHook);
  s.renderSystem = s.inputHook = 0;
  s.renderer.reset();
  s.list = DrawList{};
  s.shotPending = s.shotFailed = false;
}

bool Display::RenderFrame(PixelBuffer* capture) { return DrawNow(capture); }

void Display::ScheduleScreenshot(std::string path, double atSeconds) {
  State& s = S();
  s.shotPending = true;
  s.shotFailed = false;
  s.shotPath = std::move(path);
  s.shotAt = atSeconds;
}

bool Display::FinishScreenshot() {
  State& s = S();
  if (!s.shotPending) return !s.shotFailed;
  PixelBuffer shot;
  if (!DrawNow(&shot)) {
    s.shotPending = false;
    s.shotFailed = true;
    Log::Error("screenshot: no frame could be drawn for " + s.shotPath);
    return false;
  }
  return Save(shot);
}

bool Display::screenshotPending() { return S().shotPending; }

}  // namespace engine::render
