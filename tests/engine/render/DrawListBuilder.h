// Small helpers that put quads and triangles into a draw list for the render tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/Renderer.h"

namespace gstest {

struct QuadSpec {
  float x0, y0, x1, y1;
  uint32_t color = 0xffffffffu;
  const engine::Texture2D* texture = nullptr;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  engine::render::Shader shader = engine::render::Shader::Default;
  engine::render::ClipRect clip = {};
};

// Corners top-left, top-right, bottom-right, bottom-left; triangles (0,1,2) (2,3,0).
inline void AddQuad(engine::render::DrawList& list, const QuadSpec& q) {
  using engine::render::Vertex;
  uint32_t base = uint32_t(list.vertices.size());
  list.vertices.push_back(Vertex{q.x0, q.y0, q.u0, q.v0, q.color});
  list.vertices.push_back(Vertex{q.x1, q.y0, q.u1, q.v0, q.color});
  list.vertices.push_back(Vertex{q.x1, q.y1, q.u1, q.v1, q.color});
  list.vertices.push_back(Vertex{q.x0, q.y1, q.u0, q.v1, q.color});
  engine::render::DrawCmd cmd;
  cmd.texture = q.texture;
  cmd.shader = q.shader;
  cmd.clip = q.clip;
  cmd.firstIndex = uint32_t(list.indices.size());
  cmd.indexCount = 6;
  for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
  list.commands.push_back(cmd);
}

// Triangles given as vertices, in one untextured command.
inline void AddTriangles(engine::render::DrawList& list,
                         std::initializer_list<engine::render::Vertex> vertices) {
  uint32_t base = uint32_t(list.vertices.size());
  engine::render::DrawCmd cmd;
  cmd.firstIndex = uint32_t(list.indices.size());
  for (const auto& v : vertices) {
    list.indices.push_back(uint32_t(list.vertices.size()));
    list.vertices.push_back(v);
  }
  cmd.indexCount = uint32_t(list.vertices.size()) - base;
  list.commands.push_back(cmd);
}

inline uint8_t Channel(uint32_t packed, int c) { return uint8_t(packed >> (8 * c)); }

// A backend that keeps the frames it is asked to draw, and asks for a redraw when told to.
class RecordingRenderer final : public engine::render::Renderer {
 public:
  std::string_view name() const override { return "recording"; }
  bool Draw(const engine::render::DrawList& list, engine::render::PixelBuffer*) override {
    drawn.push_back(list);
    return true;
  }
  bool TakeRedrawRequest() override { return std::exchange(redraw, false); }
  std::vector<engine::render::DrawList> drawn;
  bool redraw = false;
};

}  // namespace gstest
