// Input state: events queued, applied at the start of the next frame, edges lasting one frame.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "engine/input/Input.h"
#include "engine/lua/LuaState.h"

namespace {

using engine::Vector2;
using engine::input::Input;
using engine::input::KeyEvent;
using engine::input::KeyPhase;
using engine::input::PointerEvent;
using engine::input::PointerPhase;
using engine::input::TouchPhase;

// Input is static state shared by the whole process, so the fixture clears it on both sides of
// each test. Mouse and Finger only queue events; a test has to run Frames before it can see what
// they did.
class InputTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Input::Reset();
  }
  void TearDown() override {
    // Clears Input while the base fixture is still up, the reverse of the order in SetUp.
    Input::Reset();
    EngineTest::TearDown();
  }
  // Mouse events carry pointer id -1, while fingers use ids from 0 up; the button counts only
  // here.
  static void Mouse(PointerPhase ph, float x, float y, int button = 0) {
    Input::Inject(PointerEvent{-1, button, ph, {x, y}, {}});
  }
  static void Finger(int id, PointerPhase ph, float x, float y) {
    Input::Inject(PointerEvent{id, 0, ph, {x, y}, {}});
  }
};

TEST_F(InputTest, MouseButtonEdgesLastOneFrameAndEventsWaitForTheNextFrame) {
  Mouse(PointerPhase::Down, 10, 20);
  EXPECT_FALSE(Input::GetMouseButton(0)) << "queued events apply in the next input step";
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::mousePosition(), (Vector2{10, 20}));
  ASSERT_EQ(Input::pointerEvents().size(), 1u);
  // A frame without new events ends the Down edge but leaves the button held.
  Frames(1);
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::pointerEvents().empty());
  Mouse(PointerPhase::Move, 30, 40);
  Mouse(PointerPhase::Up, 31, 41);
  // Three events share one frame and apply in order, so the position ends at (5, 5) from this
  // press, not at (31, 41) where button 0 was released.
  Mouse(PointerPhase::Down, 5, 5, 1);
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_EQ(Input::mousePosition(), (Vector2{5, 5}));
  EXPECT_EQ(Input::pointerEvents().size(), 3u);
  Frames(1);
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  EXPECT_TRUE(Input::GetMouseButton(1));
}

TEST_F(InputTest, TouchesGoThroughTheirPhasesAndTheMouseFollowsTheFirstFinger) {
  // Finger ids 3 and 7 differ from the touch indexes 0 and 1, so mixing up the two would show.
  Finger(3, PointerPhase::Down, 100, 100);
  Frames(1);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "the first finger presses mouse button 0";
  Finger(7, PointerPhase::Down, 300, 300);
  Frames(1);
  ASSERT_EQ(Input::touchCount(), 2);
  // Finger 3 sent nothing this frame, which alone takes it from Began to Stationary.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 7);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  // The two moves are (4, 3) and (6, 5) from the press at (100, 100), which gives the delta of
  // (10, 8) expected below.
  Finger(3, PointerPhase::Move, 104, 103);
  Finger(3, PointerPhase::Move, 110, 108);
  // Queued last, so a mouse that followed the latest event would end at (290, 300).
  Finger(7, PointerPhase::Move, 290, 300);
  Frames(1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{10, 8})) << "summed over the frame";
  EXPECT_EQ(Input::GetTouch(0).rawPosition, (Vector2{100, 100}));
  EXPECT_EQ(Input::mousePosition(), (Vector2{110, 108})) << "not the second finger";
  Finger(3, PointerPhase::Up, 111, 108);
  Finger(7, PointerPhase::Cancel, 290, 300);
  Frames(1);
  ASSERT_EQ(Input::touchCount(), 2) << "lifted fingers are seen for one frame";
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  Frames(1);
  EXPECT_EQ(Input::touchCount(), 0);
  // An index past the current touches throws instead of giving an empty touch.
  EXPECT_THROW(Input::GetTouch(0), std::runtime_error);
  // A move of a finger that never went down changes nothing.
  Finger(9, PointerPhase::Move, 1, 1);
  Frames(1);
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, AFingerLiftedInTheFrameItWentDownBeginsThenEnds) {
  // What a tap looks like to code polling the first touch each frame: a press needs a
  // frame in Began, a release one in Ended or Canceled, whatever arrived together.
  struct Case {
    PointerPhase end;
    TouchPhase seen;
  } cases[] = {{PointerPhase::Up, TouchPhase::Ended}, {PointerPhase::Cancel, TouchPhase::Canceled}};
  for (const Case& c : cases) {
    // Both cases use finger 2, so the second round also shows that an id can be pressed again once
    // its touch is gone.
    Finger(2, PointerPhase::Down, 50, 60);
    Finger(2, PointerPhase::Move, 55, 60);  // moves before a lift in the same frame are kept
    Finger(2, c.end, 58, 61);
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).rawPosition, (Vector2{50, 60}));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), (Vector2{58, 61})) << "the mouse is where the finger left";
    Frames(1);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, c.seen);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{58, 61}));
    // The delta runs from (55, 60), where the first frame's move ended, to the lift at (58, 61).
    // The lift is therefore counted in the second frame, not the first.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{3, 1}));
    // The mouse release waits with the touch, so Down and Up fall in different frames.
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Frames(1);
    EXPECT_EQ(Input::touchCount(), 0);
  }
  // A finger that rests between frames is stationary, and a move past the press point keeps
  // the press point as the raw position (what a dragged-off tap is told apart by).
  Finger(4, PointerPhase::Down, 10, 10);
  // The first frame gives Began; the second has no event and gives Stationary.
  Frames(2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  Finger(4, PointerPhase::Move, 22, 10);
  Frames(1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).position - Input::GetTouch(0).rawPosition, (Vector2{12, 0}));
}

