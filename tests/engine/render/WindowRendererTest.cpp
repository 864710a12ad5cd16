// The window backend drawn in-process through SDL's offscreen video driver, checked against
// the software rasteriser on shapes where both must agree exactly.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DrawListBuilder.h"
#include "engine/assets/Asset.h"
#include "engine/input/Input.h"
#include "engine/render/Display.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/runtime/Clipboard.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/UITestSupport.h"
#include "engine/ui/widgets/ScrollRect.h"

namespace {

using engine::render::DrawList;
using engine::render::PackColor;
using engine::render::PixelBuffer;
using engine::render::Shader;
using gstest::AddQuad;

class WindowRendererTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // SDL's own software renderer with no GL library loaded: Mesa, once loaded, leaves
    // allocations behind that the leak checker of sanitizer builds reports at exit.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
    auto w = engine::render::CreateWindowRenderer("test", 32, 24);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_VIDEO_EGL_DRIVER");
    if (!w) GTEST_SKIP() << "SDL cannot open an offscreen window: " << w.error();
    window_ = std::move(w.value());
    tex_.width = 4;
    tex_.height = 4;
    for (int i = 0; i < 16; ++i)
      tex_.pixels.insert(tex_.pixels.end(),
                         {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i % 4 * 80), 255});
  }
  void TearDown() override {
    window_.reset();
    UITest::TearDown();
  }
  DrawList Scene() {
    DrawList list;
    list.width = 32;
    list.height = 24;
    list.clearColor = PackColor(0.1f, 0.2f, 0.3f, 1);
    AddQuad(list, {2, 2, 14, 10, PackColor(1, 0.5f, 0, 1)});
    AddQuad(list, {8, 6, 20, 14, PackColor(0, 0, 1, 0.5f)});  // half over the first
    AddQuad(list, {20, 2, 24, 6, 0xffffffffu, &tex_});        // one texel per pixel
    AddQuad(list, {26, 2, 30, 6, PackColor(1, 1, 1, 1), &tex_, 0, 0, 1, 1, Shader::Gray});
    gstest::QuadSpec clipped{0, 16, 32, 24, PackColor(0, 1, 0, 1)};
    clipped.clip = {true, 4, 18, 10, 4};
    AddQuad(list, clipped);
    // Additive light, untextured (partly over the blue quad) and textured.
    AddQuad(list, {14, 10, 20, 14, PackColor(0.6f, 0.4f, 0.2f, 0.75f)});
    list.commands.back().blend = engine::render::Blend::Additive;
    AddQuad(list, {20, 6, 24, 10, PackColor(1, 1, 1, 0.5f), &tex_});
    list.commands.back().blend = engine::render::Blend::Additive;
    return list;
  }
  // Pixels of the draw list that lie on no quad edge (where backends may round differently).
  static bool Interior(int x, int y) {
    const int xs[] = {2, 8, 14, 20, 24, 26, 30, 4, 14}, ys[] = {2, 6, 10, 14, 16, 18, 22};
    for (int e : xs)
      if (x == e || x == e - 1) return false;
    for (int e : ys)
      if (y == e || y == e - 1) return false;
    return true;
  }

  std::unique_ptr<engine::render::Renderer> window_;
  engine::Texture2D tex_;
};

TEST_F(WindowRendererTest, DrawsWhatTheSoftwareRasterizerDraws) {
  DrawList list = Scene();
  PixelBuffer shot, reference;
  ASSERT_TRUE(window_->Draw(list, &shot));
  engine::render::SoftwareRasterizer().Draw(list, reference);
  ASSERT_EQ(shot.width, 32);
  ASSERT_EQ(shot.height, 24);
  int compared = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      if (!Interior(x, y)) continue;
      ++compared;
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(gstest::Channel(shot.At(x, y), c), gstest::Channel(reference.At(x, y), c), 2)
            << "pixel " << x << "," << y << " channel " << c;
    }
  EXPECT_GT(compared, 120);
}

// Uploads are cached per texture and revision: changed pixels show once marked changed.
// While the window is open the clipboard is SDL's; closing it leaves the process's own text,
// which the window's copies never touched.
TEST_F(WindowRendererTest, TheClipboardIsTheSystemsWhileTheWindowIsOpen) {
  engine::Clipboard::SetText("through SDL");
  EXPECT_EQ(engine::Clipboard::GetText(), "through SDL");
  window_.reset();
  EXPECT_EQ(engine::Clipboard::GetText(), "");
  engine::Clipboard::SetText("in process");
  EXPECT_EQ(engine::Clipboard::GetText(), "in process");
  engine::Clipboard::SetText("");
}

