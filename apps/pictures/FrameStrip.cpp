/*
 * Joins PNG frames into one strip in two passes. The first decodes and checks every frame while
 * adding up the scaled widths; the second scales each into a strip allocated once at its final
 * size. Nothing is written unless all frames pass, but all decoded images are in memory together.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "Pictures.h"
#include "engine/assets/Asset.h"
#include "engine/render/PixelBuffer.h"
#include "engine/runtime/Files.h"

namespace gameshell::pictures {

using namespace engine;

namespace {

constexpr int kMargin = 12;
constexpr uint8_t kBackground[4] = {20, 26, 36, 255};

// Area-averaged scaling to h pixels high: each output pixel averages the source pixels it
// covers (whole ones; frames are scaled down), so thin lines and text keep their weight.
void ScaleInto(const Texture2D::Decoded& src, render::PixelBuffer& dst, int left, int top, int w,
               int h) {
  for (int y = 0; y < h; ++y) {
    // Neighbouring rows share their bounds, so none is skipped or counted twice: 1280 rows scaled
    // to 400 give 0..3, then 3..6. The max keeps at least one source row, so the divisor n is
    // never zero.
    int y0 = y * src.height / h, y1 = std::max(y0 + 1, (y + 1) * src.height / h);
    for (int x = 0; x < w; ++x) {
      int x0 = x * src.width / w, x1 = std::max(x0 + 1, (x + 1) * src.width / w);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += src.pixels[(size_t(sy) * src.width + sx) * 4 + c];
      unsigned n = unsigned((y1 - y0) * (x1 - x0));
      uint8_t* out = &dst.rgba[(size_t(top + y) * dst.width + left + x) * 4];
      for (int c = 0; c < 4; ++c) out[c] = uint8_t(sum[c] / n);
      // The strip is opaque; the averaged alpha is dropped, and the colours were not weighted by
      // it.
      out[3] = 255;
    }
  }
}

}  // namespace

Result<void> JoinStrip(const std::string& outPath, const std::vector<std::string>& frames,
                       int height) {
  std::vector<Texture2D::Decoded> images;
  std::vector<int> widths;
  // Starts with the left margin, and each frame then adds its width and the margin to its right:
  // two frames 360 wide give 12 + 372 + 372 = 756.
  int total = kMargin;
  for (const std::string& path : frames) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return Result<void>::Fail(path + ": " + bytes.error());
    auto image = Texture2D::Decode(*bytes);
    if (!image) return Result<void>::Fail(path + ": " + image.error());
    if (image->height < height)
      return Result<void>::Fail(path + ": lower than the strip (" + std::to_string(image->height) +
                                " pixels)");
    // The product is taken in 64 bits before dividing, and a very narrow frame still gets one
    // column. A 1280x720 frame at height 360 becomes 640 wide.
    int w = std::max(1, int(int64_t(image->width) * height / image->height));
    widths.push_back(w);
    total += w + kMargin;
    images.push_back(std::move(*image));
  }
  // Tested before the strip is allocated.
  if (total > Texture2D::kMaxDimension)
    return Result<void>::Fail("the strip would be " + std::to_string(total) + " pixels wide");
  render::PixelBuffer strip(total, height + 2 * kMargin);
  for (size_t i = 0; i < strip.rgba.size(); i += 4) std::copy_n(kBackground, 4, &strip.rgba[i]);
  int left = kMargin;
  for (size_t i = 0; i < images.size(); ++i) {
    ScaleInto(images[i], strip, left, kMargin, widths[i], height);
    left += widths[i] + kMargin;
  }
  if (!render::WritePng(strip, outPath)) return Result<void>::Fail("cannot write " + outPath);
  return {};
}

}  // namespace gameshell::pictures
