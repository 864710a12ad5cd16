// The pictures program: the ease plot comes out at its size with the curves drawn, and a
// strip holds its frames scaled, in order, between margins.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/render/PixelBuffer.h"
#include "engine/runtime/Files.h"
#include "engine/text/Font.h"

namespace {

using engine::render::PixelBuffer;

// A read or decode failure is recorded with EXPECT and an empty Decoded comes back, so the caller
// has to ASSERT the size before it hands the image to Pixel.
engine::Texture2D::Decoded ReadPng(const std::filesystem::path& path) {
  auto bytes = engine::ReadFileBytes(path);
  EXPECT_TRUE(bytes) << bytes.error();
  if (!bytes) return {};
  auto image = engine::Texture2D::Decode(*bytes);
  EXPECT_TRUE(image) << image.error();
  return image ? std::move(*image) : engine::Texture2D::Decoded{};
}

// Packs the four bytes with the first in the lowest bits, the layout the red and blue constants
// below use. Rows are taken as width * 4 bytes without padding: in a 40-wide image (1, 2) starts
// at byte (2 * 40 + 1) * 4 = 324. Nothing checks the bounds.
uint32_t Pixel(const engine::Texture2D::Decoded& d, int x, int y) {
  const uint8_t* p = &d.pixels[(size_t(y) * d.width + x) * 4];
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

PixelBuffer Solid(int w, int h, uint32_t packed) {
  PixelBuffer b(w, h);
  b.Fill(packed);
  return b;
}

TEST(Pictures, EasePlotDrawsEveryCurveWithItsName) {
  GS_NEED(std::filesystem::exists(engine::text::Font::kSystemDefaultPath),
          "the system font (fonts-wqy-microhei)");
  gstest::TempDir dir;
  auto out = dir.path() / "eases.png";
  auto r = gstest::RunShell(std::string(GS_PICTURES_EXE) + " eases '" + out.string() + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  auto image = ReadPng(out);
  // Asserted, not expected: the loop below indexes the pixels by these sizes.
  ASSERT_EQ(image.width, 1200);
  ASSERT_EQ(image.height, 6 * 176 + 56);
  // Background, frames, guides, curve and text, each anti-aliased: far more than a few
  // colours; and the curve's colour is there.
  std::set<uint32_t> colours;
  bool curve = false;
  // Every second pixel of every second row is enough for a plot this large: 600 × 556 samples.
  for (int y = 0; y < image.height; y += 2)
    for (int x = 0; x < image.width; x += 2) {
      uint32_t p = Pixel(image, x, y);
      colours.insert(p);
      uint8_t r = p & 255, g = p >> 8 & 255, b = p >> 16 & 255;
      // A range, because anti-aliasing blends the colour at the edges. White fails on green and
      // blue, pure red on green.
      curve = curve || (r > 220 && g > 150 && g < 210 && b < 100);  // the curves' amber
    }
  EXPECT_GT(colours.size(), 40u);
  EXPECT_TRUE(curve);
}

TEST(Pictures, StripScalesFramesAndLinesThemUpInOrder) {
  gstest::TempDir dir;
  const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
  // Both frames are 80 high, so a strip 40 high halves them: 40 wide becomes 20, and 60 becomes
  // 30.
  ASSERT_TRUE(engine::render::WritePng(Solid(40, 80, red), (dir.path() / "a.png").string()));
  ASSERT_TRUE(engine::render::WritePng(Solid(60, 80, blue), (dir.path() / "b.png").string()));
  auto out = dir.path() / "strip.png";
  auto r = gstest::RunShell(std::string(GS_PICTURES_EXE) + " strip '" + out.string() + "' 40 '" +
                            (dir.path() / "a.png").string() + "' '" +
                            (dir.path() / "b.png").string() + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  auto strip = ReadPng(out);
  // Margins of 12 around and between frames 20 and 30 wide.
  ASSERT_EQ(strip.width, 12 + 20 + 12 + 30 + 12);
  ASSERT_EQ(strip.height, 12 + 40 + 12);
  // The first frame covers columns 12 to 31 and rows 12 to 51, so these two are its opposite
  // corners. The second covers columns 44 to 73, which leaves 32 to 43 for the margin probed at
  // 38.
  EXPECT_EQ(Pixel(strip, 12, 12), red);
  EXPECT_EQ(Pixel(strip, 31, 51), red);
  EXPECT_EQ(Pixel(strip, 44, 30), blue);
  EXPECT_EQ(Pixel(strip, 73, 51), blue);
  EXPECT_NE(Pixel(strip, 38, 30), red);  // the margin between them
  EXPECT_NE(Pixel(strip, 38, 30), blue);

  const struct {
    const char* name;
    std::string args;
  } refused[] = {
      {"a missing frame", std::string("40 '") + (dir.path() / "none.png").string() + "'"},
      {"a frame lower than the strip",
       std::string("100 '") + (dir.path() / "a.png").string() + "'"},
      {"no height", std::string("'") + (dir.path() / "a.png").string() + "'"},
  };
  // Each case supplies what follows the output path. The cases share one output name, so a file
  // left behind by one would fail the later ones too.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto bad = gstest::RunShell(std::string(GS_PICTURES_EXE) + " strip '" +
                                (dir.path() / "bad.png").string() + "' " + c.args);
    EXPECT_NE(bad.status, 0) << bad.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.png"));
  }
}

}  // namespace
