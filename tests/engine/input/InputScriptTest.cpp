// The input script: parsing (bad lines named by file:line) and replay by game time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "engine/input/InputScript.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "shell/boot/Main.h"

namespace {

using engine::Vector2;
using engine::input::Input;
using engine::input::InputReplay;
using engine::input::InputScript;
using engine::input::KeyPhase;
using engine::input::PointerPhase;
using engine::input::ScriptEvent;

// Nine commands give eleven events because click and key each expand into a press and a release.
// The indices below follow from that: down 0, move 1, up 2, click 3 and 4, scroll 5, key 6 and 7,
// keydown 8, text 9, cancel 10.
TEST(InputScript, ParsesEveryCommand) {
  auto s = InputScript::Parse(
      "# a comment\r\n"
      "\n"
      "0.50 down 360 640\n"
      "  0.55\tmove 380.5 -2 finger 3\n"
      "0.6 up 380 640 button 1\n"
      "1 click 10 20\n"
      "1.1 scroll 5 6 0 -2\n"
      "1.2 key Left Shift \n"
      "1.25 keydown A\n"
      "1.3 text 你好  world \n"
      "1.3 cancel 0 0 finger 0\n",
      "t.txt");
  ASSERT_TRUE(s) << s.error();
  const auto& e = s->events();
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[0].time, 0.5);
  EXPECT_EQ(e[0].pointer.phase, PointerPhase::Down);
  // Without a finger option the pointer id is -1, the mouse; `finger 3` in the next event replaces
  // it.
  EXPECT_EQ(e[0].pointer.pointerId, -1);
  EXPECT_EQ(e[0].pointer.position, (Vector2{360, 640}));
  EXPECT_EQ(e[0].line, 3);
  EXPECT_EQ(e[1].pointer.pointerId, 3);
  EXPECT_EQ(e[1].pointer.position, (Vector2{380.5f, -2}));
  EXPECT_EQ(e[2].pointer.button, 1);
  EXPECT_EQ(e[3].pointer.phase, PointerPhase::Down);
  EXPECT_EQ(e[4].pointer.phase, PointerPhase::Up);
  // Both halves of a click carry the same time, 1.0. Parsing does not spread them out; the replay
  // puts them on separate frames.
  EXPECT_EQ(e[4].time, 1.0);
  EXPECT_EQ(e[5].pointer.phase, PointerPhase::Scroll);
  EXPECT_EQ(e[5].pointer.scrollDelta, (Vector2{0, -2}));
  // A key name may hold blanks inside, but the one after it is dropped, unlike in text, where
  // trailing blanks are part of what is typed.
  EXPECT_EQ(e[6].key.key, "Left Shift");
  EXPECT_EQ(e[6].key.phase, KeyPhase::Down);
  EXPECT_EQ(e[7].key.phase, KeyPhase::Up);
  EXPECT_EQ(e[8].key.key, "A");
  EXPECT_EQ(e[9].kind, ScriptEvent::Kind::Text);
  EXPECT_EQ(e[9].text, "你好  world ") << "text keeps its inner and trailing blanks";
  EXPECT_EQ(e[10].pointer.phase, PointerPhase::Cancel);
}

