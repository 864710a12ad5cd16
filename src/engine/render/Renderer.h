// A drawing backend, chosen at start-up: the SDL2 window, the offscreen software target
// (headless screenshots), or the null backend (headless, draws nothing).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/render/DrawList.h"
#include "engine/render/PixelBuffer.h"
#include "engine/runtime/Result.h"

namespace engine::render {

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual std::string_view name() const = 0;
  // False for the null backend: frames are not even built for it.
  virtual bool drawsFrames() const { return true; }
  // Draws one frame. With capture, also reads the drawn pixels back into it (before a window
  // shows them); false when they could not be read.
  virtual bool Draw(const DrawList& list, PixelBuffer* capture) = 0;
  // Feeds window events to engine input (the window backend; others have none).
  virtual void PumpEvents() {}
  // True when the frame last drawn must be drawn again although nothing in it changed (a
  // window uncovered or resized); reading it clears it. Targets that keep their pixels never
  // need it.
  virtual bool TakeRedrawRequest() { return false; }
};

std::unique_ptr<Renderer> CreateNullRenderer();
std::unique_ptr<Renderer> CreateOffscreenRenderer();
// Opens a window of w × h pixels. Fails (with the reason) when no display can be opened:
// SDL's own offscreen or dummy video drivers count as no display unless SDL_VIDEODRIVER
// asks for them by name.
Result<std::unique_ptr<Renderer>> CreateWindowRenderer(const std::string& title, int w, int h);

}  // namespace engine::render
