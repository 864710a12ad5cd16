// The backend the frame loop draws with: window events in the input step, the frame built
// from the producers and drawn in the render step, and timed PNG screenshots. A frame that
// would show what the one drawn last shows is not drawn again (nor built, while every
// producer's revision says nothing changed): the target keeps the last frame, and the
// renderer asks for a redraw when it lost it.
#pragma once

#include <memory>
#include <string>

#include "engine/render/Renderer.h"

namespace engine::render {

class Display {
 public:
  // Makes r the backend (replacing any previous one) and puts the render step into the frame
  // loop (FramePhase::Render) and the window-event pump into the input step.
  static void Use(std::unique_ptr<Renderer> r);
  static Renderer* renderer();
  // Takes the backend and both steps out again (shutdown, tests).
  static void Shutdown();

  // Builds a frame at the screen size and draws it now; with capture, reads it back. False
  // without a backend that draws.
  static bool RenderFrame(PixelBuffer* capture = nullptr);

  // Saves a PNG of the first frame drawn at or after atSeconds of clock time
  // (Time.unscaledTime; with a fixed step, frames × step).
  static void ScheduleScreenshot(std::string path, double atSeconds);
  // For a run that ended before the screenshot's time: draws a frame now and saves it.
  // False when the screenshot asked for could not be taken or written (now or earlier).
  static bool FinishScreenshot();
  static bool screenshotPending();
};

}  // namespace engine::render
