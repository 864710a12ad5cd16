/*
 * Picks one renderer for the run, hands it to Display and arms the optional screenshot.
 */
#include "PlayerDisplay.h"

#include "engine/render/Display.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

namespace gameshell {

void OpenDisplay(const PlayerOptions& opt) {
  using namespace engine::render;
  std::unique_ptr<Renderer> r;
  if (!opt.headless) {
    auto window = CreateWindowRenderer(engine::Application::productName(), engine::Screen::width(),
                                       engine::Screen::height());
    if (window)
      r = std::move(window.value());
    else
      engine::Log::Warning("gameshell: " + window.error() + "; running headless");
  }
  // Reached without a renderer both when headless and when no window opened, so a screenshot still
  // gets a target to draw on.
  if (!r) r = opt.screenshot.empty() ? CreateNullRenderer() : CreateOffscreenRenderer();
  Display::Use(std::move(r));
  if (!opt.screenshot.empty()) Display::ScheduleScreenshot(opt.screenshot, opt.screenshotAt);
}

bool CloseDisplay() {
  // Must precede Shutdown, since a late screenshot still needs the renderer.
  bool ok = engine::render::Display::FinishScreenshot();
  engine::render::Display::Shutdown();
  return ok;
}

}  // namespace gameshell
