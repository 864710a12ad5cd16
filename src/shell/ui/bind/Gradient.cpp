/*
 * Takes the widget's mesh as a flat list of vertices, gives each a colour by its height within its
 * group, and hands the list back. The group is the whole list for Style::Whole and a run of six
 * vertices otherwise. Range measures a group and Colour then blends over that measure, so the two
 * are called in pairs.
 */
#include "shell/ui/bind/Gradient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/reflect/Bind.h"

using namespace engine;

namespace {

using Bytes = std::array<int, 4>;

// Out-of-range channels are clamped and the rest rounded, so 0.5 becomes 128.
Bytes ToBytes(Color c) {
  auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

void Colour(std::span<UIVertex> verts, float bottom, float height, const Bytes& lo,
            const Bytes& hi) {
  for (UIVertex& v : verts) {
    // A flat group has no height to divide by and takes the bottom colour. Halfway between 0 and
    // 255 the blend gives 127.5, cut to 127. Alpha is blended in the same way.
    const float t = height == 0 ? 0 : std::clamp((v.position.y - bottom) / height, 0.0f, 1.0f);
    float out[4];
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<float>(static_cast<int>(lo[i] + t * (hi[i] - lo[i]))) / 255;
    v.color = {out[0], out[1], out[2], out[3]};
  }
}

// verts must not be empty, because front() is read first. ModifyMesh returns early on an empty
// stream, and its loop makes no empty run.
void Range(std::span<const UIVertex> verts, float& bottom, float& height) {
  float lo = verts.front().position.y, hi = lo;
  for (const UIVertex& v : verts) {
    lo = std::min(lo, v.position.y);
    hi = std::max(hi, v.position.y);
  }
  bottom = lo;
  height = hi - lo;
}

}  // namespace

void Gradient::ModifyMesh(VertexHelper& vh) {
  if (!IsActive()) return;
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  if (stream.empty()) return;
  const Bytes lo = ToBytes(bottomColor), hi = ToBytes(topColor);
  float bottom = 0, height = 0;
  if (m_Style == Style::Whole) {
    Range(stream, bottom, height);
    Colour(stream, bottom, height, lo, hi);
  } else {
    // A trailing run shorter than a quad is coloured on its own range too.
    for (size_t at = 0; at < stream.size(); at += 6) {
      // Six vertices are the two triangles of one quad.
      std::span<UIVertex> run(stream.data() + at, std::min<size_t>(6, stream.size() - at));
      Range(run, bottom, height);
      Colour(run, bottom, height, lo, hi);
    }
  }
  vh.AddUIVertexTriangleStream(stream);
}

GS_REGISTRATION {
  reflect::ClassBuilder<Gradient::Style>("Style")
      .Outer<Gradient>()
      .Hidden()
      .Doc("How a gradient spreads over its widget")
      .Enum("Every", Gradient::Style::Every)
      .Enum("Whole", Gradient::Style::Whole);
  reflect::ClassBuilder<Gradient>("Gradient")
      .Hidden()
      .Doc("Recolours its widget's mesh with a vertical gradient, per character or whole")
      .Field("m_Style", &Gradient::m_Style)
      .Doc("Every: one gradient per character; Whole: one over the widget")
      .Field("topColor", &Gradient::topColor)
      .Doc("The colour at the top")
      .Field("bottomColor", &Gradient::bottomColor)
      .Doc("The colour at the bottom");
}
