// The offscreen backend: frames drawn by our software rasteriser into memory, so headless
// runs can still take screenshots.
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"

namespace engine::render {

namespace {
class OffscreenRenderer final : public Renderer {
 public:
  std::string_view name() const override { return "offscreen"; }
  bool Draw(const DrawList& list, PixelBuffer* capture) override {
    rasterizer_.Draw(list, frame_);
    if (capture) *capture = frame_;
    return true;
  }

 private:
  SoftwareRasterizer rasterizer_;
  PixelBuffer frame_;
};
}  // namespace

std::unique_ptr<Renderer> CreateOffscreenRenderer() {
  return std::make_unique<OffscreenRenderer>();
}

}  // namespace engine::render
