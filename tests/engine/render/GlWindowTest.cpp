// The OpenGL window draws what the software rasteriser draws. Mesa's GL keeps allocations to
// process exit that the sanitizers' leak checker would report as ours, so the drawing runs in
// a child of this test program under a virtual X display, with leak checks off there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "DrawListBuilder.h"
#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/MaskInteraction.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace {

using engine::render::DrawCmd;
using engine::render::DrawList;
using engine::render::PackColor;
using engine::render::PixelBuffer;
using engine::render::Shader;
using gstest::AddQuad;
using gstest::QuadSpec;

constexpr const char* kChildVariable = "GS_GL_WINDOW_CHILD";

// True in the child; in the parent, runs this test in a child under xvfb and checks it.
bool InChild() {
  if (std::getenv(kChildVariable)) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  gstest::ProcResult r = gstest::RunShell(
      "xvfb-run -a -s '-screen 0 320x240x24' env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER "
      "ASAN_OPTIONS=detect_leaks=0 " +
      std::string(kChildVariable) + "=1 '" + self + "' --gtest_filter=" + info->test_suite_name() +
      "." + info->name() + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
  return false;
}

class GlWindowTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!std::getenv(kChildVariable)) {
      GS_NEED_TOOL("xvfb-run");
      return;
    }
    auto w = engine::render::CreateWindowRenderer("gl test", kW, kH);
    ASSERT_TRUE(w) << w.error();
    window_ = std::move(w.value());
    // 4×4 texels of distinct colours and alphas, and a shape whose alpha steps by column.
    tex_.width = tex_.height = 4;
    for (int i = 0; i < 16; ++i)
      tex_.pixels.insert(tex_.pixels.end(), {uint8_t(i * 16), uint8_t(255 - i * 16),
                                             uint8_t(i % 4 * 80), uint8_t(i < 8 ? 255 : 160)});
    shape_.width = 8;
    shape_.height = 1;
    for (uint8_t a : {255, 0, 200, 40, 120, 255, 0, 90})
      shape_.pixels.insert(shape_.pixels.end(), {1, 2, 3, a});
  }

  // Quads on whole pixels, so both rasterise the same pixels and only colour rounding differs.
  DrawList Scene() {
    DrawList list;
    list.width = kW;
    list.height = kH;
    list.clearColor = PackColor(0.1f, 0.2f, 0.3f, 1);
    AddQuad(list, {2, 2, 14, 10, PackColor(1, 0.5f, 0, 1)});
    AddQuad(list, {8, 6, 20, 14, PackColor(0, 0, 1, 0.5f)});
    AddQuad(list, {20, 2, 24, 6, 0xffffffffu, &tex_});                // one texel a pixel
    AddQuad(list, {26, 2, 42, 18, PackColor(1, 1, 1, 0.8f), &tex_});  // magnified: bilinear
    AddQuad(list, {44, 2, 48, 6, 0xffffffffu, &tex_, 0, 0, 1, 1, Shader::Gray});
    QuadSpec clipped{0, 16, 24, 24, PackColor(0, 1, 0, 1)};
    clipped.clip = {true, 4, 18, 10, 4};
    AddQuad(list, clipped);
    AddQuad(list, {30, 10, 46, 22, PackColor(0.6f, 0.2f, 0.1f, 0.7f)});
    // Masks: a shape in bit 1, a second one inside it in bit 2 (one texel = 2 pixels wide,
    // cutoffs away from the alphas bilinear gives at pixel centres, so rounding decides none).
    auto stencil = [&](QuadSpec q, uint8_t write, uint8_t test, bool outside, uint8_t cutoff) {
      AddQuad(list, q);
      DrawCmd& c = list.commands.back();
      c.stencilWrite = write;
      c.stencilTest = test;
      c.stencilOutside = outside;
      c.alphaCutoff = cutoff;
    };
    stencil({0, 26, 16, 34, 0xffffffffu, &shape_}, 1, 0, false, 55);
    stencil({8, 26, 24, 34, 0xffffffffu, &shape_}, 2, 1, false, 110);
    stencil({0, 24, 32, 36, PackColor(1, 0, 0, 1)}, 0, 1, false, 0);
    stencil({0, 36, 32, 40, PackColor(0, 1, 1, 1)}, 0, 1, true, 0);
    stencil({0, 24, 32, 40, PackColor(1, 1, 0, 0.5f)}, 0, 2, false, 0);
    return list;
  }

  void TearDown() override {
    window_.reset();
    EngineTest::TearDown();
  }

  static constexpr int kW = 48, kH = 40;
  std::unique_ptr<engine::render::Renderer> window_;
  engine::Texture2D tex_, shape_;
};

TEST_F(GlWindowTest, DrawsWhatTheSoftwareRasterizerDraws) {
  if (!InChild()) return;
  DrawList list = Scene();
  PixelBuffer shot, reference;
  ASSERT_TRUE(window_->Draw(list, &shot));
  engine::render::SoftwareRasterizer().Draw(list, reference);
  ASSERT_EQ(shot.width, kW);
  ASSERT_EQ(shot.height, kH);
  int worst = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(gstest::Channel(shot.At(x, y), c)) -
                               int(gstest::Channel(reference.At(x, y), c)));
        if (d > worst) worst = d, worstX = x, worstY = y;
      }
  EXPECT_LE(worst, 3) << "at " << worstX << "," << worstY << ": window " << std::hex
                      << shot.At(worstX, worstY) << ", software " << reference.At(worstX, worstY);
  // The masks cut something: red only inside the first shape.
  EXPECT_EQ(reference.At(0, 30) & 0xffffff, 0x0000ffu);
  EXPECT_NE(reference.At(13, 30) & 0xffffff, 0x0000ffu);
}