TEST_F(InputTest, KeysMatchWhateverTheCaseAndTextGathersPerFrame) {
  Input::Inject(KeyEvent{"Return", KeyPhase::Down});
  // Two text events in one frame are joined in the order they arrived.
  Input::InjectText("你");
  Input::InjectText("好");
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown("return"));
  EXPECT_TRUE(Input::GetKey("RETURN"));
  EXPECT_EQ(Input::textThisFrame(), "你好");
  // Pressed as "Return" and released as "return": if the names were not matched without case, the
  // key would stay held.
  Input::Inject(KeyEvent{"return", KeyPhase::Up});
  Frames(1);
  EXPECT_FALSE(Input::GetKey("Return"));
  EXPECT_TRUE(Input::GetKeyUp("Return"));
  EXPECT_TRUE(Input::textThisFrame().empty());
}

TEST_F(InputTest, TheInputStepComesBackAfterTheFrameLoopIsReset) {
  Mouse(PointerPhase::Down, 1, 1);
  Frames(1);
  // The Up below is queued after this reset, so it is seen only if the new loop runs the input
  // step too.
  engine::FrameLoop::Reset();
  // Gives the reset loop a fixed step of 1/60 second, so the next frame does not depend on real
  // time.
  engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
  Mouse(PointerPhase::Up, 2, 2);
  Frames(1);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, ScriptsReadTheState) {
  Finger(0, PointerPhase::Down, 12, 34);
  Frames(1);
  engine::lua::LuaState lua;
  // A failed assert in the script comes back in err. Index 1 is just past the single touch, so the
  // C++ exception has to arrive as a Lua error that pcall can catch.
  auto err = lua.Run(R"LUA(
    assert(Input.GetMouseButtonDown(0) and Input.GetMouseButton(0))
    assert(Input.mousePosition.x == 12 and Input.mousePosition.y == 34)
    assert(Input.touchCount == 1)
    local t = Input.GetTouch(0)
    assert(t.fingerId == 0 and t.phase == TouchPhase.Began and t.position.y == 34)
    assert(not pcall(Input.GetTouch, 1))
  )LUA",
                     "=input");
  // The message is built only when the check fails, so err is dereferenced only when it holds a
  // text.
  EXPECT_FALSE(err) << *err;
}

}  // namespace
