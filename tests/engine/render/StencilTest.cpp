// The software rasteriser's stencil: shapes written from texel alpha, commands drawn inside
// or outside them, bits cleared by the next write, nested shapes as intersections.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "DrawListBuilder.h"
#include "engine/assets/Asset.h"
#include "engine/render/SoftwareRasterizer.h"

namespace {

using engine::render::DrawCmd;
using engine::render::DrawList;
using engine::render::PackColor;
using engine::render::PixelBuffer;
using gstest::AddQuad;
using gstest::QuadSpec;

constexpr uint32_t kClear = 0xff000000u;  // opaque black
constexpr uint32_t kRed = 0xff0000ffu;

// One texel per pixel across a 6×1 target, alphas chosen around the cutoffs used below.
class StencilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shape_.width = 6;
    shape_.height = 1;
    for (uint8_t a : {255, 0, 200, 40, 51, 255})
      shape_.pixels.insert(shape_.pixels.end(), {0, 0, 0, a});
    other_.width = 6;
    other_.height = 1;
    for (uint8_t a : {255, 255, 0, 0, 255, 0})
      other_.pixels.insert(other_.pixels.end(), {9, 9, 9, a});
  }
  DrawList List() const {
    DrawList list;
    list.width = 6;
    list.height = 1;
    list.clearColor = kClear;
    return list;
  }
  // A full-width quad, its command's stencil fields set by `set`.
  template <class Set>
  static void Add(DrawList& list, QuadSpec q, Set set) {
    AddQuad(list, q);
    set(list.commands.back());
  }
  static QuadSpec Full(uint32_t color, const engine::Texture2D* tex = nullptr) {
    return {0, 0, 6, 1, color, tex};
  }
  // The row as "x" for red, "." for the clear colour, "?" otherwise.
  static std::string Row(DrawList& list) {
    PixelBuffer img;
    engine::render::SoftwareRasterizer().Draw(list, img);
    std::string out;
    for (int x = 0; x < img.width; ++x)
      out += img.At(x, 0) == kRed ? 'x' : img.At(x, 0) == kClear ? '.' : '?';
    return out;
  }
  void Write(DrawList& list, const engine::Texture2D& tex, uint8_t bit, uint8_t cutoff,
             uint32_t vertexColor = 0xffffffffu, uint8_t test = 0) const {
    Add(list, Full(vertexColor, &tex), [&](DrawCmd& c) {
      c.stencilWrite = bit;
      c.alphaCutoff = cutoff;
      c.stencilTest = test;
    });
  }
  engine::Texture2D shape_, other_;
};

TEST_F(StencilTest, MaskedCommandsDrawInsideOrOutsideTheWrittenShape) {
  struct Case {
    const char* what;
    uint8_t cutoff;
    float vertexAlpha;
    bool outside;
    const char* row;
  } cases[] = {
      {"inside, alpha above 50", 50, 1, false, "x.x.xx"},
      {"outside, the rest", 50, 1, true, ".x.x.."},
      {"a cutoff is exclusive: 51 is not above 51", 51, 1, false, "x.x..x"},
      {"vertex alpha scales the texel's: 255·0.2 = 51 only", 50, 0.2f, false, "x....x"},
      {"cutoff 0: any alpha at all", 0, 1, false, "x.xxxx"},
  };
  for (const Case& c : cases) {
    DrawList list = List();
    Write(list, shape_, 4, c.cutoff, PackColor(1, 1, 1, c.vertexAlpha));
    Add(list, Full(kRed), [&](DrawCmd& cmd) {
      cmd.stencilTest = 4;
      cmd.stencilOutside = c.outside;
    });
    EXPECT_EQ(Row(list), c.row) << c.what;
  }
}

TEST_F(StencilTest, WritesReplaceTheirBitsAndNestedWritesIntersect) {
  struct Case {
    const char* what;
    bool secondTestsFirst;  // the second shape is written only inside the first
    uint8_t secondBit, drawTest;
    bool outside;
    const char* row;
  } cases[] = {
      {"the same bit again: only the second shape", false, 1, 1, false, "xx..x."},
      {"its own bit: either shape", false, 2, 3, false, "xxx.xx"},
      {"its own bit: neither shape", false, 2, 3, true, "...x.."},
      {"written inside the first: both shapes", true, 2, 2, false, "x...x."},
  };
  for (const Case& c : cases) {
    DrawList list = List();
    Write(list, shape_, 1, 50);
    Write(list, other_, c.secondBit, 50, 0xffffffffu, c.secondTestsFirst ? 1 : 0);
    Add(list, Full(kRed), [&](DrawCmd& cmd) {
      cmd.stencilTest = c.drawTest;
      cmd.stencilOutside = c.outside;
    });
    EXPECT_EQ(Row(list), c.row) << c.what;
  }
}

TEST_F(StencilTest, WritesDrawNoColourAndKeepToTheirClip) {
  DrawList list = List();
  QuadSpec clipped = Full(0xffffffffu, &shape_);
  clipped.clip = {true, 2, 0, 4, 1};  // pixels 2..5
  Add(list, clipped, [](DrawCmd& c) {
    c.stencilWrite = 8;
    c.alphaCutoff = 50;
  });
  Add(list, Full(kRed), [](DrawCmd& c) { c.stencilTest = 8; });
  EXPECT_EQ(Row(list), "..x.xx");

  // Tests in a frame that writes nothing: nothing is inside, everything outside.
  for (bool outside : {false, true}) {
    DrawList plain = List();
    Add(plain, Full(kRed), [&](DrawCmd& c) {
      c.stencilTest = 1;
      c.stencilOutside = outside;
    });
    EXPECT_EQ(Row(plain), outside ? "xxxxxx" : "......");
  }
}

// One rasteriser draws many frames: no shape outlives its frame or the next write of its bit,
// however little of the target that write covers.
TEST_F(StencilTest, NoShapeOutlivesItsFrameOrTheNextWriteOfItsBit) {
  engine::render::SoftwareRasterizer raster;
  PixelBuffer img;
  auto row = [&](DrawList& list) {
    raster.Draw(list, img);
    std::string out;
    for (int x = 0; x < 6; ++x) out += img.At(x, 0) == kRed ? 'x' : '.';
    return out;
  };
  DrawList first = List();
  Write(first, shape_, 1, 50);
  Add(first, Full(kRed), [](DrawCmd& c) { c.stencilTest = 1; });
  EXPECT_EQ(row(first), "x.x.xx");

  DrawList next = List();  // writes another bit; the first frame's bit is clear again
  Add(next, {0, 0, 1, 1, 0xffffffffu, &shape_, 0, 0, 1.0f / 6, 1},
      [](DrawCmd& c) { c.stencilWrite = 2; });
  Add(next, Full(kRed), [](DrawCmd& c) { c.stencilTest = 1; });
  EXPECT_EQ(row(next), "......");

  DrawList narrower = List();  // the same bit again over one pixel only
  Write(narrower, shape_, 4, 50);
  Add(narrower, {5, 0, 6, 1, 0xffffffffu, &shape_, 5.0f / 6, 0, 1, 1},
      [](DrawCmd& c) { c.stencilWrite = 4; });
  Add(narrower, Full(kRed), [](DrawCmd& c) { c.stencilTest = 4; });
  EXPECT_EQ(row(narrower), ".....x");
}

TEST_F(StencilTest, ACommandThatTestsTheBitsItWritesIsRefused) {
  DrawList list = List();
  Write(list, shape_, 3, 0, 0xffffffffu, 2);
  EXPECT_THROW(engine::render::ValidateDrawList(list), std::out_of_range);
}

}  // namespace
