#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "DrawListBuilder.h"
#include "engine/assets/Asset.h"
#include "engine/render/SoftwareRasterizer.h"

namespace {

using engine::render::ClipRect;
using engine::render::DrawList;
using engine::render::PackColor;
using engine::render::PixelBuffer;
using engine::render::Shader;
using engine::render::SoftwareRasterizer;
using engine::render::Vertex;
using gstest::AddQuad;
using gstest::Channel;
using gstest::QuadSpec;

constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kWhite = 0xffffffffu;

uint32_t Rgba(int r, int g, int b, int a = 255) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

DrawList Blank(int w, int h, uint32_t clear = kBlack) {
  DrawList list;
  list.width = w;
  list.height = h;
  list.clearColor = clear;
  return list;
}

PixelBuffer Render(const DrawList& list, bool fastPath = true) {
  SoftwareRasterizer r;
  r.SetQuadFastPath(fastPath);
  PixelBuffer out;
  r.Draw(list, out);
  return out;
}

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& where) {
  for (int c = 0; c < 4; ++c)
    EXPECT_LE(std::abs(int(Channel(got, c)) - int(Channel(want, c))), tolerance)
        << where << " channel " << c << ": got " << int(Channel(got, c)) << ", want "
        << int(Channel(want, c));
}

std::unique_ptr<engine::Texture2D> MakeTexture(int w, int h, std::vector<uint32_t> texels) {
  auto t = std::make_unique<engine::Texture2D>();
  t->width = w;
  t->height = h;
  for (uint32_t p : texels)
    for (int c = 0; c < 4; ++c) t->pixels.push_back(Channel(p, c));
  return t;
}

// A quad's pixels are those whose centres (x + 0.5, y + 0.5) lie inside it, a centre on
// the left or top edge counting as inside and one on the right or bottom edge not.
TEST(SoftwareRasterizer, QuadCoversPixelCentresByTheTopLeftRule) {
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;  // covered pixels [px0, px1) × [py0, py1)
  } cases[] = {
      {0, 0, 2, 2, 0, 0, 2, 2},              // on the pixel grid
      {0.5f, 0.5f, 2.5f, 2.5f, 0, 0, 2, 2},  // edges through centres: left/top in, right/bottom out
      {0.6f, 0.6f, 2.5f, 2.5f, 1, 1, 2, 2},  // misses the first centres
      {0.4f, 0.4f, 0.6f, 0.6f, 0, 0, 1, 1},  // smaller than a pixel, over a centre
      {0.6f, 0.6f, 1.4f, 1.4f, 0, 0, 0, 0},  // smaller than a pixel, between centres
      {1, 1, 1, 5, 0, 0, 0, 0},              // no width
      {-3, -3, 1, 1, 0, 0, 1, 1},            // hanging off the top-left corner
      {3.2f, 1, 9, 2, 3, 1, 6, 2},           // hanging off the right side
  };
  for (bool fast : {true, false}) {
    for (const Case& c : cases) {
      DrawList list = Blank(6, 4);
      AddQuad(list, {c.x0, c.y0, c.x1, c.y1, kWhite});
      PixelBuffer img = Render(list, fast);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
          bool in = x >= c.px0 && x < c.px1 && y >= c.py0 && y < c.py1;
          ASSERT_EQ(img.At(x, y), in ? kWhite : kBlack)
              << (fast ? "fast" : "general") << " quad (" << c.x0 << "," << c.y0 << ")-(" << c.x1
              << "," << c.y1 << ") pixel " << x << "," << y;
        }
    }
  }
}

