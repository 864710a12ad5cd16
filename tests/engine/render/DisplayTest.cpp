/*
 * Runs frames against null, offscreen and recording renderers and checks when a frame is built,
 * when it is drawn and when a screenshot reaches the disk. Registered producers fill a draw list,
 * which Display hands to the renderer in use. Each test picks its renderer with Display::Use,
 * while the fixture registers a counting producer and clears up both. Producers and the display
 * are shared by the whole process, so whatever a test sets up there has to be removed again before
 * the next one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "DrawListBuilder.h"
#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/render/Display.h"

namespace {

using engine::render::Display;
using engine::render::DrawList;

// A 4×2 frame: a red left half, a half-transparent blue right half over a green clear.
void DrawPattern(DrawList& list) {
  list.clearColor = engine::render::PackColor(0, 1, 0, 1);
  gstest::AddQuad(list, {0, 0, 2, 2, engine::render::PackColor(1, 0, 0, 1)});
  // With alpha packed as 128 of 255, the blend over the green clear gives blue 128 and green 127,
  // the numbers the screenshot test reads back.
  gstest::AddQuad(list, {2, 0, 4, 2, engine::render::PackColor(0, 0, 1, 0.5f)});
}

class DisplayTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Screen::SetSize(4, 2);
    // The callback captures the fixture, so TearDown must remove it before the fixture is gone. It
    // is registered without a revision function and is therefore built on each drawn frame.
    producer_ = engine::render::AddProducer(100, [this](DrawList& l) {
      ++built_;
      DrawPattern(l);
    });
  }
  // The producer goes first, so nothing done during the shutdown can call back into the test's
  // state.
  void TearDown() override {
    engine::render::RemoveProducer(producer_);
    Display::Shutdown();
    EngineTest::TearDown();
  }
  std::string Shot() const { return (dir_.path() / "shot.png").string(); }

  int producer_ = 0;
  int built_ = 0;
  gstest::TempDir dir_;
};

TEST_F(DisplayTest, NullRendererNeverBuildsAFrame) {
  Display::Use(engine::render::CreateNullRenderer());
  Frames(3);
  EXPECT_EQ(built_, 0);
  EXPECT_FALSE(Display::RenderFrame());

  // The same producer is still registered, so the count rising from 0 to 3 is due to the renderer
  // alone.
  Display::Use(engine::render::CreateOffscreenRenderer());
  Frames(3);
  EXPECT_EQ(built_, 3);
  Display::Shutdown();
  Frames(2);
  EXPECT_EQ(built_, 3);
}

// The PNG decodes (through the same stb decoder textures use) to the frame's pixels.
TEST_F(DisplayTest, ScreenshotIsTakenAtItsTimeAsAPng) {
  Display::Use(engine::render::CreateOffscreenRenderer());
  // Frame 7 is the first to reach the time, at 6 / 60 = 0.1 s. Frame 6 runs at 5 / 60, about 0.083
  // s, so six frames must leave the shot pending.
  Display::ScheduleScreenshot(Shot(), 0.1);  // frame k runs at (k − 1) / 60 s
  Frames(6);
  EXPECT_FALSE(std::filesystem::exists(Shot()));
  EXPECT_TRUE(Display::screenshotPending());
  engine::LogCapture cap;
  Frames(1);
  ASSERT_TRUE(std::filesystem::exists(Shot()));
  EXPECT_TRUE(cap.Has(engine::LogLevel::Info, "screenshot: wrote " + Shot() + " (4x2)"));
  EXPECT_FALSE(Display::screenshotPending());
  // With the shot already written, finishing has nothing left to do and still reports success.
  EXPECT_TRUE(Display::FinishScreenshot());

  std::ifstream in(Shot(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto decoded = engine::Texture2D::Decode(bytes.str());
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded.value().width, 4);
  ASSERT_EQ(decoded.value().height, 2);
  const auto& px = decoded.value().pixels;
  // Four bytes per pixel in rows of four pixels: at(3, 1, 2) reads byte (1 * 4 + 3) * 4 + 2 = 30,
  // the blue of the last pixel.
  auto at = [&](int x, int y, int c) { return int(px[size_t(y * 4 + x) * 4 + size_t(c)]); };
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(at(0, y, 0), 255);
    EXPECT_EQ(at(1, y, 1), 0);
    EXPECT_EQ(at(2, y, 0), 0);
    EXPECT_EQ(at(3, y, 1), 127);  // green behind half blue
    EXPECT_EQ(at(3, y, 2), 128);
    EXPECT_EQ(at(3, y, 3), 255);
  }
}

TEST_F(DisplayTest, RunEndingBeforeTheScreenshotTimeStillTakesIt) {
  Display::Use(engine::render::CreateOffscreenRenderer());
  Display::ScheduleScreenshot(Shot(), 10);
  Frames(2);
  EXPECT_FALSE(std::filesystem::exists(Shot()));
  // Two frames come nowhere near 10 s, so this call has to take the shot itself.
  EXPECT_TRUE(Display::FinishScreenshot());
  EXPECT_TRUE(std::filesystem::exists(Shot()));

  // Nothing that draws, or nowhere to write: reported, not silently skipped.
  engine::LogCapture cap;
  Display::Use(engine::render::CreateNullRenderer());
  Display::ScheduleScreenshot(Shot(), 0);
  EXPECT_FALSE(Display::FinishScreenshot());
  EXPECT_TRUE(
      cap.Has(engine::LogLevel::Error, "screenshot: no frame could be drawn for " + Shot()));
  Display::Use(engine::render::CreateOffscreenRenderer());
  // The parent folder does not exist, so the write fails during the frame. FinishScreenshot still
  // returns false afterwards: a failed shot is not forgotten once it has been tried.
  std::string bad = (dir_.path() / "missing" / "shot.png").string();
  Display::ScheduleScreenshot(bad, 0);
  Frames(1);
  EXPECT_TRUE(cap.Has(engine::LogLevel::Error, "screenshot: cannot write " + bad));
  EXPECT_FALSE(Display::FinishScreenshot());
}

// The render step draws a frame only when it differs from the one on the target, and builds
// it only when some producer's revision moved.
TEST_F(DisplayTest, UnchangedFramesAreNeitherBuiltNorDrawnAgain) {
  // The fixture's producer has no revision and would cause a build on every frame, hiding what
  // this test measures.
  engine::render::RemoveProducer(producer_);
  engine::Texture2D tex;
  tex.width = tex.height = 1;
  tex.pixels.assign(4, 255);
  uint64_t revision = 1;
  float x = 0;
  int built = 0;
  // Storing the new id in producer_ lets TearDown remove this producer as well. Its callbacks
  // refer to locals of this test, so no frame may run between the end of the body and that
  // removal.
  producer_ = engine::render::AddProducer(
      100,
      [&](DrawList& l) {
        ++built;
        gstest::AddQuad(l, {x, 0, x + 1, 1, 0xffffffffu, &tex});
      },
      [&] { return revision; });
  auto owned = std::make_unique<gstest::RecordingRenderer>();
  // The display takes ownership below; this pointer stays usable only while that renderer is in
  // use.
  gstest::RecordingRenderer* r = owned.get();
  Display::Use(std::move(owned));
  Frames(1);
  ASSERT_EQ(r->drawn.size(), 1u);
  ASSERT_EQ(built, 1);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool builds, draws;
  };
  // The steps build on one another, so their order matters. A new revision with an equal draw list
  // is built but not drawn. The last step moves the quad to x = 3 without telling anyone, so the
  // render step does not notice.
  const Step steps[] = {
      {"nothing changed", [] {}, false, false},
      {"a new revision, the same frame", [&] { ++revision; }, true, false},
      {"a new revision, a moved quad",
       [&] {
         ++revision;
         x = 2;
       },
       true, true},
      {"the texture's pixels changed", [&] { tex.MarkPixelsChanged(); }, true, true},
      {"the target lost its pixels", [&] { r->redraw = true; }, true, true},
      {"the screen resized", [] { engine::Screen::SetSize(8, 4); }, true, true},
      {"a moved quad without a new revision", [&] { x = 3; }, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int builtBefore = built;
    const size_t drawnBefore = r->drawn.size();
    step.change();
    Frames(1);
    EXPECT_EQ(built > builtBefore, step.builds);
    EXPECT_EQ(r->drawn.size() > drawnBefore, step.draws);
  }
  // An explicit frame always draws.
  const size_t drawnBefore = r->drawn.size();
  EXPECT_TRUE(Display::RenderFrame());
  EXPECT_EQ(r->drawn.size(), drawnBefore + 1);
  // The explicit frame was built afresh: it shows the x = 3 that the last step had left unseen.
  EXPECT_EQ(r->drawn.back().vertices[0].x, 3);
}

}  // namespace