TEST(InputScript, ABadLineFailsNamingFileAndLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"x down 1 2", "t.in:2: bad time 'x' (seconds, 0 or more)"},
      {"-1 down 1 2", "t.in:2: bad time '-1' (seconds, 0 or more)"},
      {"nan down 1 2", "t.in:2: bad time 'nan' (seconds, 0 or more)"},
      {"0.1 down 1 2", "t.in:2: time 0.1 is before the line above"},
      {"1", "t.in:2: a command must follow the time"},
      {"1 jump 1 2",
       "t.in:2: unknown command 'jump' (down, move, up, cancel, click, scroll, "
       "key, keydown, keyup, text; or a line 'wait log TEXT' or 'wait active PATH')"},
      {"wait", "t.in:2: 'wait' needs 'log TEXT' or 'active PATH'"},
      {"wait for it", "t.in:2: 'wait' needs 'log TEXT' or 'active PATH'"},
      {"wait log   ", "t.in:2: 'wait log' needs the text of a log line"},
      {"wait active", "t.in:2: 'wait active' needs an object's path"},
      {"wait active Panel\n0.2 move 1 1\n0.1 move 1 1",
       "t.in:4: time 0.1 is before the line above"},
      {"1 down 1", "t.in:2: 'down' needs X Y"},
      {"1 down 1 inf", "t.in:2: bad coordinate 'inf'"},
      {"1 down 1 1e9", "t.in:2: bad coordinate '1e9'"},
      {"1 down 1 2 3", "t.in:2: unexpected '3' (finger N or button B)"},
      {"1 down 1 2 finger -1", "t.in:2: bad finger '-1' (0..65535)"},
      {"1 down 1 2 button 3", "t.in:2: bad button '3' (0, 1 or 2)"},
      {"1 down 1 2 finger 1 x", "t.in:2: unexpected 'x'"},
      {"1 scroll 1 2 3", "t.in:2: 'scroll' needs X Y DX DY"},
      {"1 key", "t.in:2: 'key' needs a key name"},
      {"1 text", "t.in:2: 'text' needs the text to type"},
      {"1 text \xff", "t.in:2: not valid UTF-8 text or holds control characters"},
      {"1 text \xe4\xbd", "t.in:2: not valid UTF-8 text or holds control characters"},
      {"1 text \xc0\xaf", "t.in:2: not valid UTF-8 text or holds control characters"},
      {"1 text a\x01", "t.in:2: not valid UTF-8 text or holds control characters"},
  };
  for (const Case& c : cases) {
    auto s = InputScript::Parse(std::string("0.5 move 1 1\n") + c.line + "\n", "t.in");
    ASSERT_FALSE(s) << c.line;
    // The whole message is compared, so any rewording in the parser has to be made here too.
    EXPECT_EQ(s.error(), c.message) << c.line;
  }
  std::string longLine = "1 text " + std::string(5000, 'a');
  auto s = InputScript::Parse(longLine, "t.in");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "t.in:1: line longer than 4096 bytes");
  auto missing = InputScript::Load("/nonexistent/input.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "/nonexistent/input.txt: cannot read the file");
}

// Input is static state, so it is reset before and after each test to keep a held button or key
// from leaking into the next. The fixed clock advances 0.1 s a frame, which lets the tests count
// frames instead of measuring time.
class ReplayTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Input::Reset();
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(0.1));
  }
  void TearDown() override {
    Input::Reset();
    EngineTest::TearDown();
  }
};

TEST_F(ReplayTest, EventsArriveOnTheFrameTheirTimeComesAndPressesSpanTwoFrames) {
  auto s = InputScript::Parse(
      "0.2 down 1 1\n"
      "0.3 move 2 2\n"
      "0.3 up 2 2\n"
      "0.5 click 9 9 finger 0\n"
      "0.5 key Return\n"
      "0.5 text ok\n",
      "r.txt");
  ASSERT_TRUE(s) << s.error();
  // The script is moved into the replay, so `s` must not be read after this. The replay has to
  // exist before the first frame for its times to line up with the frame counts below.
  InputReplay replay(std::move(s.value()));
  // Frame times with a 0.1 s step: 0, 0.1, 0.2, ...
  Frames(2);
  EXPECT_FALSE(Input::GetMouseButton(0));
  Frames(1);  // 0.2
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  // The move and the release are both due at 0.3 and land in this one frame. The release need not
  // wait, because its press was already seen in the frame at 0.2.
  Frames(1);  // 0.3
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{2, 2}));
  // These are the frames at 0.4 and 0.5. The click's release is held back a frame, and the key and
  // text queued behind it wait as well rather than overtake it.
  Frames(2);  // 0.5: the finger goes down; what follows keeps its order, a frame later
  EXPECT_EQ(Input::touchCount(), 1);
  EXPECT_FALSE(Input::GetKey("Return"));
  Frames(1);  // 0.6: the finger lifts, the key goes down
  EXPECT_EQ(Input::GetTouch(0).phase, engine::input::TouchPhase::Ended);
  EXPECT_TRUE(Input::GetKeyDown("Return"));
  // The key's release and the text are still queued: the press took this frame, so its release
  // needs the next one.
  EXPECT_FALSE(replay.finished());
  Frames(1);  // 0.7: the key goes up, then the text
  EXPECT_TRUE(Input::GetKeyUp("Return"));
  EXPECT_EQ(Input::textThisFrame(), "ok");
  EXPECT_TRUE(replay.finished());
}

