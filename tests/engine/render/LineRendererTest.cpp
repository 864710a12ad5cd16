// Line renderers through the scene pass and the offscreen rasteriser: a 10×10 target seen by a
// camera 10 units tall, so one world unit is one pixel and the world's origin is the centre.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/SoftwareRasterizer.h"

using namespace engine;

namespace {

class LineRendererTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::SetSize(10, 10);
    auto* cam = GameObject::Create("cam");
    cam->transform()->localPosition = {0, 0, -10};
    // Opaque black packs to 0xff000000, the value the tests compare against to tell an untouched
    // pixel from a drawn one.
    cam->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    line_ = GameObject::Create("line")->AddComponent<LineRenderer>();
    // Two units make the band cover two whole pixel rows: centred on world y = 0 it spans -1 to 1,
    // rows 4 and 5.
    line_->startWidth = line_->endWidth = 2;
  }
  // Builds and rasterises a new frame on each call, so a test can change line_ and draw again
  // without running an engine frame.
  render::PixelBuffer Draw() {
    render::DrawList list;
    render::BuildFrame(list, 10, 10);
    render::PixelBuffer img;
    render::SoftwareRasterizer().Draw(list, img);
    return img;
  }
  // Red is the lowest byte of a packed pixel and blue the third.
  static int Red(uint32_t c) { return int(c & 255); }
  static int Blue(uint32_t c) { return int((c >> 16) & 255); }
  LineRenderer* line_ = nullptr;
};

TEST_F(LineRendererTest, DrawsABandOfItsWidthShadedFromStartToEnd) {
  line_->SetPositions({{-3, 0, 0}, {3, 0, 0}});
  line_->startColor = {1, 0, 0, 1};
  line_->endColor = {0, 0, 1, 1};
  render::PixelBuffer img = Draw();
  for (int x = 2; x <= 7; ++x)
    for (int y : {4, 5}) EXPECT_NE(img.At(x, y), 0xff000000u) << x << "," << y;
  // One pixel beyond each end and each edge: the ends at x = -3 and 3 fall on the borders of
  // columns 2 and 7, with no cap past them.
  for (auto [x, y] : {std::pair{1, 4}, {8, 5}, {4, 3}, {4, 6}})
    EXPECT_EQ(img.At(x, y), 0xff000000u) << x << "," << y;
  EXPECT_GT(Red(img.At(2, 4)), 200);
  EXPECT_GT(Blue(img.At(7, 4)), 200);
  EXPECT_NEAR(Red(img.At(4, 4)), 149, 3);  // 2.5 of 6 units along: red fades to 7/12
}

TEST_F(LineRendererTest, LocalPointsFollowTheObjectAndALoopClosesTheShape) {
  line_->SetPositions({{-3, 0, 0}, {3, 0, 0}});
  line_->useWorldSpace = false;
  // World y grows upwards and rows downwards, so moving up 2 shifts the band from rows 4 and 5 to
  // rows 2 and 3.
  line_->transform()->localPosition = {0, 2, 0};
  render::PixelBuffer img = Draw();
  EXPECT_NE(img.At(4, 2), 0xff000000u);
  EXPECT_EQ(img.At(4, 4), 0xff000000u);

  // Back in world space, the object's leftover offset of 2 no longer moves the points.
  line_->useWorldSpace = true;
  line_->SetPositions({{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}});
  EXPECT_EQ(Draw().At(2, 5), 0xff000000u);  // open: no left side
  line_->loop = true;
  EXPECT_NE(Draw().At(2, 5), 0xff000000u);
  EXPECT_EQ(Draw().At(5, 5), 0xff000000u);  // the inside stays empty
}

TEST_F(LineRendererTest, PointsAreCheckedAgainstTheCount) {
  line_->SetPositionCount(3);
  EXPECT_EQ(line_->GetPosition(2), (Vector3{0, 0, 0}));
  line_->SetPosition(1, {1, 2, 3});
  EXPECT_EQ(line_->positions[1], (Vector3{1, 2, 3}));
  // With three points the last valid index is 2, so the count itself is already out of range.
  EXPECT_THROW(line_->SetPosition(3, {}), std::out_of_range);
  EXPECT_THROW(line_->GetPosition(-1), std::out_of_range);
  EXPECT_THROW(line_->SetPositionCount(-1), std::out_of_range);
  EXPECT_THROW(line_->SetPositionCount(LineRenderer::kMaxPositions + 1), std::out_of_range);
}

}  // namespace