// Triangles meeting along slanted and straight edges, half transparent: a pixel drawn twice
// would come out brighter, a gap would stay black.
TEST(SoftwareRasterizer, TrianglesSharingEdgesNeitherGapNorOverlap) {
  // A fan around a pixel centre with its rim on pixel centres too, so the shared edges run
  // through centres, where only the fill rule decides.
  const float cx = 15.5f, cy = 15.5f, radius = 13.9f;
  const int n = 13;
  DrawList list = Blank(32, 32);
  std::vector<Vertex> rim;
  for (int i = 0; i < n; ++i) {
    float a = float(i) / n * 6.2831853f;
    rim.push_back({std::round(cx + radius * std::cos(a)) + 0.5f,
                   std::round(cy + radius * std::sin(a)) + 0.5f, 0, 0, 0});
  }
  const uint32_t half = Rgba(255, 255, 255, 128);
  for (int i = 0; i < n; ++i) {
    Vertex c{cx, cy, 0, 0, half}, a = rim[i], b = rim[(i + 1) % n];
    a.color = b.color = half;
    gstest::AddTriangles(list, {c, a, b});
  }
  // Two axis-aligned quads side by side at a fractional edge, through the fast path.
  AddQuad(list, {0.25f, 30.0f, 5.5f, 32.0f, half});
  AddQuad(list, {5.5f, 30.0f, 11.75f, 32.0f, half});

  PixelBuffer img = Render(list);
  const uint32_t once = Rgba(128, 128, 128, 255);
  // Strictly inside the polygon (by its edges' half planes) must be covered once.
  auto inside = [&](float px, float py) {
    for (int i = 0; i < n; ++i) {
      const Vertex &a = rim[i], &b = rim[(i + 1) % n];
      if ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) <= 0.01f) return false;
    }
    return true;
  };
  int covered = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint32_t p = img.At(x, y);
      ASSERT_TRUE(p == kBlack || p == once) << "pixel " << x << "," << y << " blended twice";
      if (y < 30 && inside(x + 0.5f, y + 0.5f)) {
        EXPECT_EQ(p, once) << "gap at " << x << "," << y;
      }
      covered += p == once;
    }
  EXPECT_GT(covered, 400);
  for (int x = 0; x < 13; ++x) EXPECT_EQ(img.At(x, 31), x < 12 ? once : kBlack) << x;
}

TEST(SoftwareRasterizer, BlendsStraightAlphaOverTheBackground) {
  struct Case {
    uint32_t background, source, want;
  } cases[] = {
      {Rgba(0, 0, 255), Rgba(255, 0, 0), Rgba(255, 0, 0)},             // opaque replaces
      {Rgba(0, 0, 0), Rgba(255, 255, 255, 128), Rgba(128, 128, 128)},  // half over black
      {Rgba(10, 20, 30), Rgba(255, 255, 255, 0), Rgba(10, 20, 30)},    // transparent leaves
      {Rgba(100, 100, 100), Rgba(0, 255, 0, 64), Rgba(75, 139, 75)},   // quarter green
      // Over a transparent target: alpha adds up, colour is not divided back out.
      {Rgba(0, 0, 0, 0), Rgba(255, 0, 0, 128), Rgba(128, 0, 0, 128)},
      {Rgba(0, 0, 0, 128), Rgba(0, 0, 255, 128), Rgba(0, 0, 128, 192)},
  };
  for (const Case& c : cases) {
    DrawList list = Blank(2, 2, c.background);
    AddQuad(list, {0, 0, 2, 2, c.source});
    ExpectNear(Render(list).At(1, 1), c.want, 1, "blend");
  }
}

// Additive: rgb = dst + src·a, saturating at 255, the target's alpha kept; on every path
// (solid fill, textured quad, triangles).
TEST(SoftwareRasterizer, AdditiveBlendingAddsWeightedLight) {
  struct Case {
    uint32_t background, source, want;
  } cases[] = {
      {Rgba(100, 50, 0), Rgba(200, 100, 50, 128), Rgba(200, 100, 25)},
      {Rgba(200, 200, 200), Rgba(255, 255, 10), Rgba(255, 255, 210)},  // saturates
      {Rgba(10, 20, 30, 64), Rgba(255, 255, 255, 0), Rgba(10, 20, 30, 64)},
      {Rgba(0, 0, 0, 64), Rgba(255, 0, 0, 255), Rgba(255, 0, 0, 64)},  // alpha kept
  };
  auto white = MakeTexture(1, 1, {kWhite});
  for (const Case& c : cases)
    for (int path = 0; path < 3; ++path) {
      DrawList list = Blank(2, 2, c.background);
      AddQuad(list, {0, 0, 2, 2, c.source, path == 1 ? white.get() : nullptr});
      list.commands.back().blend = engine::render::Blend::Additive;
      ExpectNear(Render(list, path != 2).At(1, 1), c.want, 1,
                 "additive, path " + std::to_string(path));
    }
  // Two additive layers add twice; an alpha layer over them covers.
  DrawList list = Blank(1, 1, Rgba(0, 0, 0));
  for (int i = 0; i < 2; ++i) {
    AddQuad(list, {0, 0, 1, 1, Rgba(60, 0, 0)});
    list.commands.back().blend = engine::render::Blend::Additive;
  }
  EXPECT_EQ(Render(list).At(0, 0), Rgba(120, 0, 0));
  AddQuad(list, {0, 0, 1, 1, Rgba(0, 0, 255, 128)});
  ExpectNear(Render(list).At(0, 0), Rgba(60, 0, 128), 1, "alpha over additive");
}