// A wait holds every later line until its condition; the times after it count from the
// frame it is seen in, and may start again from 0.
TEST_F(ReplayTest, WaitLinesHoldTheReplayAndLaterTimesCountFromTheCondition) {
  auto s = InputScript::Parse(
      "0.1 move 5 5\n"
      "wait log ready to play\n"
      "0.2 move 6 6\n"
      "wait active Root/Panel\n"
      "0 move 7 7\n",
      "w.txt");
  ASSERT_TRUE(s) << s.error();
  engine::GameObject* root = engine::GameObject::Create("Root");
  engine::GameObject* panel = engine::GameObject::Create("Panel");
  panel->transform()->SetParent(root->transform());
  // Inactive from the start, so the second wait cannot be met merely because the object exists.
  panel->SetActive(false);
  InputReplay replay(std::move(s.value()));
  Frames(5);  // 0 .. 0.4
  EXPECT_EQ(Input::mousePosition(), (Vector2{5, 5}));
  EXPECT_EQ(replay.waitingAt(), "w.txt:2: wait log ready to play");
  // One letter short of the awaited text, so a partial match must not release the wait during the
  // frames at 0.5 to 0.7.
  engine::Log::Info("not yet: ready to pla");
  Frames(3);
  EXPECT_EQ(replay.waitingAt(), "w.txt:2: wait log ready to play");
  // The awaited text sits in the middle of this line: containing it is enough.
  engine::Log::Info("the game is ready to play now");  // at 0.7; seen by the frame at 0.8
  Frames(2);                                           // 0.8, 0.9
  EXPECT_EQ(Input::mousePosition(), (Vector2{5, 5})) << "0.2 s after 0.8 is 1.0";
  Frames(1);  // 1.0
  EXPECT_EQ(Input::mousePosition(), (Vector2{6, 6}));
  // The replay moves on to the next wait in the same frame that ran the move before it.
  EXPECT_EQ(replay.waitingAt(), "w.txt:4: wait active Root/Panel");
  Frames(3);
  EXPECT_FALSE(replay.finished()) << "an inactive object does not count";
  panel->SetActive(true);
  // The condition is seen and the move at 0 s after it is played within this single frame.
  Frames(1);
  EXPECT_EQ(Input::mousePosition(), (Vector2{7, 7}));
  EXPECT_TRUE(replay.finished());
  // With no wait pending the description is empty.
  EXPECT_EQ(replay.waitingAt(), "");
}

// The replay belongs to the run, not to a boot: a Restart leaves it where it was, and a wait
// after it sees the objects of the rebooted game.
TEST_F(ReplayTest, ARestartLeavesTheReplayWaitingForTheRebootedGame) {
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // The only source of a Panel in this test is this scene. The wait can therefore end only once
  // the restarted game has loaded it, which is why the data path is set before the restart.
  std::ofstream(app.path() / "Resources" / "main.scene.json")
      << R"({"objects":[{"name":"Panel"}]})";
  engine::Application::SetDataPath(app.str());
  auto s = InputScript::Parse("0 move 2 2\nwait active Panel\n0.1 move 4 4\n", "r.txt");
  ASSERT_TRUE(s) << s.error();
  InputReplay replay(std::move(s.value()));
  Frames(3);
  EXPECT_EQ(Input::mousePosition(), (Vector2{2, 2}));
  // Three frames have passed and no Panel exists yet, so the replay is held here when the restart
  // begins.
  EXPECT_EQ(replay.waitingAt(), "r.txt:2: wait active Panel");
  engine::GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  // The reboot may take several frames, and the last move comes 0.1 s after Panel is seen. The
  // limit of ten frames turns a wait that never ends into a failed check below instead of a hang.
  for (int i = 0; i < 10 && !replay.finished(); ++i) Frames(1);
  EXPECT_TRUE(replay.finished());
  // Reaching 4, 4 shows that the replay carried on after its wait; the first line would have left
  // the pointer at 2, 2.
  EXPECT_EQ(Input::mousePosition(), (Vector2{4, 4}));
}

}  // namespace
