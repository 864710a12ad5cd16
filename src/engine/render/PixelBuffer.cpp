/*
 * Sizes, reads and fills a tightly packed pixel array and saves it as a PNG. Resize sets the
 * dimensions and the storage together, and the other functions compute their offsets from those
 * dimensions.
 */
#include "engine/render/PixelBuffer.h"

#include <stb_image_write.h>

#include <cassert>
#include <cstring>
#include <stdexcept>

#include "engine/runtime/Log.h"

namespace engine::render {

namespace {
// Large enough for any window or texture we make; keeps width × height × 4 far from overflow.
constexpr int kMaxSide = 16384;
}  // namespace

PixelBuffer::PixelBuffer(int w, int h) { Resize(w, h); }

void PixelBuffer::Resize(int w, int h) {
  // Thrown before anything is changed, so a refused size leaves the old picture intact.
  if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide)
    throw std::invalid_argument("PixelBuffer: bad size " + std::to_string(w) + "x" +
                                std::to_string(h));
  width = w;
  height = h;
  // Clears every byte to zero, even when the size stays the same.
  rgba.assign(size_t(w) * size_t(h) * 4, 0);
}

uint32_t PixelBuffer::At(int x, int y) const {
  assert(x >= 0 && y >= 0 && x < width && y < height);
  uint32_t v;
  // At width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
  std::memcpy(&v, rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
  return v;  // little-endian bytes r, g, b, a
}

void PixelBuffer::Fill(uint32_t packed) {
  auto* p = reinterpret_cast<uint8_t*>(rgba.data());
  const size_t n = size_t(width) * size_t(height);
  for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &packed, 4);
}

bool WritePng(const PixelBuffer& image, const std::string& path) {
  if (image.empty()) {
    Log::Error("screenshot: nothing drawn to write to " + path);
    return false;
  }
  // The last argument is the row stride in bytes; rows have no padding.
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    Log::Error("screenshot: cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace engine::render
