// Our own rasteriser for the offscreen target: draws a draw list into a PixelBuffer with
// bilinear texture sampling (clamped at the edges), vertex colour multiply, the gray shader,
// straight-alpha "over" blending (as SDL's blend mode does it), per-command clip rects and
// an 8-bit stencil that shape masks write and masked commands test.
// Pixel centres sit at +0.5; edges follow the top-left rule, so triangles sharing an edge
// neither leave a gap nor draw a pixel twice.
#pragma once

#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/PixelBuffer.h"

namespace engine::render {

// Throws std::out_of_range when a command reaches past the indices or an index past the
// vertices: a producer's bug, found before any backend reads out of bounds.
void ValidateDrawList(const DrawList& list);

class SoftwareRasterizer {
 public:
  // Sizes target to the list, clears it to the clear colour and draws every command.
  void Draw(const DrawList& list, PixelBuffer& target);

  // Two triangles that make an axis-aligned rectangle with one colour (most of a UI) are
  // filled row by row without edge tests. Off, everything takes the general triangle path;
  // both cover the same pixels.
  void SetQuadFastPath(bool on) { quadFastPath_ = on; }

 private:
  struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // exclusive max
  };
  // Clears the bits where they may be set.
  void ClearStencil(uint8_t bits);

  bool quadFastPath_ = true;
  std::vector<uint8_t> stencil_;  // one byte a target pixel, kept between frames
  int stencilWidth_ = 0;
  Area written_[8];  // per bit, the rectangle its last write could reach
};

}  // namespace engine::render
