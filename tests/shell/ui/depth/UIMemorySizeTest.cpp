// The memory read-out: real figures in order on four lines, the Lua machine's count, the
// frame rate over 60 frames, the warnings at a new high, and too few lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/runtime/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITestSupport.h"
#include "shell/core/Facade.h"
#include "shell/script/LuaManager.h"
#include "shell/ui/depth/UIMemorySize.h"

using namespace engine;

namespace {

// The read-out is tested by building a Memory object with a chosen number of text children,
// running frames and parsing what the component wrote into them. The figures come from the running
// process, so the tests check how they relate to each other and not their exact values. The Lua
// line depends on a manager registered in the shared facade, which is emptied around each test so
// that one test's manager is not found by the next. The frame rate is driven by direct calls with
// fixed frame times.
class UIMemorySizeTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    LuaFramework::AppFacade::SetInstance(nullptr);
    LuaFramework::AppFacade::Instance()->Clear();
    canvas = MakeCanvas("Canvas");
  }
  void TearDown() override {
    LuaFramework::AppFacade::Instance()->Clear();
    LuaFramework::AppFacade::SetInstance(nullptr);
    UITest::TearDown();
  }
  UIMemorySize* Make(int lines) {
    GameObject* go = RectTransform::CreateUIObject("Memory", canvas->transform());
    // The lines are created before the component and not handed to it, so it has to find them
    // among its children; texts keeps them in that order.
    for (int i = 0; i < lines; ++i)
      texts.push_back(RectTransform::CreateUIObject("line", go->transform())->AddComponent<Text>());
    return go->AddComponent<UIMemorySize>();
  }
  Canvas* canvas = nullptr;
  std::vector<Text*> texts;
};

TEST(MemoryFiguresTest, TheFiguresAreRealAndInOrder) {
  const MemoryFigures m = MemoryFigures::Read();
  EXPECT_GT(m.heapInUse, 0);
  EXPECT_GE(m.heapSize, m.heapInUse);
  EXPECT_GT(m.allocated, 0);
  EXPECT_GE(m.reserved, m.allocated);
  EXPECT_EQ(m.reservedFree, m.reserved - m.allocated);
  // 8 MiB more in use shows.
  std::vector<char> more(8 << 20, 1);
  const MemoryFigures after = MemoryFigures::Read();
  // Only half of the 8 MiB is demanded, because other heap use may shrink between the two
  // readings.
  EXPECT_GE(after.heapInUse, m.heapInUse + int64_t(more.size()) / 2);
  // Reading the vector after the second measurement keeps it in use until then.
  EXPECT_EQ(more.back(), 1);
}

TEST_F(UIMemorySizeTest, FourLinesShowTheFiguresAndANewHighIsLogged) {
  GameObject* host = GameObject::Create("GameManager");
  LuaFramework::AppFacade::Instance()->AddManager<LuaFramework::LuaManager>("LuaManager");
  auto* lua =
      LuaFramework::AppFacade::Instance()->GetManager<LuaFramework::LuaManager>("LuaManager");
  ASSERT_NE(lua, nullptr);
  UIMemorySize* m = Make(4);
  // Capture starts before the first frame, since that frame already sets a new high and logs it.
  LogCapture log;
  Frames(1);
  long long heap = -1, inUse = -1, reserved = -1, reservedFree = -1, allocated = -1, kb = -1;
  // sscanf returns how many numbers it converted, so a changed line format fails here and not
  // later as a puzzling value.
  ASSERT_EQ(std::sscanf(texts[0]->text().c_str(), "%lld MB / %lld MB", &heap, &inUse), 2)
      << texts[0]->text();
  ASSERT_EQ(std::sscanf(texts[1]->text().c_str(), "%lld MB / %lld MB / %lld MB", &reserved,
                        &reservedFree, &allocated),
            3)
      << texts[1]->text();
  ASSERT_EQ(std::sscanf(texts[2]->text().c_str(), "%lld KB", &kb), 1) << texts[2]->text();
  // One frame is too few for a rate, which is first worked out on the sixtieth.
  EXPECT_EQ(texts[3]->text(), "FPS 0");
  EXPECT_GE(heap, inUse);
  EXPECT_GT(inUse, 0);
  EXPECT_GT(allocated, 0);
  EXPECT_GE(reserved, allocated);
  // Rounding can break the exact sum: 1.5 + 1.5 = 3 MB shows as 1 + 1 against 3.
  EXPECT_NEAR(double(reserved), double(reservedFree + allocated), 1.0);  // each rounded down
  EXPECT_GT(kb, 0);
  // The script heap can change between the frame and this call, hence the tolerance of 64 KB.
  EXPECT_NEAR(double(kb), double(lua->LuaGCCount()), 64);
  EXPECT_EQ(m->_totalMemorySize, inUse);
  EXPECT_TRUE(log.Has(LogLevel::Warning, "[MemorySize] " + texts[0]->text()));
  EXPECT_TRUE(log.Has(LogLevel::Warning, "[MemorySize] " + texts[1]->text()));
  EXPECT_TRUE(log.Has(LogLevel::Warning, "[MemorySize] " + texts[2]->text()));

  // Below the high seen, nothing is logged; the lines go on being written.
  m->_totalMemorySize = int64_t(1) << 40;
  texts[3]->SetText("-");
  log.Clear();
  Frames(1);
  EXPECT_FALSE(log.Contains("[MemorySize]"));
  EXPECT_EQ(texts[3]->text(), "FPS 0");
  Object::DestroyImmediate(host);
}

TEST_F(UIMemorySizeTest, WithoutTheScriptHostTheLuaLineIsZero) {
  Make(5);
  Frames(1);
  EXPECT_EQ(texts[2]->text(), "0 KB");
  EXPECT_EQ(texts[4]->text(), "");  // a fifth line is left alone
}

TEST_F(UIMemorySizeTest, FewerThanFourLinesAreAnErrorOnceAndNothingIsWritten) {
  Make(3);
  LogCapture log;
  Frames(3);
  // Three frames run but the message is counted once, so it is not repeated each frame.
  EXPECT_EQ(log.Count("UIMemorySize needs four text widgets, Memory has 3"), 1u);
  for (Text* t : texts) EXPECT_EQ(t->text(), "");
}

TEST_F(UIMemorySizeTest, TheRateIsTakenEverySixtiethFrameAndTheCountRestartsAtOne) {
  UIMemorySize& m = *Make(0);
  // Frame times of 1/32 and 1/16 are exact in binary, so the sums carry no rounding error that
  // could push the rounded-up rate one higher.
  for (int i = 0; i < 59; ++i) m.UpdateFps(1.0f / 32);
  EXPECT_EQ(m.fps, 0);
  m.UpdateFps(1.0f / 32);  // 60 frames in 1.875 s
  EXPECT_EQ(m.fps, 32);
  // Restarting at one means the next reading comes after 59 more calls, not 60; the 58 below
  // therefore still leave the old rate standing.
  EXPECT_EQ(m.m_fpsCount, 1);
  for (int i = 0; i < 58; ++i) m.UpdateFps(1.0f / 16);
  EXPECT_EQ(m.fps, 32);
  m.UpdateFps(1.0f / 16);  // the count reaches 60 after 59 more: 59/16 s
  EXPECT_EQ(m.fps, 17);    // ceil(60 / 3.6875)
}

}  // namespace