TEST_F(WindowRendererTest, ReuploadsATextureWhenItsRevisionChanges) {
  DrawList list;
  list.width = 32;
  list.height = 24;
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

// Window events reach engine input in the same frame, in screen pixels from the bottom-left.
TEST_F(WindowRendererTest, PumpsWindowEventsIntoInput) {
  using engine::input::Input;
  engine::Screen::SetSize(32, 24);
  engine::render::Display::Use(std::move(window_));
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 5;
  e.button.y = 4;
  push(e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  push(e);
  e = {};
  e.type = SDL_TEXTINPUT;
  std::strcpy(e.text.text, "\xe4\xbd\xa0\xe5\xa5\xbd");
  push(e);
  for (SDL_FingerID finger : {777, 31}) {
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = finger;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.25f;
    push(e);
  }
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  ASSERT_FALSE(Input::pointerEvents().empty());
  EXPECT_EQ(Input::pointerEvents()[0].pointerId, -1);
  EXPECT_EQ(Input::pointerEvents()[0].position, engine::Vector2(5, 20));
  EXPECT_TRUE(Input::GetKeyDown("Return"));
  EXPECT_EQ(Input::textThisFrame(), "\xe4\xbd\xa0\xe5\xa5\xbd");
  int fingers = 0;
  for (const auto& p : Input::pointerEvents())
    if (p.pointerId >= 0) {
      EXPECT_EQ(p.pointerId, fingers++);
      EXPECT_EQ(p.position, engine::Vector2(8, 18));
    }
  EXPECT_EQ(fingers, 2);

  e = {};
  e.type = SDL_FINGERUP;
  e.tfinger.fingerId = 777;
  push(e);
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 5;  // takes the lifted finger's id
  push(e);
  e = {};
  e.type = SDL_QUIT;
  push(e);
  Frames(1);
  ASSERT_EQ(Input::pointerEvents().size(), 2u);
  EXPECT_EQ(Input::pointerEvents()[0].pointerId, 0);
  EXPECT_EQ(Input::pointerEvents()[1].pointerId, 0);
  EXPECT_EQ(Input::pointerEvents()[1].phase, engine::input::PointerPhase::Down);
  EXPECT_TRUE(engine::Application::IsQuitting());
  engine::render::Display::Shutdown();
}

// The wheel scrolls what is under the mouse where the wheel turned, by the steps the window
// reports (the other way round on devices set to "natural" scrolling).
TEST_F(WindowRendererTest, TheMouseWheelScrollsTheViewUnderThePointer) {
  using engine::input::Input;
  using engine::input::PointerPhase;
  engine::Screen::SetSize(32, 24);
  engine::render::Display::Use(std::move(window_));
  engine::Canvas* canvas = MakeCanvas("Canvas");
  engine::Image* view = MakeImage(canvas->transform(), "View", 0, 8, 16, 16);
  view->gameObject()->AddComponent<engine::RectMask2D>();
  engine::Image* content = MakeImage(view->transform(), "Content", 0, 0, 16, 100);
  RT(content)->SetAnchorMin({0, 1});
  RT(content)->SetAnchorMax({1, 1});
  RT(content)->SetPivot({0.5f, 1});
  RT(content)->SetSizeDelta({0, 100});
  RT(content)->SetAnchoredPosition({0, 0});
  auto* scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
  scroll->SetContent(RT(content));
  scroll->SetViewport(RT(view));
  scroll->horizontal = false;
  scroll->inertia = false;
  scroll->movementType = engine::ScrollRect::MovementType::Clamped;
  scroll->scrollSensitivity = 3;
  Frames(1);

  struct Case {
    int mouseX, mouseY, x, y;
    bool flipped;
    engine::Vector2 position, delta;
    float contentY;
  } cases[] = {
      {5, 4, 0, -3, false, {5, 20}, {0, -3}, 9},    // towards the user: down the list
      {5, 4, 1, -2, true, {5, 20}, {-1, 2}, 3},     // flipped: both axes turn round
      {24, 4, 0, -2, false, {24, 20}, {0, -2}, 3},  // beside the view: nothing moves
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = c.x;
    e.wheel.y = c.y;
    e.wheel.mouseX = c.mouseX;
    e.wheel.mouseY = c.mouseY;
    e.wheel.direction = c.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    Frames(1);
    ASSERT_EQ(Input::pointerEvents().size(), 1u);
    const auto& p = Input::pointerEvents()[0];
    EXPECT_EQ(p.pointerId, -1);
    EXPECT_EQ(p.phase, PointerPhase::Scroll);
    EXPECT_EQ(p.position, c.position);
    EXPECT_EQ(p.scrollDelta, c.delta);
    EXPECT_FLOAT_EQ(RT(content)->anchoredPosition().y, c.contentY);
  }
  engine::render::Display::Shutdown();
}

}  // namespace
