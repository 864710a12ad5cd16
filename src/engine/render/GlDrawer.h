// Draws a draw list with OpenGL 3.3 core, as the software rasteriser does: straight-alpha
// and additive blending, the gray shader, clip rectangles, the stencil bits of shape masks,
// texture uploads cached per texture and revision. The GL entry points come from a loader
// (the window's SDL_GL_GetProcAddress), so nothing links libGL.
#pragma once

#include <memory>
#include <string>

#include "engine/render/DrawList.h"
#include "engine/render/PixelBuffer.h"
#include "engine/runtime/Result.h"

namespace engine::render {

class GlDrawer {
 public:
  using Loader = void* (*)(const char* name);
  // Needs the loader's context current on this thread, with GL 3.3 core or later.
  static Result<std::unique_ptr<GlDrawer>> Create(Loader load);
  ~GlDrawer();
  GlDrawer(const GlDrawer&) = delete;
  GlDrawer& operator=(const GlDrawer&) = delete;

  // Draws into the current framebuffer of targetWidth × targetHeight pixels (draw-list
  // pixels map one to one onto it, from its top-left corner).
  void Draw(const DrawList& list, int targetWidth, int targetHeight);
  // The framebuffer's pixels, top row first; false on a GL error.
  bool ReadBack(PixelBuffer& out, int width, int height);
  // GL_VERSION and GL_RENDERER, for the log.
  const std::string& description() const;

 private:
  struct State;
  explicit GlDrawer(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace engine::render
