// The headless backend: nothing is drawn, and the producers are never asked for a frame.
#include "engine/render/Renderer.h"

namespace engine::render {

namespace {
class NullRenderer final : public Renderer {
 public:
  std::string_view name() const override { return "null"; }
  bool drawsFrames() const override { return false; }
  bool Draw(const DrawList&, PixelBuffer*) override { return false; }
};
}  // namespace

std::unique_ptr<Renderer> CreateNullRenderer() { return std::make_unique<NullRenderer>(); }

}  // namespace engine::render