TEST(SoftwareRasterizer, VertexColourMultipliesTheTexel) {
  auto tex = MakeTexture(1, 1, {Rgba(200, 100, 50, 200)});
  DrawList list = Blank(2, 1, Rgba(0, 0, 0));
  AddQuad(list, {0, 0, 1, 1, Rgba(128, 255, 0, 255), tex.get()});
  AddQuad(list, {1, 0, 2, 1, Rgba(255, 255, 255, 255)});  // untextured: the colour itself
  PixelBuffer img = Render(list);
  // (200·128/255, 100, 0) at alpha 200/255 over black.
  ExpectNear(img.At(0, 0), Rgba(78, 78, 0), 1, "textured");
  EXPECT_EQ(img.At(1, 0), kWhite);
}

TEST(SoftwareRasterizer, VertexColoursAreInterpolatedAcrossTheTriangle) {
  const uint32_t red = Rgba(255, 0, 0), blue = Rgba(0, 0, 255);
  DrawList list = Blank(9, 1);
  gstest::AddTriangles(list, {{0, 0, 0, 0, red},
                              {9, 0, 0, 0, blue},
                              {9, 1, 0, 0, blue},
                              {9, 1, 0, 0, blue},
                              {0, 1, 0, 0, red},
                              {0, 0, 0, 0, red}});
  PixelBuffer img = Render(list);
  for (int x = 0; x < 9; ++x) {
    int want = int(std::lround(255 * (x + 0.5) / 9));
    EXPECT_NEAR(Channel(img.At(x, 0), 2), want, 1) << x;
    EXPECT_NEAR(Channel(img.At(x, 0), 0), 255 - want, 1) << x;
  }
}

TEST(SoftwareRasterizer, GrayShaderDrawsTheTexelsLuminance) {
  struct Case {
    uint32_t texel, vertexColor, want;
  } cases[] = {
      {Rgba(255, 0, 0), kWhite, Rgba(76, 76, 76)},
      {Rgba(0, 255, 0), kWhite, Rgba(150, 150, 150)},
      {Rgba(0, 0, 255), kWhite, Rgba(29, 29, 29)},
      {Rgba(90, 90, 90), kWhite, Rgba(90, 90, 90)},
      {Rgba(255, 255, 255), Rgba(255, 0, 0), Rgba(255, 0, 0)},  // tint after the gray
      {Rgba(255, 0, 0, 0), kWhite, Rgba(0, 0, 0)},              // alpha kept: nothing drawn
  };
  for (const Case& c : cases) {
    auto tex = MakeTexture(1, 1, {c.texel});
    DrawList list = Blank(1, 1);
    AddQuad(list, {0, 0, 1, 1, c.vertexColor, tex.get(), 0, 0, 1, 1, Shader::Gray});
    ExpectNear(Render(list).At(0, 0), c.want, 1, "gray");
  }
}

TEST(SoftwareRasterizer, ClipRectLimitsACommand) {
  struct Case {
    ClipRect clip;
    int px0, py0, px1, py1;
  } cases[] = {
      {{false, 0, 0, 0, 0}, 0, 0, 5, 4}, {{true, 1, 1, 2, 2}, 1, 1, 3, 3},
      {{true, -2, 2, 4, 9}, 0, 2, 2, 4},  // partly off the target
      {{true, 1, 1, 0, 3}, 0, 0, 0, 0},   // empty
      {{true, 3, 0, -1, 4}, 0, 0, 0, 0},  // negative size
  };
  for (bool fast : {true, false}) {
    for (const Case& c : cases) {
      DrawList list = Blank(5, 4);
      QuadSpec q{0, 0, 5, 4, kWhite};
      q.clip = c.clip;
      AddQuad(list, q);
      AddQuad(list, {0, 0, 1, 1, Rgba(255, 0, 0)});  // the next command is not clipped
      PixelBuffer img = Render(list, fast);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
          bool in = x >= c.px0 && x < c.px1 && y >= c.py0 && y < c.py1;
          uint32_t want = x == 0 && y == 0 ? Rgba(255, 0, 0) : in ? kWhite : kBlack;
          ASSERT_EQ(img.At(x, y), want)
              << "clip " << c.clip.x << "," << c.clip.y << " " << c.clip.width << "x"
              << c.clip.height << " pixel " << x << "," << y;
        }
    }
  }
}

