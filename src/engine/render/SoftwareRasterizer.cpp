#include "engine/render/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/assets/Asset.h"

namespace engine::render {

namespace {

// Positions snap to 1/256 pixel, so edge tests are exact integer arithmetic and two
// triangles that share an edge agree on every pixel centre along it.
constexpr int kSubBits = 8;
constexpr int64_t kOne = int64_t(1) << kSubBits;
constexpr int64_t kHalf = kOne / 2;
// Far-away vertices are clamped here; it keeps every edge product inside 64 bits.
constexpr float kGuard = 65536.0f;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

struct TexView {
  const uint8_t* px = nullptr;
  int w = 0, h = 0;
};

struct Clip {
  int x0, y0, x1, y1;  // exclusive max
};

// One axis of a bilinear lookup: the two texels and the weight (0..255) of the second.
struct Axis {
  int i0, i1;
  uint32_t f;
};

inline Axis AxisSample(float coord, int size) {
  float s = coord * float(size) - 0.5f;
  if (!(s > -1.0f)) s = -1.0f;  // NaN lands here too
  if (s > float(size)) s = float(size);
  int fixed = int(std::floor(s * 256.0f));
  int i0 = fixed >> 8;
  Axis a{i0, i0 + 1, uint32_t(fixed & 255)};
  a.i0 = std::clamp(a.i0, 0, size - 1);
  a.i1 = std::clamp(a.i1, 0, size - 1);
  return a;
}

// Colour math on two 8-bit channels at once, in the 16-bit lanes of a 32-bit word:
// (r, b) as c & 0x00ff00ff and (g, a) as (c >> 8) & 0x00ff00ff.
constexpr uint32_t kLanes = 0x00ff00ffu;

// a + (b − a)·f/256 per channel, rounded; f in 0..256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f + 0x00800080u) >> 8) & kLanes;
  const uint32_t ag =
      ((((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f + 0x00800080u) >> 8) & kLanes;
  return rb | (ag << 8);
}

// x / 255 rounded, in both lanes (each lane at most 255·255).
inline uint32_t Div255Lanes(uint32_t x) {
  x += 0x00800080u;
  return ((x + ((x >> 8) & kLanes)) >> 8) & kLanes;
}

inline uint32_t Bilinear(const TexView& t, const Axis& ax, const Axis& ay) {
  const uint8_t* r0 = t.px + size_t(ay.i0) * size_t(t.w) * 4;
  const uint8_t* r1 = t.px + size_t(ay.i1) * size_t(t.w) * 4;
  // Vertical first, as the quad filler's row blend does, so both round alike.
  const uint32_t left = Lerp(Load32(r0 + ax.i0 * 4), Load32(r1 + ax.i0 * 4), ay.f);
  const uint32_t right = Lerp(Load32(r0 + ax.i1 * 4), Load32(r1 + ax.i1 * 4), ay.f);
  return Lerp(left, right, ax.f);
}

constexpr uint32_t kOpaqueWhite = 0xffffffffu;

// texel × vertex colour, then "over" the destination with straight alpha:
// rgb = src·a + dst·(1−a), alpha = a + dst·(1−a); or, additive, rgb = dst + src·a (clamped)
// with the destination's alpha kept.
inline void Shade(uint8_t* dst, uint32_t texel, uint32_t color, bool gray, bool additive) {
  if (gray) {
    const uint32_t l =
        (77 * (texel & 255) + 150 * ((texel >> 8) & 255) + 29 * ((texel >> 16) & 255) + 128) >> 8;
    texel = l | (l << 8) | (l << 16) | (texel & 0xff000000u);
  }
  uint32_t src = texel;
  if (color != kOpaqueWhite) {
    src = 0;
    for (int c = 0; c < 32; c += 8) src |= Div255(((texel >> c) & 255) * ((color >> c) & 255)) << c;
  }
  const uint32_t sa = src >> 24;
  if (sa == 0) return;
  if (additive) {
    const uint32_t d = Load32(dst);
    const uint32_t rb = Div255Lanes((src & kLanes) * sa) + (d & kLanes);
    const uint32_t g = Div255(((src >> 8) & 255) * sa) + ((d >> 8) & 255);
    // Each lane holds at most 510: saturate every channel at 255.
    const uint32_t r = std::min<uint32_t>(rb & 0x3ff, 255), b = std::min<uint32_t>(rb >> 16, 255);
    Store32(dst, r | (std::min<uint32_t>(g, 255) << 8) | (b << 16) | (d & 0xff000000u));
    return;
  }
  if (sa == 255) {
    Store32(dst, src);
    return;
  }
  // The alpha lane blends an opaque source alpha: 255·a + dst·(1−a) = a + dst·(1−a).
  const uint32_t d = Load32(dst), s = src | 0xff000000u, inv = 255 - sa;
  const uint32_t rb = (s & kLanes) * sa + (d & kLanes) * inv;
  const uint32_t ag = ((s >> 8) & kLanes) * sa + ((d >> 8) & kLanes) * inv;
  Store32(dst, Div255Lanes(rb) | (Div255Lanes(ag) << 8));
}

struct Target {
  uint8_t* px;
  int w;
  uint8_t* At(int x, int y) const { return px + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

struct Snapped {
  int64_t x, y;
  float u, v;
  uint32_t color;
};

bool Snap(const Vertex& v, Snapped& out) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
  float x = std::clamp(v.x, -kGuard, kGuard), y = std::clamp(v.y, -kGuard, kGuard);
  out = {std::llround(double(x) * kOne), std::llround(double(y) * kOne), v.u, v.v, v.color};
  return true;
}

struct Context {
  Target target;
  Clip clip;
  TexView tex;
  bool gray;
  bool additive = false;
  // Null unless the command writes or tests stencil bits.
  uint8_t* stencil = nullptr;
  uint8_t write = 0, test = 0, cutoff = 0;
  bool outside = false;
};

// One covered pixel: the stencil test, then either the shape written into the stencil bits
// or the colour shaded into the target.
inline void Put(const Context& ctx, uint8_t* dst, int x, int y, uint32_t texel, uint32_t color) {
  if (!ctx.stencil) return Shade(dst, texel, color, ctx.gray, ctx.additive);
  uint8_t& s = ctx.stencil[size_t(y) * size_t(ctx.target.w) + size_t(x)];
  if (ctx.test && ((s & ctx.test) != 0) == ctx.outside) return;
  if (!ctx.write) return Shade(dst, texel, color, ctx.gray, ctx.additive);
  if (Div255((texel >> 24) * (color >> 24)) > ctx.cutoff) s |= ctx.write;
}

void Triangle(const Context& ctx, Snapped a, Snapped b, Snapped c) {
  int64_t area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area == 0) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  const int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  const int x0 = int(std::max<int64_t>(ctx.clip.x0, CeilDiv(minX - kHalf, kOne)));
  const int x1 = int(std::min<int64_t>(ctx.clip.x1 - 1, FloorDiv(maxX - kHalf, kOne)));
  const int y0 = int(std::max<int64_t>(ctx.clip.y0, CeilDiv(minY - kHalf, kOne)));
  const int y1 = int(std::min<int64_t>(ctx.clip.y1 - 1, FloorDiv(maxY - kHalf, kOne)));
  if (x0 > x1 || y0 > y1) return;

  // Edge p→q: E = (qx−px)(y−py) − (qy−py)(x−px), positive inside. A top edge (horizontal,
  // going right) or a left edge (going up) owns the centres lying exactly on it.
  struct Edge {
    int64_t stepX, stepY, row;
  };
  const int64_t px0 = int64_t(x0) * kOne + kHalf, py0 = int64_t(y0) * kOne + kHalf;
  auto edge = [&](const Snapped& p, const Snapped& q) {
    int64_t dx = q.x - p.x, dy = q.y - p.y;
    bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    return Edge{-dy * kOne, dx * kOne, dx * (py0 - p.y) - dy * (px0 - p.x) - (topLeft ? 0 : 1)};
  };
  Edge e0 = edge(b, c), e1 = edge(c, a), e2 = edge(a, b);

  // Attributes as planes over the pixel grid, from the snapped positions.
  const float fx0 = float(a.x) / kOne, fy0 = float(a.y) / kOne;
  const float e1x = float(b.x - a.x) / kOne, e1y = float(b.y - a.y) / kOne;
  const float e2x = float(c.x - a.x) / kOne, e2y = float(c.y - a.y) / kOne;
  const float det = e1x * e2y - e2x * e1y;
  struct Plane {
    float v0, dx, dy;
    float At(float x, float y) const { return v0 + dx * x + dy * y; }
  };
  auto plane = [&](float va, float vb, float vc) {
    float d1 = vb - va, d2 = vc - va;
    return Plane{va, (d1 * e2y - d2 * e1y) / det, (d2 * e1x - d1 * e2x) / det};
  };
  const float sx = float(x0) + 0.5f - fx0, sy = float(y0) + 0.5f - fy0;
  const bool flat = a.color == b.color && b.color == c.color;
  Plane pu = plane(a.u, b.u, c.u), pv = plane(a.v, b.v, c.v);
  Plane pc[4];
  for (int k = 0; k < 4; ++k)
    pc[k] = plane(float((a.color >> (8 * k)) & 255), float((b.color >> (8 * k)) & 255),
                  float((c.color >> (8 * k)) & 255));

  for (int y = y0; y <= y1; ++y) {
    int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
    const float ry = sy + float(y - y0);
    uint8_t* dst = ctx.target.At(x0, y);
    for (int x = x0; x <= x1; ++x, dst += 4) {
      if ((w0 | w1 | w2) >= 0) {
        const float rx = sx + float(x - x0);
        uint32_t texel = kOpaqueWhite;
        if (ctx.tex.px)
          texel = Bilinear(ctx.tex, AxisSample(pu.At(rx, ry), ctx.tex.w),
                           AxisSample(pv.At(rx, ry), ctx.tex.h));
        uint32_t col = a.color;
        if (!flat) {
          col = 0;
          for (int k = 0; k < 4; ++k)
            col |= uint32_t(std::clamp(int(pc[k].At(rx, ry) + 0.5f), 0, 255)) << (8 * k);
        }
        Put(ctx, dst, x, y, texel, col);
      }
      w0 += e0.stepX;
      w1 += e1.stepX;
      w2 += e2.stepX;
    }
    e0.row += e0.stepY;
    e1.row += e1.stepY;
    e2.row += e2.stepY;
  }
}

// Two triangles that tile an axis-aligned rectangle (sharing its diagonal), one colour,
// u following x and v following y: the shape of nearly every UI quad.
struct RectQuad {
  int64_t xa, ya, xb, yb;
  float ua, ub, va, vb;
  uint32_t color;
};

bool AsRect(const Snapped* s, RectQuad& q) {
  int64_t xa = std::min({s[0].x, s[1].x, s[2].x, s[3].x, s[4].x, s[5].x});
  int64_t xb = std::max({s[0].x, s[1].x, s[2].x, s[3].x, s[4].x, s[5].x});
  int64_t ya = std::min({s[0].y, s[1].y, s[2].y, s[3].y, s[4].y, s[5].y});
  int64_t yb = std::max({s[0].y, s[1].y, s[2].y, s[3].y, s[4].y, s[5].y});
  if (xa == xb || ya == yb) return false;
  // Corner bits: 1 (xa,ya), 2 (xb,ya), 4 (xb,yb), 8 (xa,yb).
  unsigned masks[2] = {0, 0};
  float uAt[2] = {0, 0}, vAt[2] = {0, 0};
  bool uSet[2] = {false, false}, vSet[2] = {false, false};
  for (int i = 0; i < 6; ++i) {
    const Snapped& v = s[i];
    if ((v.x != xa && v.x != xb) || (v.y != ya && v.y != yb)) return false;
    if (v.color != s[0].color) return false;
    int cx = v.x == xb, cy = v.y == yb;
    unsigned bit = cy ? (cx ? 4u : 8u) : (cx ? 2u : 1u);
    if (masks[i / 3] & bit) return false;  // a corner twice: degenerate triangle
    masks[i / 3] |= bit;
    if (uSet[cx] && uAt[cx] != v.u) return false;
    if (vSet[cy] && vAt[cy] != v.v) return false;
    uAt[cx] = v.u, uSet[cx] = true;
    vAt[cy] = v.v, vSet[cy] = true;
  }
  unsigned shared = masks[0] & masks[1];
  if ((masks[0] | masks[1]) != 15u || (shared != 5u && shared != 10u)) return false;
  q = {xa, ya, xb, yb, uAt[0], uAt[1], vAt[0], vAt[1], s[0].color};
  return true;
}

void FillRect(const Context& ctx, const RectQuad& q) {
  // Centres with xa <= x < xb and ya <= y < yb: the union of the two triangles under the
  // top-left rule.
  const int x0 = int(std::max<int64_t>(ctx.clip.x0, CeilDiv(q.xa - kHalf, kOne)));
  const int x1 = int(std::min<int64_t>(ctx.clip.x1, CeilDiv(q.xb - kHalf, kOne)));
  const int y0 = int(std::max<int64_t>(ctx.clip.y0, CeilDiv(q.ya - kHalf, kOne)));
  const int y1 = int(std::min<int64_t>(ctx.clip.y1, CeilDiv(q.yb - kHalf, kOne)));
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t col = q.color;
  const float fxa = float(q.xa) / kOne, fya = float(q.ya) / kOne;
  const float du = (q.ub - q.ua) / (float(q.xb - q.xa) / kOne);
  const float dv = (q.vb - q.va) / (float(q.yb - q.ya) / kOne);

  if (!ctx.tex.px) {
    if ((col >> 24) == 255 && !ctx.gray && !ctx.additive && !ctx.stencil) {
      const uint32_t packed = q.color;
      for (int y = y0; y < y1; ++y) {
        uint8_t* dst = ctx.target.At(x0, y);
        for (int x = x0; x < x1; ++x, dst += 4) Store32(dst, packed);
      }
      return;
    }
    for (int y = y0; y < y1; ++y) {
      uint8_t* dst = ctx.target.At(x0, y);
      for (int x = x0; x < x1; ++x, dst += 4) Put(ctx, dst, x, y, kOpaqueWhite, col);
    }
    return;
  }

  thread_local std::vector<Axis> columns;
  columns.resize(size_t(x1 - x0));
  bool exactColumns = true;
  for (int x = x0; x < x1; ++x) {
    Axis a = AxisSample(q.ua + du * (float(x) + 0.5f - fxa), ctx.tex.w);
    exactColumns = exactColumns && a.f == 0;
    columns[size_t(x - x0)] = a;
  }
  // The texels a row reads lie in one span (u is monotonic across the quad); when it is not
  // much wider than the row, blending it vertically first saves two lerps a pixel.
  int spanMin = ctx.tex.w, spanMax = -1;
  for (const Axis& a : columns) {
    spanMin = std::min({spanMin, a.i0, a.i1});
    spanMax = std::max({spanMax, a.i0, a.i1});
  }
  const bool useRowBlend = spanMax - spanMin + 1 <= 2 * (x1 - x0);
  thread_local std::vector<uint32_t> blended;
  if (useRowBlend) blended.resize(size_t(spanMax - spanMin + 1));
  for (int y = y0; y < y1; ++y) {
    const Axis ay = AxisSample(q.va + dv * (float(y) + 0.5f - fya), ctx.tex.h);
    uint8_t* dst = ctx.target.At(x0, y);
    if (exactColumns && ay.f == 0) {
      // Texel centres under pixel centres: bilinear is the texel itself.
      const uint8_t* row = ctx.tex.px + size_t(ay.i0) * size_t(ctx.tex.w) * 4;
      int x = x0;
      for (const Axis& ax : columns) {
        Put(ctx, dst, x++, y, Load32(row + ax.i0 * 4), col);
        dst += 4;
      }
    } else if (useRowBlend) {
      // The two texel rows blended once over the span, then one horizontal lerp a pixel:
      // the same arithmetic as Bilinear.
      const uint8_t* r0 = ctx.tex.px + size_t(ay.i0) * size_t(ctx.tex.w) * 4;
      const uint8_t* r1 = ctx.tex.px + size_t(ay.i1) * size_t(ctx.tex.w) * 4;
      for (int i = spanMin; i <= spanMax; ++i)
        blended[size_t(i - spanMin)] = Lerp(Load32(r0 + i * 4), Load32(r1 + i * 4), ay.f);
      const uint32_t* row = blended.data() - spanMin;
      int x = x0;
      for (const Axis& ax : columns) {
        Put(ctx, dst, x++, y, Lerp(row[ax.i0], row[ax.i1], ax.f), col);
        dst += 4;
      }
    } else {
      int x = x0;
      for (const Axis& ax : columns) {
        Put(ctx, dst, x++, y, Bilinear(ctx.tex, ax, ay), col);
        dst += 4;
      }
    }
  }
}

}  // namespace

void SoftwareRasterizer::ClearStencil(uint8_t bits) {
  Area all{};
  bool any = false;
  for (int b = 0; b < 8; ++b) {
    const Area& a = written_[b];
    if (!(bits & (1u << b)) || a.x0 >= a.x1 || a.y0 >= a.y1) continue;
    all = any ? Area{std::min(all.x0, a.x0), std::min(all.y0, a.y0), std::max(all.x1, a.x1),
                     std::max(all.y1, a.y1)}
              : a;
    any = true;
    written_[b] = {};
  }
  if (!any) return;
  const uint8_t keep = uint8_t(~bits);
  for (int y = all.y0; y < all.y1; ++y) {
    uint8_t* row = stencil_.data() + size_t(y) * size_t(stencilWidth_);
    for (int x = all.x0; x < all.x1; ++x) row[x] &= keep;
  }
}

void ValidateDrawList(const DrawList& list) {
  if (list.width < 0 || list.height < 0) throw std::out_of_range("draw list: negative size");
  const size_t nv = list.vertices.size(), ni = list.indices.size();
  for (size_t i = 0; i < ni; ++i)
    if (list.indices[i] >= nv)
      throw std::out_of_range("draw list: index " + std::to_string(list.indices[i]) + " at " +
                              std::to_string(i) + " is past the " + std::to_string(nv) +
                              " vertices");
  for (size_t c = 0; c < list.commands.size(); ++c) {
    const DrawCmd& cmd = list.commands[c];
    if (cmd.indexCount % 3 != 0 || uint64_t(cmd.firstIndex) + cmd.indexCount > ni)
      throw std::out_of_range("draw list: command " + std::to_string(c) + " (indices " +
                              std::to_string(cmd.firstIndex) + "+" +
                              std::to_string(cmd.indexCount) + ") does not fit the " +
                              std::to_string(ni) + " indices in whole triangles");
    if (cmd.stencilWrite & cmd.stencilTest)
      throw std::out_of_range("draw list: command " + std::to_string(c) +
                              " tests the stencil bits it writes");
  }
}

void SoftwareRasterizer::Draw(const DrawList& list, PixelBuffer& target) {
  ValidateDrawList(list);
  if (target.width != list.width || target.height != list.height)
    target.Resize(list.width, list.height);
  target.Fill(list.clearColor);
  if (target.empty()) return;
  // The stencil is made only for frames that use it, and only where bits were set is it
  // cleared: a mask's shape is small beside the target.
  bool stencilUsed = false;
  for (const DrawCmd& cmd : list.commands) stencilUsed = stencilUsed || cmd.stencilWrite;
  if (stencilUsed) {
    const size_t n = size_t(target.width) * size_t(target.height);
    if (stencil_.size() != n || stencilWidth_ != target.width) {
      stencil_.assign(n, 0);
      stencilWidth_ = target.width;
      for (auto& a : written_) a = {};
    } else {
      ClearStencil(0xff);
    }
  }

  for (const DrawCmd& cmd : list.commands) {
    Context ctx{{target.rgba.data(), target.width},
                {0, 0, target.width, target.height},
                {},
                cmd.shader == Shader::Gray,
                cmd.blend == Blend::Additive};
    if (cmd.stencilWrite || cmd.stencilTest) {
      if (!stencilUsed) {
        // Nothing was written: every bit is clear.
        if (!cmd.stencilOutside) continue;
      } else {
        ctx.stencil = stencil_.data();
        ctx.write = cmd.stencilWrite;
        ctx.test = cmd.stencilTest;
        ctx.outside = cmd.stencilOutside;
        ctx.cutoff = cmd.alphaCutoff;
        if (cmd.stencilWrite) {
          ClearStencil(cmd.stencilWrite);
          // Where this command can set its bits: its vertices' bounds inside the target.
          float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
          for (uint32_t i = 0; i < cmd.indexCount; ++i) {
            const Vertex& v = list.vertices[list.indices[cmd.firstIndex + i]];
            x0 = std::min(x0, v.x), y0 = std::min(y0, v.y);
            x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
          }
          const auto cell = [](float f, int hi) {
            return std::isfinite(f) ? int(std::clamp(std::floor(f), 0.0f, float(hi))) : 0;
          };
          Area a{cell(x0, target.width), cell(y0, target.height), cell(x1 + 1, target.width),
                 cell(y1 + 1, target.height)};
          if (!(x0 <= x1)) a = {};  // no vertices, or some not finite: nothing is drawn
          for (int b = 0; b < 8; ++b)
            if (cmd.stencilWrite & (1u << b)) written_[b] = a;
        }
      }
    }
    if (cmd.clip.enabled) {
      ctx.clip.x0 = std::max(0, cmd.clip.x);
      ctx.clip.y0 = std::max(0, cmd.clip.y);
      ctx.clip.x1 = int(std::min<int64_t>(target.width, int64_t(cmd.clip.x) + cmd.clip.width));
      ctx.clip.y1 = int(std::min<int64_t>(target.height, int64_t(cmd.clip.y) + cmd.clip.height));
      if (ctx.clip.x0 >= ctx.clip.x1 || ctx.clip.y0 >= ctx.clip.y1) continue;
    }
    if (ctx.stencil && ctx.test && !ctx.outside) {
      // Drawn only where a tested bit is set: nowhere outside the areas their writes reached.
      Area reach{};
      for (int b = 0; b < 8; ++b) {
        const Area& a = written_[b];
        if (!(ctx.test & (1u << b)) || a.x0 >= a.x1 || a.y0 >= a.y1) continue;
        reach = reach.x0 >= reach.x1 ? a
                                     : Area{std::min(reach.x0, a.x0), std::min(reach.y0, a.y0),
                                            std::max(reach.x1, a.x1), std::max(reach.y1, a.y1)};
      }
      ctx.clip = {std::max(ctx.clip.x0, reach.x0), std::max(ctx.clip.y0, reach.y0),
                  std::min(ctx.clip.x1, reach.x1), std::min(ctx.clip.y1, reach.y1)};
      if (ctx.clip.x0 >= ctx.clip.x1 || ctx.clip.y0 >= ctx.clip.y1) continue;
    }
    if (const Texture2D* t = cmd.texture) {
      // A texture whose pixels do not match its size is not drawn rather than read past.
      if (t->width <= 0 || t->height <= 0 ||
          t->pixels.size() < size_t(t->width) * size_t(t->height) * 4)
        continue;
      ctx.tex = {t->pixels.data(), t->width, t->height};
    }
    const uint32_t* idx = list.indices.data() + cmd.firstIndex;
    const uint32_t n = cmd.indexCount;
    Snapped s[6];
    for (uint32_t i = 0; i < n;) {
      if (quadFastPath_ && i + 6 <= n) {
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k) ok = Snap(list.vertices[idx[i + k]], s[k]);
        RectQuad q;
        if (ok && AsRect(s, q)) {
          FillRect(ctx, q);
          i += 6;
          continue;
        }
      }
      if (Snap(list.vertices[idx[i]], s[0]) && Snap(list.vertices[idx[i + 1]], s[1]) &&
          Snap(list.vertices[idx[i + 2]], s[2]))
        Triangle(ctx, s[0], s[1], s[2]);
      i += 3;
    }
  }
}

}  // namespace engine::render