// A whole frame as the player builds it: sprites cut by two sprite masks, and a widget cut by
// a mask's disc. Outlines from filtered alpha may round to either side of a cutoff, so a
// few pixels on them may differ; everything else matches within rounding.
TEST_F(GlWindowTest, AMaskedSceneLooksTheSameInBothBackends) {
  if (!InChild()) return;
  using engine::GameObject;
  using Interaction = engine::render::SpriteMaskInteraction;
  engine::Screen::SetSize(kW, kH);
  auto* cam = GameObject::Create("Camera")->AddComponent<engine::Camera>();
  cam->transform()->localPosition = {kW / 2.0f, kH / 2.0f, -10};
  cam->orthographicSize = kH / 2.0f;  // one world unit a pixel
  cam->backgroundColor = {0.2f, 0.1f, 0.3f, 1};
  engine::Texture2D disc;
  disc.width = disc.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const float r = std::hypot(x + 0.5f - 8, y + 0.5f - 8);
      disc.pixels.insert(disc.pixels.end(), {uint8_t(x * 16), uint8_t(y * 16), 200,
                                             uint8_t(std::clamp((7.5f - r) * 128, 0.0f, 255.0f))});
    }
  engine::Sprite art, shape;
  for (auto [sprite, tex, ppu] :
       {std::tuple{&art, &tex_, 4.0f / 20}, {&shape, &disc, 16.0f / 24}}) {
    sprite->texture = tex;
    sprite->rect = {0, 0, float(tex->width), float(tex->height)};
    sprite->pixelsPerUnit = ppu;
    sprite->pivot = {0, 0};
  }
  struct Art {
    float x, y;
    int order;
    Interaction interaction;
  } arts[] = {{2, 2, 1, Interaction::VisibleInsideMask},
              {14, 6, 1, Interaction::VisibleOutsideMask},
              {24, 16, 2, Interaction::VisibleInsideMask},
              {26, 2, 0, Interaction::None}};
  for (const Art& a : arts) {
    auto* r = GameObject::Create("art")->AddComponent<engine::SpriteRenderer>();
    r->SetSprite(&art);
    r->sortingOrder = a.order;
    r->maskInteraction = a.interaction;
    r->transform()->localPosition = {a.x, a.y, 0};
  }
  for (auto [x, y, order] : {std::tuple{4.0f, 4.0f, 1}, {20.0f, 12.0f, 2}}) {
    auto* m = GameObject::Create("mask")->AddComponent<engine::SpriteMask>();
    m->SetSprite(&shape);
    m->alphaCutoff = 0.5f;
    m->backSortingOrder = m->frontSortingOrder = order;
    m->transform()->localPosition = {x, y, 0};
  }
  GameObject* canvas = engine::RectTransform::CreateUIObject("Canvas", nullptr);
  canvas->AddComponent<engine::Canvas>();
  auto place = [](GameObject* go, float x, float y, float w, float h) {
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x, y});
  };
  GameObject* maskGo = engine::RectTransform::CreateUIObject("mask", canvas->transform());
  place(maskGo, 24, 14, 24, 24);
  maskGo->AddComponent<engine::Image>()->SetSprite(&shape);
  maskGo->AddComponent<engine::Mask>()->SetShowMaskGraphic(false);
  GameObject* inner = engine::RectTransform::CreateUIObject("inner", maskGo->transform());
  place(inner, -4, 4, 40, 12);
  inner->AddComponent<engine::Image>()->SetColor({1, 0.8f, 0.1f, 0.9f});
  Frames(1);

  DrawList list;
  engine::render::BuildFrame(list, kW, kH);
  PixelBuffer shot, reference;
  ASSERT_TRUE(window_->Draw(list, &shot));
  engine::render::SoftwareRasterizer().Draw(list, reference);
  ASSERT_EQ(shot.width, kW);
  int differing = 0, masked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(gstest::Channel(shot.At(x, y), c)) -
                                 int(gstest::Channel(reference.At(x, y), c))));
      differing += d > 3;
      masked += reference.At(x, y) != reference.At(0, kH - 1);
    }
  EXPECT_LE(differing, 8) << "pixels differing by more than 3";
  EXPECT_GT(masked, 200);  // the scene drew something
}

TEST_F(GlWindowTest, ReuploadsATextureWhenItsRevisionChanges) {
  if (!InChild()) return;
  DrawList list;
  list.width = kW;
  list.height = kH;
  AddQuad(list, {0, 0, 4, 4, 0xffffffffu, &tex_});
  PixelBuffer shot;
  ASSERT_TRUE(window_->Draw(list, &shot));
  const uint32_t before = shot.At(1, 1);
  for (size_t i = 0; i < tex_.pixels.size(); i += 4) {
    tex_.pixels[i] = 10;
    tex_.pixels[i + 1] = 20;
    tex_.pixels[i + 2] = 30;
  }
  ASSERT_TRUE(window_->Draw(list, &shot));
  EXPECT_EQ(shot.At(1, 1), before);
  tex_.MarkPixelsChanged();
  ASSERT_TRUE(window_->Draw(list, &shot));
  EXPECT_EQ(shot.At(1, 1), PackColor(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1));
}

}  // namespace