// Bilinear sampling, clamped at the texture's edges: at texel centres the texel itself,
// between them a weighted mix.
TEST(SoftwareRasterizer, SamplesA2x2TextureBilinearly) {
  const uint32_t R = Rgba(255, 0, 0), G = Rgba(0, 255, 0), B = Rgba(0, 0, 255), W = kWhite;
  auto tex = MakeTexture(2, 2, {R, G, B, W});
  struct Case {
    int size;  // the quad is size × size pixels
    int x, y;
    uint32_t want;
  } cases[] = {
      {2, 0, 0, R},
      {2, 1, 0, G},
      {2, 0, 1, B},
      {2, 1, 1, W},
      {4, 0, 0, R},                    // clamped at the corner
      {4, 1, 0, Rgba(191, 64, 0)},     // 3/4 R + 1/4 G
      {4, 1, 1, Rgba(159, 64, 64)},    // 9/16 R + 3/16 G + 3/16 B + 1/16 W
      {4, 2, 2, Rgba(159, 191, 191)},  // 1/16 R + 3/16 G + 3/16 B + 9/16 W
      {4, 3, 3, W},
  };
  for (bool fast : {true, false}) {
    for (const Case& c : cases) {
      DrawList list = Blank(4, 4);
      AddQuad(list, {0, 0, float(c.size), float(c.size), kWhite, tex.get()});
      ExpectNear(Render(list, fast).At(c.x, c.y), c.want, 1,
                 std::string(fast ? "fast " : "general ") + std::to_string(c.size) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
    }
  }
  // Texture coordinates addressing part of the texture, mirrored.
  DrawList list = Blank(2, 1);
  AddQuad(list, {0, 0, 2, 1, kWhite, tex.get(), 1, 0.5f, 0, 1});
  PixelBuffer img = Render(list);
  EXPECT_EQ(img.At(0, 0), W);
  EXPECT_EQ(img.At(1, 0), B);
}

// The row filler and the general triangle walker draw the same picture.
TEST(SoftwareRasterizer, QuadFastPathMatchesTheTrianglePath) {
  std::vector<uint32_t> texels;
  for (int i = 0; i < 64; ++i) texels.push_back(Rgba(i * 4, 255 - i * 3, (i * 37) % 256, 128 + i));
  auto tex = MakeTexture(8, 8, texels);
  DrawList list = Blank(64, 48, Rgba(20, 30, 40));
  AddQuad(list, {0, 0, 64, 48, kWhite, tex.get()});
  for (int i = 0; i < 30; ++i) {
    float x = float(i * 7 % 53) + i * 0.13f, y = float(i * 5 % 41) + i * 0.21f;
    QuadSpec q{x, y, x + 3.3f + i % 5, y + 2.7f + i % 4, Rgba(255, 200, 100 + i, 90 + i * 5)};
    if (i % 3 == 0) q.texture = tex.get();
    if (i % 4 == 0) q.shader = Shader::Gray;
    if (i % 5 == 0) q.clip = {true, 10, 8, 30, 20};
    // Texel-aligned glyph-like quads: one texel per pixel.
    if (i % 6 == 0) q = {float(i), float(i), float(i) + 8, float(i) + 8, kWhite, tex.get()};
    AddQuad(list, q);
  }
  PixelBuffer fast = Render(list, true), general = Render(list, false);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ExpectNear(fast.At(x, y), general.At(x, y), 1,
                 "pixel " + std::to_string(x) + "," + std::to_string(y));
}

TEST(SoftwareRasterizer, RejectsCommandsReachingPastTheirData) {
  DrawList list = Blank(4, 4);
  AddQuad(list, {0, 0, 1, 1});
  DrawList badIndex = list;
  badIndex.indices[3] = 4;
  DrawList badRange = list;
  badRange.commands[0].indexCount = 9;
  DrawList notTriangles = list;
  notTriangles.commands[0].indexCount = 4;
  for (const DrawList* bad : {&badIndex, &badRange, &notTriangles})
    EXPECT_THROW(Render(*bad), std::out_of_range);
  // Vertices that are not numbers are skipped; far-away ones are still drawn.
  DrawList odd = Blank(4, 4);
  gstest::AddTriangles(odd, {{NAN, 0, 0, 0, kWhite}, {4, 0, 0, 0, kWhite}, {0, 4, 0, 0, kWhite}});
  AddQuad(odd, {-1e30f, -1e30f, 1e30f, 1e30f, Rgba(0, 255, 0)});
  PixelBuffer img = Render(odd);
  EXPECT_EQ(img.At(0, 0), Rgba(0, 255, 0));
  EXPECT_EQ(img.At(3, 3), Rgba(0, 255, 0));
}

}  // namespace
