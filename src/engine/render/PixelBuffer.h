// An RGBA8 picture in memory (rows top first, 4 bytes a pixel, straight alpha): what the
// software rasteriser draws into and what screenshots read back and save as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine::render {

struct PixelBuffer {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  PixelBuffer() = default;
  // Throws std::invalid_argument for a negative or oversized size.
  PixelBuffer(int w, int h);
  void Resize(int w, int h);
  bool empty() const { return width == 0 || height == 0; }
  // The pixel packed as r | g<<8 | b<<16 | a<<24, like draw-list colours. No bounds check
  // beyond a debug assertion: callers loop inside the size.
  uint32_t At(int x, int y) const;
  void Fill(uint32_t packed);
};

// Writes the picture as a PNG file. False (and an error line naming the file) when it
// cannot be written.
bool WritePng(const PixelBuffer& image, const std::string& path);

}  // namespace engine::render
