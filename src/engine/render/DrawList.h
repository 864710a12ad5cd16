// What the renderer draws each frame: indexed, textured, vertex-coloured triangles in
// commands drawn in order, each with its own clip rectangle. The UI and the sprite pass fill
// it; backends (window, offscreen, null) consume it and know nothing of canvases.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
class Texture2D;
}

namespace engine::render {

// Positions are in target pixels, origin at the top-left corner, y pointing down.
// Colours are straight (not premultiplied) RGBA, 8 bits each, packed as r | g<<8 | b<<16 | a<<24.
struct Vertex {
  float x = 0, y = 0;
  float u = 0, v = 0;  // texture coordinates, (0,0) = the texture's top-left pixel corner
  uint32_t color = 0xffffffffu;
};

constexpr uint32_t PackColor(float r, float g, float b, float a) {
  auto c = [](float f) -> uint32_t {
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    return static_cast<uint32_t>(f * 255.0f + 0.5f);
  };
  return c(r) | (c(g) << 8) | (c(b) << 16) | (c(a) << 24);
}

// How texels and vertex colours combine. Gray: the texel's luminance replaces its colour
// before the vertex colour multiplies it (the "Sprites/GrayImage" look).
enum class Shader : uint8_t { Default, Gray };

// How a command's pixels combine with the target: straight alpha ("over"), or added to it
// (glows and sparks; the source is still weighted by its alpha).
enum class Blend : uint8_t { Alpha, Additive };

struct ClipRect {
  bool enabled = false;
  int x = 0, y = 0, width = 0, height = 0;  // target pixels, top-left origin
};

// Where a command falls among those of the other producers of its producer order: cameras
// in ascending depth (pass), then sorting layer rank, then sorting order, then farther first.
// Canvases and scene renderers share these values, so one order runs across both.
struct SortKey {
  int pass = 0;
  int layer = 0;
  int order = 0;
  float distance = 0;  // from the camera, along its forward axis

  friend bool operator==(const SortKey&, const SortKey&) = default;
  bool DrawsBefore(const SortKey& o) const {
    if (pass != o.pass) return pass < o.pass;
    if (layer != o.layer) return layer < o.layer;
    if (order != o.order) return order < o.order;
    return distance > o.distance;
  }
};

struct DrawCmd {
  // Null draws untextured (the texel is opaque white). The texture's pixels are RGBA8; a
  // backend that caches uploads keys them on the pointer and the texture's revision().
  const Texture2D* texture = nullptr;
  Shader shader = Shader::Default;
  Blend blend = Blend::Alpha;
  ClipRect clip;
  SortKey key;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;  // a multiple of 3
  // The target has 8 stencil bits a pixel, zero when the frame starts. A command with
  // stencilWrite bits draws no colour: it clears those bits over the whole target, then sets
  // them wherever its own pixels pass (texel alpha × vertex alpha above alphaCutoff, inside
  // the clip, and its stencil test). A command with stencilTest bits draws only where one of
  // them is set, or, with stencilOutside, where none is. Write and test bits never overlap.
  uint8_t stencilWrite = 0;
  uint8_t stencilTest = 0;
  bool stencilOutside = false;
  uint8_t alphaCutoff = 0;  // 0..255

  bool SameStencil(const DrawCmd& o) const {
    return stencilWrite == o.stencilWrite && stencilTest == o.stencilTest &&
           stencilOutside == o.stencilOutside && alphaCutoff == o.alphaCutoff;
  }
};

// Whether b can be drawn as part of a (same texture, shading, blending, stencil, clip and place
// in the order); a producer merges b into a when b's indices also follow a's.
inline bool DrawsAlike(const DrawCmd& a, const DrawCmd& b) {
  return a.texture == b.texture && a.shader == b.shader && a.blend == b.blend && a.SameStencil(b) &&
         a.clip.enabled == b.clip.enabled &&
         (!a.clip.enabled || (a.clip.x == b.clip.x && a.clip.y == b.clip.y &&
                              a.clip.width == b.clip.width && a.clip.height == b.clip.height)) &&
         a.key == b.key;
}

struct DrawList {
  int width = 0, height = 0;  // the target size this frame was laid out for
  uint32_t clearColor = PackColor(0, 0, 0, 1);
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawCmd> commands;

  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
  }
};

// Producers append to the frame's draw list in ascending order (ties: in the order added);
// the render step calls them only when a backend actually draws. The id removes one again.
// The commands of all producers of one order are then sorted together by their keys
// (stably: equal keys keep the order they were appended in), which is how the scene's
// renderers and the camera canvases interleave.
// A producer may give a revision: a number that stays the same only while what it would
// append stays the same (texture pixels aside: those have revisions of their own). While
// every producer's revision and the target size stay put, the frame is not built again.
using Producer = std::function<void(DrawList&)>;
using ProducerRevision = std::function<uint64_t()>;
int AddProducer(int order, Producer producer, ProducerRevision revision = nullptr);
void RemoveProducer(int id);
// Runs every producer into `list` (cleared first, sized width × height).
void BuildFrame(DrawList& list, int width, int height);
// The producers' ids and revisions, in order; false when one of them gives none.
bool FrameRevisions(std::vector<uint64_t>& out);

}  // namespace engine::render
