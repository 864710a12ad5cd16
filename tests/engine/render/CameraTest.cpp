#include <gtest/gtest.h>

#include "DrawListBuilder.h"
#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/SoftwareRasterizer.h"

namespace {

using engine::Camera;
using engine::Vector3;

class CameraTest : public gstest::EngineTest {
 protected:
  Camera* MakeCamera(Vector3 at, float size, float depth = 0) {
    auto* go = engine::GameObject::Create("Camera");
    go->transform()->localPosition = at;
    auto* cam = go->AddComponent<Camera>();
    cam->orthographicSize = size;
    cam->depth = depth;
    return cam;
  }
};

void ExpectNear(Vector3 got, Vector3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
}

TEST_F(CameraTest, ConvertsBetweenWorldAndScreenPoints) {
  engine::Screen::SetSize(720, 1280);  // 10 world units tall, 5.625 wide
  Camera* cam = MakeCamera({2, 1, -10}, 5);
  struct Case {
    Vector3 world, screen;
  } cases[] = {
      {{2, 1, 0}, {360, 640, 10}},
      {{2, 6, 0}, {360, 1280, 10}},
      {{2 - 2.8125f, -4, 5}, {0, 0, 15}},
      {{2 + 2.8125f / 2, 1 + 2.5f, -10}, {540, 960, 0}},
  };
  for (const Case& c : cases) {
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen);
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world);
  }
  ExpectNear(cam->WorldToViewportPoint({2, 6, 0}), {0.5f, 1, 10});

  // A camera turned a quarter about its view axis sees the world turned the other way.
  cam->transform()->SetLocalEulerAngles({0, 0, 90});
  ExpectNear(cam->WorldToScreenPoint({2, 1 + 2.8125f, 0}), {720, 640, 10});
  ExpectNear(cam->ScreenToWorldPoint({720, 640, 10}), {2, 1 + 2.8125f, 0});
}

TEST_F(CameraTest, MainIsTheEnabledCameraOfLowestDepth) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* ui = MakeCamera({}, 5, 1);
  Camera* world = MakeCamera({}, 5, -1);
  Camera* other = MakeCamera({}, 5, -1);
  EXPECT_EQ(Camera::main(), world);
  world->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), other);
  other->SetEnabled(false);
  EXPECT_EQ(Camera::main(), ui);
  EXPECT_EQ(Camera::allCameras().size(), 1u);
}

// The sprite pass through the offscreen rasteriser: a 10×10 target seen by a camera 10
// units tall, so one world unit is one pixel.
class SpritePassTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    engine::Screen::SetSize(10, 10);
    cam_ = MakeCamera({0, 0, -10}, 5);
    cam_->backgroundColor = {0, 0, 0, 1};
    // 2×1 texels: red, green. Sprites are 2×1 units (100 texels per unit scaled by 100).
    tex_.width = 2;
    tex_.height = 1;
    tex_.pixels = {255, 0, 0, 255, 0, 255, 0, 255};
    sprite_.texture = &tex_;
    sprite_.rect = {0, 0, 2, 1};
    sprite_.pixelsPerUnit = 1;
    sprite_.pivot = {0, 0};
  }
  engine::SpriteRenderer* AddSprite(Vector3 at, int layer = 0) {
    auto* go = engine::GameObject::Create("Sprite");
    go->layer = layer;
    go->transform()->localPosition = at;
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    r->SetSprite(&sprite_);
    return r;
  }
  engine::render::PixelBuffer Draw() {
    engine::render::DrawList list;
    engine::render::BuildFrame(list, 10, 10);
    engine::render::PixelBuffer img;
    engine::render::SoftwareRasterizer().Draw(list, img);
    return img;
  }
  // Pixel (x, y) counted from the top-left.
  static uint32_t Rgb(int r, int g, int b) { return r | g << 8 | b << 16 | 0xff000000u; }

  Camera* cam_ = nullptr;
  engine::Texture2D tex_;
  engine::Sprite sprite_;
};

TEST_F(SpritePassTest, DrawsSpritesWhereTheCameraSeesThem) {
  auto* r = AddSprite({1, 2, 0});  // covers world x 1..3, y 2..3: pixels x 6..7, row 2
  engine::render::PixelBuffer img = Draw();
  EXPECT_EQ(img.At(6, 2), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(7, 2), Rgb(0, 255, 0));
  EXPECT_EQ(img.At(5, 2), Rgb(0, 0, 0));
  EXPECT_EQ(img.At(6, 3), Rgb(0, 0, 0));

  r->flipX = true;  // mirrored about the pivot: world x −1..1
  r->color = {1, 1, 1, 0.5f};
  img = Draw();
  EXPECT_EQ(img.At(4, 2), Rgb(0, 128, 0));
  EXPECT_EQ(img.At(5, 2), Rgb(128, 0, 0));
  EXPECT_EQ(img.At(6, 2), Rgb(0, 0, 0));

  r->flipX = false;
  r->flipY = true;  // world y 1..2: row 3
  r->color = {1, 1, 1, 1};
  img = Draw();
  EXPECT_EQ(img.At(6, 3), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(6, 2), Rgb(0, 0, 0));

  cam_->backgroundColor = {0, 0, 1, 1};
  cam_->transform()->localPosition = {1, 0, -10};  // the view moves right, the sprite left
  img = Draw();
  EXPECT_EQ(img.At(5, 3), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(0, 0), Rgb(0, 0, 255));
}

TEST_F(SpritePassTest, SortingOrderThenDistanceDecideWhatIsOnTop) {
  auto* a = AddSprite({0, 0, 0});
  auto* b = AddSprite({1, 0, 0});              // overlaps a at world x 1..2: pixel 6, row 4
  EXPECT_EQ(Draw().At(6, 4), Rgb(255, 0, 0));  // b, added later, on top: its red texel
  a->sortingOrder = 1;
  EXPECT_EQ(Draw().At(6, 4), Rgb(0, 255, 0));  // a on top: its green texel
  a->sortingOrder = 0;
  b->transform()->localPosition = {1, 0, 3};  // b farther away: drawn first
  EXPECT_EQ(Draw().At(6, 4), Rgb(0, 255, 0));
}

TEST_F(SpritePassTest, CullingMaskAndCameraDepthChooseWhatIsDrawn) {
  AddSprite({0, 0, 0}, 3);
  cam_->cullingMask = ~(1 << 3);
  EXPECT_EQ(Draw().At(5, 4), Rgb(0, 0, 0));
  cam_->cullingMask = 1 << 3;
  EXPECT_EQ(Draw().At(5, 4), Rgb(255, 0, 0));

  // A second camera above it draws the same sprite again, moved; the lowest depth clears.
  Camera* top = MakeCamera({-4, 0, -10}, 5, 2);
  top->backgroundColor = {1, 1, 1, 1};
  cam_->backgroundColor = {0, 0, 1, 1};
  engine::render::PixelBuffer img = Draw();
  EXPECT_EQ(img.At(0, 0), Rgb(0, 0, 255));
  EXPECT_EQ(img.At(5, 4), Rgb(255, 0, 0));
  EXPECT_EQ(img.At(9, 4), Rgb(255, 0, 0));
  top->depth = -5;
  EXPECT_EQ(Draw().At(0, 0), Rgb(255, 255, 255));
}

}  // namespace
