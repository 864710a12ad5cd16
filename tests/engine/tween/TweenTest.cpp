// The tween engine: ease values, loops, chains, kill and complete (also from callbacks),
// destroyed targets, bad input, shortcuts, scripts and the restart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Time.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Shortcuts.h"
#include "engine/tween/Tweens.h"
#include "shell/boot/Main.h"

using namespace engine;
using namespace engine::tween;

namespace {

// NaN compares false with every number, so a plain check for a negative value lets it through. The
// tests for bad input pass it as a case of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Frames are 1/60 s; the first frame of a clock has no time, so SetUp spends it.
class TweenTest : public gstest::EngineTest {
 protected:
  // The running tweens and the default ease are shared by the whole process, so both are reset
  // before the first frame runs; otherwise leftovers of an earlier test would step in that frame.
  void SetUp() override {
    EngineTest::SetUp();
    Tweens::Clear();
    SetDefaultEase(EaseCurve::Unset);
    Frames(1);
  }
  // Tweens made by Float hold `this`, so they are dropped before the fixture goes away.
  void TearDown() override {
    Tweens::Clear();
    SetDefaultEase(EaseCurve::Unset);
    EngineTest::TearDown();
  }
  // A linear tween of `value` to `to` over `seconds`.
  TweenId Float(float to, float seconds) {
    // The getter and setter work on the fixture's own field, so two of these running at once write
    // the same value. The linear ease replaces the default one, which makes the expected value
    // simple arithmetic: 15 of 60 frames towards 10 give 2.5.
    TweenId id = To<float>([this] { return value; }, [this](float v) { value = v; }, to, seconds);
    Tweens::SetEase(id, EaseCurve::Linear);
    return id;
  }
  float value = 0;
};

// Expected eased values at 20, 50 and 80 percent of the way.
struct EaseSample {
  EaseCurve curve;
  double at20, at50, at80;
};

TEST(TweenEase, ValuesMatchTheEquationsAtSamplePoints) {
  // Penner's equations in their (t, b, c, d) form, default overshoot, amplitude and period.
  const EaseSample samples[] = {
      {EaseCurve::Linear, 0.2, 0.5, 0.8},
      {EaseCurve::InQuad, 0.040000000, 0.250000000, 0.640000000},
      {EaseCurve::OutQuad, 0.360000000, 0.750000000, 0.960000000},
      {EaseCurve::InOutQuad, 0.080000000, 0.500000000, 0.920000000},
      {EaseCurve::InCubic, 0.008000000, 0.125000000, 0.512000000},
      {EaseCurve::OutCubic, 0.488000000, 0.875000000, 0.992000000},
      {EaseCurve::InOutQuart, 0.012800000, 0.500000000, 0.987200000},
      {EaseCurve::OutQuint, 0.672320000, 0.968750000, 0.999680000},
      {EaseCurve::InSine, 0.048943484, 0.292893219, 0.690983006},
      {EaseCurve::InOutSine, 0.095491503, 0.500000000, 0.904508497},
      {EaseCurve::InExpo, 0.003906250, 0.031250000, 0.250000000},
      {EaseCurve::InOutExpo, 0.007812500, 0.500000000, 0.992187500},
      {EaseCurve::OutCirc, 0.600000000, 0.866025404, 0.979795897},
      {EaseCurve::InOutCirc, 0.041742431, 0.500000000, 0.958257569},
      {EaseCurve::InBack, -0.046450560, -0.087697500, 0.294197760},
      {EaseCurve::OutBack, 0.705802240, 1.087697500, 1.046450560},
      {EaseCurve::InOutBack, -0.092555656, 0.500000000, 1.092555656},
      {EaseCurve::InBounce, 0.060000000, 0.234375000, 0.697500000},
      {EaseCurve::OutBounce, 0.302500000, 0.765625000, 0.940000000},
      {EaseCurve::InOutBounce, 0.113750000, 0.500000000, 0.886250000},
      {EaseCurve::InElastic, -0.001953125, -0.015625000, -0.125000000},
      {EaseCurve::OutElastic, 1.125000000, 1.015625000, 1.001953125},
      {EaseCurve::InOutElastic, -0.003906250, 0.500000000, 1.003906250},
  };
  for (const EaseSample& s : samples) {
    SCOPED_TRACE(EaseName(s.curve));
    EXPECT_NEAR(Evaluate(s.curve, 0.2), s.at20, 1e-7);
    EXPECT_NEAR(Evaluate(s.curve, 0.5), s.at50, 1e-7);
    EXPECT_NEAR(Evaluate(s.curve, 0.8), s.at80, 1e-7);
  }
  // Every curve starts at 0 and ends at 1, and keeps out-of-range progress in range.
  for (int i = 1; i < kEaseCount; ++i) {
    // The loop begins at 1 because 0 is Unset, which has no curve of its own and reads the
    // default.
    const auto curve = static_cast<EaseCurve>(i);
    SCOPED_TRACE(EaseName(curve));
    EXPECT_NEAR(Evaluate(curve, 0), 0, 1e-9);
    EXPECT_NEAR(Evaluate(curve, 1), 1, 1e-9);
    EXPECT_EQ(Evaluate(curve, -3), Evaluate(curve, 0));
    // NaN progress counts as the start of the curve, so it cannot spread into the tweened value.
    EXPECT_EQ(Evaluate(curve, std::nan("")), Evaluate(curve, 0));
  }
  // The shape parameters move the curves they belong to.
  EXPECT_NEAR(Evaluate(EaseCurve::InBack, 0.5, {.overshoot = 0}), 0.125, 1e-9);  // plain cubic
  EXPECT_NE(Evaluate(EaseCurve::OutElastic, 0.2, {.period = 0.5f}),
            Evaluate(EaseCurve::OutElastic, 0.2));
}

TEST(TweenEase, FlashSwingsTheGivenCount) {
  // For the flash curves the amplitude is the number of swings. Three swings split the progress
  // into thirds that go 0 to 1, 1 to 0 and 0 to 1, so an odd count ends on 1 and an even count on
  // 0.
  const EaseShape three{.amplitude = 3};
  EXPECT_NEAR(Evaluate(EaseCurve::Flash, 1.0 / 3, three), 1, 1e-9);
  EXPECT_NEAR(Evaluate(EaseCurve::Flash, 2.0 / 3, three), 0, 1e-9);
  EXPECT_NEAR(Evaluate(EaseCurve::Flash, 1, three), 1, 1e-9);
  EXPECT_NEAR(Evaluate(EaseCurve::Flash, 1, {.amplitude = 2}), 0, 1e-9);  // even: back home
  // The In form grows its swings, the Out form settles them.
  EXPECT_LT(Evaluate(EaseCurve::InFlash, 1.0 / 3, three),
            Evaluate(EaseCurve::Flash, 1.0 / 3, three));
  // Plain Flash is back at 0 after two thirds, while the Out form stays above it there.
  EXPECT_GT(Evaluate(EaseCurve::OutFlash, 2.0 / 3, three),
            Evaluate(EaseCurve::Flash, 2.0 / 3, three));
}

// A name must match in full, including its case, and a number must be the whole text and lie
// between 0 and 35. Spaces, signs and trailing letters are refused, and the error repeats the text
// it was given.
TEST(TweenEase, NamesNumbersAndTheDefault) {
  struct Case {
    const char* text;
    int number;  // -1: refused
  } cases[] = {{"OutBack", 27}, {"27", 27},      {"0", 0},      {"Unset", 0}, {"InOutFlash", 35},
               {"outback", -1}, {"36", -1},      {"37", -1},    {"", -1},     {"27x", -1},
               {"-1", -1},      {" Linear", -1}, {"Wobble", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto e = ParseEase(c.text);
    ASSERT_EQ(bool(e), c.number >= 0);
    if (e) {
      EXPECT_EQ(static_cast<int>(e.value()), c.number);
    } else {
      EXPECT_NE(e.error().find(c.text), std::string::npos);
    }
  }
  // Every curve's name must parse back to its own number, so a curve added without a matching name
  // fails here.
  for (int i = 0; i < kEaseCount; ++i)
    EXPECT_EQ(static_cast<int>(ParseEase(EaseName(static_cast<EaseCurve>(i))).value()), i);
  // Unset reads the default, which starts as OutQuad and can be changed.
  EXPECT_EQ(Evaluate(EaseCurve::Unset, 0.2), Evaluate(EaseCurve::OutQuad, 0.2));
  // Unset is looked up when it is evaluated, so a changed default takes effect at once.
  SetDefaultEase(EaseCurve::InCubic);
  EXPECT_EQ(Evaluate(EaseCurve::Unset, 0.2), Evaluate(EaseCurve::InCubic, 0.2));
  // Setting the default to Unset restores OutQuad. This test does not use the fixture, so it puts
  // the shared default back itself.
  SetDefaultEase(EaseCurve::Unset);
  EXPECT_EQ(DefaultEase(), EaseCurve::OutQuad);
}

// One row of the loop table: a cycle lasts 60 frames, `loops` of -1 runs without end, and `active`
// tells whether the tween should still exist after `frames`.
struct LoopCase {
  const char* name;
  LoopMode mode;
  int loops;
  int frames;
  float expected;
  bool active;
};

TEST_F(TweenTest, LoopsRestartYoyoAndGoOn) {
  // 0 -> 10 over 1 s, linear.
  const LoopCase cases[] = {
      {"restart, mid second cycle", LoopMode::Restart, 2, 75, 2.5f, true},
      {"yoyo, mid way back", LoopMode::Yoyo, 2, 75, 7.5f, true},
      {"incremental, on from the end", LoopMode::Incremental, 2, 75, 12.5f, true},
      {"restart, ended", LoopMode::Restart, 2, 130, 10, false},
      {"yoyo, back home", LoopMode::Yoyo, 2, 130, 0, false},
      {"incremental, twice the change", LoopMode::Incremental, 2, 130, 20, false},
      {"yoyo for ever, eleventh cycle", LoopMode::Yoyo, -1, 615, 2.5f, true},
      {"yoyo for ever, on the way back", LoopMode::Yoyo, -1, 555, 7.5f, true},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    value = 0;
    int completions = 0;
    TweenId id = Float(10, 1);
    Tweens::SetLoops(id, c.loops, c.mode);
    Tweens::OnComplete(id, [&] { ++completions; });
    Frames(c.frames);
    EXPECT_NEAR(value, c.expected, 1e-3);
    EXPECT_EQ(Tweens::IsActive(id), c.active);
    // Completion fires once, after the last cycle, and not at the end of each.
    EXPECT_EQ(completions, c.active ? 0 : 1);
    // The endless rows would otherwise keep writing the same value during the next row.
    Tweens::Clear();
  }
}

TEST_F(TweenTest, DelayAndUnscaledTime) {
  TweenId id = Float(10, 1);
  Tweens::SetDelay(id, 0.5f);
  // The delay is 30 frames, so after 29 the tween has neither read nor written the value. The
  // later change to 4 becomes its start, and 30 frames of running give 4 + 6 * 0.5 = 7.
  Frames(29);
  EXPECT_EQ(value, 0);  // the start is read after the delay
  value = 4;
  Frames(31);
  EXPECT_NEAR(value, 7, 1e-3);  // half way from 4
  Tweens::Clear();

  value = 0;
  // With game time stopped, the first tween holds its place and stays active, while the unscaled
  // one covers half its second in 30 frames.
  Time::SetTimeScale(0);
  TweenId game = Float(10, 1);
  float other = 0;
  TweenId real = To<float>([&] { return other; }, [&](float v) { other = v; }, 10, 1);
  Tweens::SetEase(real, EaseCurve::Linear);
  Tweens::SetUnscaledTime(real, true);
  Frames(30);
  EXPECT_EQ(value, 0);
  EXPECT_NEAR(other, 5, 1e-3);
  EXPECT_TRUE(Tweens::IsActive(game));
}

// Covers the ways of placing a child. Append puts it after what is already there, Join starts it
// together with the child appended last, and Insert puts it at a given time.
TEST_F(TweenTest, ChainsPlaceByInsertJoinAppendAndIntervals) {
  // A hop that lands with a bounce: x all the way, y up for a quarter, then down.
  GameObject* go = GameObject::Create("hopper");
  Transform* t = go->transform();
  const float d = 1;
  // The chain takes the transform as its target.
  TweenId chain = Tweens::Chain(Handle<Object>(t));
  TweenId x = MoveAxis(t, 0, 100, d);
  Tweens::SetEase(x, EaseCurve::Linear);
  Tweens::Append(chain, x);
  TweenId up = MoveAxis(t, 1, 100, d * 0.25f);
  Tweens::SetEase(up, EaseCurve::OutQuad);
  Tweens::Join(chain, up);
  TweenId down = MoveAxis(t, 1, 0, d * 0.75f);
  Tweens::SetEase(down, EaseCurve::OutBounce);
  // The fall starts at 0.25 s, exactly when the rise ends. Both write y, so from then on the
  // finished rise must leave the axis alone.
  Tweens::Insert(chain, d * 0.25f, down);
  // The chain has an ease of its own over its whole timeline; linear keeps chain time equal to
  // elapsed time, so frame 15 falls on 0.25 s.
  Tweens::SetEase(chain, EaseCurve::Linear);
  int done = 0;
  Tweens::OnComplete(chain, [&] { ++done; });
  EXPECT_EQ(Tweens::RunningCount(), 1u);  // the three run on the chain's timeline

  Frames(15);
  EXPECT_NEAR(t->position().y, 100, 1e-2);
  EXPECT_NEAR(t->position().x, 25, 1e-2);
  Frames(15);
  EXPECT_LT(t->position().y, 100);  // coming down, not held up by the tween that rose
  // This makes 61 frames, one more than the second needs, so a small rounding shortfall in the
  // summed frame times cannot leave the chain unfinished.
  Frames(31);
  EXPECT_NEAR(t->position().x, 100, 1e-3);
  EXPECT_NEAR(t->position().y, 0, 1e-3);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(Tweens::IsActive(chain));

  // An interval pushes what follows; a nested chain runs as one piece of the outer timeline.
  value = 0;
  float b = 0;
  // The outer timeline is 0.5 s of tween, 0.5 s of gap and 0.5 s of nested chain, 1.5 s in all.
  // Frame 60 is where the nested chain begins, so b is still 0; 15 frames later it is half way, at
  // 5.
  TweenId outer = Tweens::Chain();
  Tweens::Append(outer, Float(1, 0.5f));
  Tweens::AppendInterval(outer, 0.5f);
  TweenId inner = Tweens::Chain();
  TweenId tb = To<float>([&] { return b; }, [&](float v) { b = v; }, 10, 0.5f);
  Tweens::SetEase(tb, EaseCurve::Linear);
  Tweens::Append(inner, tb);
  Tweens::SetEase(inner, EaseCurve::Linear);
  Tweens::Append(outer, inner);
  Tweens::SetEase(outer, EaseCurve::Linear);
  EXPECT_FLOAT_EQ(Tweens::Duration(outer), 1.5f);
  Frames(60);
  EXPECT_NEAR(value, 1, 1e-4);
  EXPECT_NEAR(b, 0, 1e-3);
  Frames(15);
  EXPECT_NEAR(b, 5, 1e-2);
}

// An argument that can never fit gives std::invalid_argument: a child that loops for ever has no
// end to place anything after, and a chain that contains itself has no finite timeline. Adding too
// late gives std::logic_error.
TEST_F(TweenTest, ChainsRefuseWhatCannotRunOnATimeline) {
  TweenId chain = Tweens::Chain();
  TweenId forever = Float(1, 1);
  Tweens::SetLoops(forever, -1);
  EXPECT_THROW(Tweens::Append(chain, forever), std::invalid_argument);
  EXPECT_THROW(Tweens::Append(chain, chain), std::invalid_argument);
  TweenId inner = Tweens::Chain();
  Tweens::Append(chain, inner);
  EXPECT_THROW(Tweens::Append(inner, chain), std::invalid_argument);  // no loops of chains
  TweenId started = Float(1, 1);
  // One frame starts both the loose tween and the chain. From then on the tween can't be placed in
  // a chain, and the chain takes no more children.
  Frames(1);
  EXPECT_THROW(Tweens::Append(Tweens::Chain(), started), std::logic_error);
  EXPECT_THROW(Tweens::Append(chain, Float(1, 1)), std::logic_error);  // chain has started
}

// Ending a tween from inside its own callbacks is the delicate part, because the engine is still
// stepping the tween that is being removed.
TEST_F(TweenTest, KillAndCompleteFromOutsideAndFromCallbacks) {
  struct Case {
    const char* name;
    bool complete;
    float value;
    int fired;
  } cases[] = {{"kill", false, 2.5f, 0}, {"kill completing", true, 10, 1}};
  // Fifteen frames bring the value to 2.5. A plain kill leaves it there without a completion,
  // while a completing kill moves it to 10 and fires once. The 30 frames that follow would expose
  // a late write.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    value = 0;
    int fired = 0;
    TweenId id = Float(10, 1);
    Tweens::OnComplete(id, [&] { ++fired; });
    Frames(15);
    Tweens::Kill(id, c.complete);
    Frames(30);
    EXPECT_NEAR(value, c.value, 1e-3);
    EXPECT_EQ(fired, c.fired);
    EXPECT_FALSE(Tweens::IsActive(id));
    Tweens::Complete(id);  // through a stale id: nothing
    EXPECT_EQ(fired, c.fired);
  }

  // Killed from its own step callback: the step that killed it is its last write.
  value = 0;
  TweenId self = Float(10, 1);
  int steps = 0;
  // The step callback runs after the value is written, so the third step has already set 3 / 60 *
  // 10 = 0.5 when it kills the tween. No later step may run.
  Tweens::OnStep(self, [&] {
    if (++steps == 3) Tweens::Kill(self);
  });
  Tweens::OnComplete(self, [] { FAIL() << "a killed tween completed"; });
  Frames(10);
  EXPECT_EQ(steps, 3);
  EXPECT_NEAR(value, 0.5f, 1e-3);

  // Completed from its own step callback: lands on the end, fires once.
  value = 0;
  TweenId finisher = Float(10, 1);
  int completions = 0;
  // Complete is called while the tween is being stepped. The four frames after the first must not
  // fire the completion again.
  Tweens::OnStep(finisher, [&] { Tweens::Complete(finisher); });
  Tweens::OnComplete(finisher, [&] { ++completions; });
  Frames(5);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(completions, 1);

  // A chain killed from inside a child's completion: the children after it never write.
  value = 0;
  float later = 0;
  TweenId chain = Tweens::Chain();
  TweenId first = Float(1, 0.25f);
  // The first child has written its end value of 1 by the time its completion runs. The two
  // children last 30 frames together, so 40 frames would be enough for the second to show up.
  Tweens::OnComplete(first, [&] { Tweens::Kill(chain); });
  Tweens::Append(chain, first);
  TweenId second = To<float>([&] { return later; }, [&](float v) { later = v; }, 5, 0.25f);
  Tweens::Append(chain, second);
  Tweens::OnComplete(chain, [] { FAIL() << "a killed chain completed"; });
  Frames(40);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(later, 0);
  EXPECT_FALSE(Tweens::IsActive(chain));
  EXPECT_EQ(Tweens::RunningCount(), 0u);

  // Completed from outside the frame, with a child whose completion kills everything: the
  // chain's own nodes stay in place until the completion is over (sanitizers watch).
  TweenId outer = Tweens::Chain();
  TweenId a = Float(2, 0.5f);
  // The first child lands on 2 and then kills everything, the chain included. The second child
  // would set the value to 3, so a final 2 shows that the completion stopped there.
  Tweens::OnComplete(a, [] { Tweens::KillAll(); });
  Tweens::Append(outer, a);
  Tweens::Append(outer, Float(3, 0.5f));
  bool outerFired = false;
  Tweens::OnComplete(outer, [&] { outerFired = true; });
  Tweens::Complete(outer);
  EXPECT_FALSE(outerFired);  // killed by its child on the way
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
}

// An exception from a setter must not leave the frame loop. The tween that threw is removed, and
// the other one still gets its 30 steps and reaches 5.
TEST_F(TweenTest, AThrowingSetterEndsOnlyItsOwnTween) {
  TweenId bad =
      To<float>([] { return 0.0f; }, [](float) { throw std::runtime_error("setter"); }, 1, 1);
  TweenId good = Float(10, 1);
  Frames(30);
  EXPECT_FALSE(Tweens::IsActive(bad));
  EXPECT_TRUE(Tweens::IsActive(good));
  EXPECT_NEAR(value, 5, 1e-3);
}

// The tweens made by shortcuts belong to the transform they move, so KillTarget finds them without
// their ids and returns how many it ended. Passing true also moves them to their end values, which
// is why position and scale are exact after six frames.
TEST_F(TweenTest, KillTargetAndPause) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  TweenId moveA = LocalMove(a->transform(), {10, 0, 0}, 1);
  TweenId scaleA = Scale(a->transform(), {2, 2, 2}, 1);
  TweenId moveB = LocalMove(b->transform(), {10, 0, 0}, 1);
  Frames(6);
  EXPECT_EQ(Tweens::KillTarget(a->transform(), true), 2);
  EXPECT_EQ(a->transform()->localPosition, (Vector3{10, 0, 0}));
  EXPECT_EQ(a->transform()->localScale, (Vector3{2, 2, 2}));
  EXPECT_FALSE(Tweens::IsActive(moveA) || Tweens::IsActive(scaleA));
  EXPECT_TRUE(Tweens::IsPlaying(moveB));
  Tweens::Pause(moveB);
  // A paused tween stays active but writes nothing, and Play goes on from the held position
  // instead of starting over.
  const Vector3 held = b->transform()->localPosition;
  Frames(10);
  EXPECT_EQ(b->transform()->localPosition, held);
  EXPECT_FALSE(Tweens::IsPlaying(moveB));
  Tweens::Play(moveB);
  Frames(1);
  EXPECT_GT(b->transform()->localPosition.x, held.x);
  EXPECT_EQ(Tweens::KillTarget(b->transform()), 1);
  EXPECT_EQ(Tweens::KillTarget(nullptr), 0);
}

// Shortcuts know their target and end without a completion when it is destroyed. Tweens built from
// a plain getter and setter have no target the engine can watch, so their functions must check it
// themselves.
TEST_F(TweenTest, DestroyedTargetsNeverGetWritten) {
  // A shortcut on an object destroyed mid-way ends quietly (sanitizers watch the memory).
  GameObject* go = GameObject::Create("doomed");
  TweenId id = LocalMove(go->transform(), {10, 0, 0}, 1);
  bool fired = false;
  Tweens::OnComplete(id, [&] { fired = true; });
  Frames(10);
  Object::Destroy(go);
  Frames(60);
  EXPECT_FALSE(fired);
  EXPECT_FALSE(Tweens::IsActive(id));

  // A getter and setter that guard their target run to the end and fire.
  GameObject* guarded = GameObject::Create("guarded");
  // The handle tests false once the object is gone, so the lambdas can capture it where a raw
  // pointer would dangle. The getter then returns the end value, and the setter does nothing.
  Handle<Transform> h(guarded->transform());
  TweenId g = To<float>([h] { return h ? h->localPosition.x : 10.0f; },
                        [h](float v) {
                          if (h) h->localPosition.x = v;
                        },
                        10, 1);
  bool guardedFired = false;
  Tweens::OnComplete(g, [&] { guardedFired = true; });
  Frames(10);
  Object::Destroy(guarded);
  Frames(60);
  EXPECT_TRUE(guardedFired);

  // A chain whose child's target went away still runs its timeline to the end.
  GameObject* child = GameObject::Create("child");
  TweenId chain = Tweens::Chain();
  Tweens::Append(chain, LocalMove(child->transform(), {1, 1, 1}, 0.5f));
  Tweens::Append(chain, Float(3, 0.5f));
  bool chainFired = false;
  Tweens::OnComplete(chain, [&] { chainFired = true; });
  // The child is destroyed before the chain's first frame. Its half second still counts, so the
  // second child ends at 1 s, within the 70 frames.
  Object::Destroy(child);
  Frames(70);
  EXPECT_TRUE(chainFired);
  EXPECT_EQ(value, 3);
  // A shortcut on a missing object starts nothing.
  EXPECT_FALSE(LocalMove(nullptr, {1, 1, 1}, 1));
}

// Bad numbers are refused when the tween is made or changed, before any frame could write them
// into a transform.
TEST_F(TweenTest, BadDurationsAndTargetsAreRefused) {
  GameObject* go = GameObject::Create("mover");
  Transform* t = go->transform();
  for (float bad : {kNaN, kInf, -kInf, -1.0f}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(LocalMove(t, {1, 1, 1}, bad), std::invalid_argument);
    EXPECT_THROW(Float(1, bad), std::invalid_argument);
    EXPECT_THROW(Tweens::SetDelay(Float(1, 1), bad), std::invalid_argument);
    EXPECT_THROW(Tweens::AppendInterval(Tweens::Chain(), bad), std::invalid_argument);
  }
  // A single bad component is enough to refuse a vector, a rotation or a path point; for Jump the
  // bad number is the height.
  for (float bad : {kNaN, kInf}) {
    EXPECT_THROW(LocalMove(t, {bad, 0, 0}, 1), std::invalid_argument);
    EXPECT_THROW(LocalRotate(t, {0, bad, 0}, 1, RotateMode::Shortest), std::invalid_argument);
    EXPECT_THROW(Float(bad, 1), std::invalid_argument);
    EXPECT_THROW(PathMove(t, {{1, 2, 3}, {bad, 0, 0}}, 1), std::invalid_argument);
    EXPECT_THROW(Jump(t, {1, 1, 1}, bad, 1, 1), std::invalid_argument);
  }
  // The loops above also made valid tweens and chains as arguments for the refused calls. Those
  // are dropped first, so the frames that follow show that no refused move was left running.
  Tweens::Clear();
  Frames(5);
  EXPECT_EQ(t->localPosition, (Vector3{}));

  // No length: the end value and the completion on the first step, looping or not.
  for (int loops : {1, 3, -1}) {
    // A tween without length ends on its first step whatever its loop count. With -1 loops it
    // would otherwise have endless cycles to run through in no time at all.
    SCOPED_TRACE(loops);
    value = 0;
    int fired = 0;
    TweenId id = Float(7, 0);
    Tweens::SetLoops(id, loops);
    Tweens::OnComplete(id, [&] { ++fired; });
    Frames(1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Tweens::RunningCount(), 0u);
  }
  // A chain without children has no length either, and completes on the first frame in the same
  // way.
  TweenId empty = Tweens::Chain();
  bool emptyFired = false;
  Tweens::OnComplete(empty, [&] { emptyFired = true; });
  Frames(1);
  EXPECT_TRUE(emptyFired);
}

TEST_F(TweenTest, RotationsJumpsPathsAndText) {
  GameObject* go = GameObject::Create("spinner");
  Transform* t = go->transform();
  // Literal: 720 about z turns twice, so a quarter of the way is half a turn.
  LocalRotate(t, {0, 0, 720}, 1);
  Tweens::SetEase(TweenId{}, EaseCurve::Linear);  // an empty id: nothing happens
  // Ends the tween started above with the default ease, so the next one is alone in writing the
  // rotation.
  Tweens::KillTarget(t);
  // After 15 frames the turn is 720 * 0.25 = 180 degrees, so the object's up axis points straight
  // down.
  TweenId literal = LocalRotate(t, {0, 0, 720}, 1);
  Tweens::SetEase(literal, EaseCurve::Linear);
  Frames(15);
  Vector3 up = t->localRotation * Vector3{0, 1, 0};
  EXPECT_NEAR(up.y, -1, 1e-3);
  // Completing leaves the rotation at 720 degrees, the same orientation as none, which is where
  // the shortest turn below starts.
  Tweens::Complete(literal);
  // Shortest: the same end orientation is no turn at all.
  TweenId shortest = LocalRotate(t, {0, 0, 720}, 1, RotateMode::Shortest);
  Frames(15);
  up = t->localRotation * Vector3{0, 1, 0};
  EXPECT_NEAR(up.y, 1, 1e-3);
  Tweens::Kill(shortest);

  // One hop of 10 over the straight way, snapped to whole numbers.
  t->localRotation = {};
  t->SetPosition({0, 0, 0});
  // The arguments after the end point are the height, the number of hops, the seconds and the
  // snapping. Half way the hop is at its top, 10.4, which snaps to 10.
  TweenId jump = Jump(t, {20, 0, 0}, 10.4f, 1, 1, true);
  Tweens::SetEase(jump, EaseCurve::Linear);
  Frames(30);
  EXPECT_NEAR(t->position().x, 10, 1e-4);
  EXPECT_NEAR(t->position().y, 10, 1e-4);
  Frames(31);
  EXPECT_EQ(t->position(), (Vector3{20, 0, 0}));

  // A straight path at an even speed, reporting each point as it is reached, facing ahead.
  t->SetPosition({0, 0, 0});
  std::vector<int> reached;
  PathOptions options;
  options.linear = true;
  options.lookAt = true;
  options.onPoint = [&](int i) { reached.push_back(i); };
  // The two legs are 10 units each, counted from the current position, so 20 units in 2 s bring z
  // to 5 after 30 frames. Index 0 reports the starting position, and the given points follow as 1
  // and 2.
  TweenId path = PathMove(t, {{0, 0, 10}, {10, 0, 10}}, 2, options);
  Tweens::SetEase(path, EaseCurve::Linear);
  Frames(30);  // a quarter of the length
  EXPECT_NEAR(t->position().z, 5, 1e-3);
  // The forward axis is turned by the rotation; on the first leg it must point along z.
  const Vector3 facing = t->rotation() * Vector3{0, 0, 1};
  EXPECT_NEAR(facing.z, 1, 1e-3);
  EXPECT_EQ(reached, (std::vector<int>{0}));
  Frames(91);
  EXPECT_NEAR(t->position().x, 10, 1e-3);
  EXPECT_EQ(reached, (std::vector<int>{0, 1, 2}));

  // A curve passes through its points.
  t->SetPosition({0, 0, 0});
  PathOptions curve;
  curve.resolution = 8;
  // The curve from the origin over (5, 5) to (10, 0) is symmetric, so half its length lies at the
  // middle point. The tolerance of 0.5 allows for a curve measured in a limited number of pieces.
  TweenId curved = PathMove(t, {{5, 5, 0}, {10, 0, 0}}, 1, curve);
  Tweens::SetEase(curved, EaseCurve::Linear);
  Frames(30);
  EXPECT_NEAR(t->position().x, 5, 0.5);
  EXPECT_NEAR(t->position().y, 5, 0.5);
  Frames(31);
  EXPECT_NEAR(t->position().x, 10, 1e-3);

  // Text: the end's characters replace the current ones from the front, by code point.
  std::string text = "abcd";
  // The first two characters of the end text take two bytes each. Half of its four code points is
  // two whole characters, while half of its six bytes would cut the second one apart.
  TweenId typing = ToText([&] { return text; }, [&](std::string s) { text = std::move(s); },
                          "\xC3\xA9\xC3\xA9xy", 1);
  Tweens::SetEase(typing, EaseCurve::Linear);
  Frames(30);
  // The literal is split because "c" and "d" are hex digits and would otherwise be read as part of
  // the escape before them.
  EXPECT_EQ(text,
            "\xC3\xA9\xC3\xA9"
            "cd");
  Frames(31);
  EXPECT_EQ(text, "\xC3\xA9\xC3\xA9xy");
}

// Both tweens last a full second, so three frames can't end them on their own; the count drops to
// 0 because of the restart component.
TEST_F(TweenTest, RestartKillsEveryTween) {
  Float(10, 1);
  GameObject* go = GameObject::Create("mover");
  LocalMove(go->transform(), {5, 5, 5}, 1);
  Frames(2);
  ASSERT_EQ(Tweens::RunningCount(), 2u);
  GameObject* restart = GameObject::Create("restart");
  // The component does its work in the frame that follows, not while it is being added.
  restart->AddComponent<LuaFramework::Restart>();
  Frames(1);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
}

TEST_F(TweenTest, ScriptsStartAndControlTweensAndChains) {
  // The machine is local to the test and is destroyed before TearDown runs, so tweens holding
  // script functions have to be cleared inside the test body.
  lua::LuaState lua;
  // MOVER, DONE and CHAIN_DONE are globals because the later chunks read them, and locals end with
  // their chunk. Refused input must arrive as a script error that pcall can catch, with a message
  // naming the problem. The three ways to finish a tween must each run the script's completion
  // before returning, which brings `fired` to 3.
  auto err = lua.Run(R"LUA(
    local go = GameObject.New("scripted")
    MOVER = go.transform
    local t = TweenRef.LocalMove(go.transform, Vector3.New(10, 0, 0), 1)
    assert(t:SetEase("Linear") == t)
    t:OnComplete(function() DONE = true end)
    assert(t:IsPlaying() and t:IsActive())
    local ok, e = pcall(function() t:SetEase("Wobble") end)
    assert(not ok and tostring(e):find("unknown ease", 1, true), tostring(e))
    ok, e = pcall(function() TweenRef.LocalMove(go.transform, Vector3.New(0, 0, 0), 0 / 0) end)
    assert(not ok and tostring(e):find("duration", 1, true), tostring(e))
    assert(TweenRef.LocalMove(nil, Vector3.New(1, 1, 1), 1) == nil)

    local other = GameObject.New("chained").transform
    local c = TweenChain.New()
    c:Append(TweenRef.Scale(other, Vector3.New(2, 2, 2), 0.5))
     :AppendInterval(0.25)
     :Append(TweenRef.LocalMove(other, Vector3.New(0, 3, 0), 0.25))
    c:SetLoops(2, "Yoyo"):OnComplete(function() CHAIN_DONE = true end)
    ok, e = pcall(function() c:SetLoops(2, "Sideways") end)
    assert(not ok and tostring(e):find("loop mode", 1, true), tostring(e))

    -- Completing from a script runs the script's own completion inside the call.
    local fired = 0
    local spare = GameObject.New("spare").transform
    for _, finish in ipairs({function(x) x:Complete() end, function(x) x:Kill(true) end,
                             function() TweenRef.KillTarget(spare, true) end}) do
      local x = TweenRef.LocalMove(spare, Vector3.New(1, 2, 3), 5)
      x:OnComplete(function() fired = fired + 1 end)
      finish(x)
      assert(not x:IsActive())
    end
    assert(fired == 3, fired)
  )LUA",
                     "=tween");
  ASSERT_FALSE(err) << *err;
  // Half of the linear move's second has passed, so x is 5 and its completion has not run.
  Frames(30);
  ASSERT_FALSE(
      lua.Run("assert(math.abs(MOVER.localPosition.x - 5) < 1e-2, MOVER.localPosition.x)"
              "assert(not DONE)",
              "=mid"));
  // One chain cycle is 0.5 + 0.25 + 0.25 = 1 s, and its two loops end after 120 frames; this makes
  // 121. The second cycle runs backwards, so scale and position return to where they began.
  Frames(91);
  err = lua.Run(
      "assert(DONE and CHAIN_DONE)\n"
      "local s = GameObject.Find('chained').transform\n"
      "assert(s.localScale.x == 1 and s.localPosition.y == 0, 'yoyo ends home')",
      "=end");
  EXPECT_FALSE(err) << *err;
  Tweens::Clear();  // before the machine its callbacks live in goes
}

// Runs each value type through script functions, so every value crosses between script and engine
// in both directions on its way.
TEST_F(TweenTest, ScriptGettersAndSettersOfEachShape) {
  lua::LuaState lua;
  // The ends of the double and the long are too large for 32 bits, so a narrower type on the way
  // would show up in the halfway check.
  auto err = lua.Run(R"LUA(
    local T = TweenRef
    local function linear(t) return t:SetEase("Linear") end
    V = {f = 0, d = 0, i = 0, l = 0, v2 = Vector2.New(0, 0), v3 = Vector3.New(0, 0, 0),
         v4 = Vector4.New(0, 0, 0, 0), c = Color.New(1, 1, 1, 1), s = "...."}
    linear(T.ToFloat(function() return V.f end, function(x) V.f = x end, 10, 1))
    linear(T.ToDouble(function() return V.d end, function(x) V.d = x end, 1e10, 1))
    linear(T.ToInt(function() return V.i end, function(x) V.i = x end, 101, 1))
    linear(T.ToLong(function() return V.l end, function(x) V.l = x end, 2000000000000, 1))
    linear(T.ToVector2(function() return V.v2 end, function(x) V.v2 = x end, Vector2.New(2, 4), 1))
    linear(T.ToVector3(function() return V.v3 end, function(x) V.v3 = x end, Vector3.New(2, 4, 6), 1))
    linear(T.ToVector4(function() return V.v4 end, function(x) V.v4 = x end, Vector4.New(2, 4, 6, 8), 1))
    linear(T.ToColor(function() return V.c end, function(x) V.c = x end, Color.New(0, 0, 0, 0), 1))
    linear(T.ToText(function() return V.s end, function(x) V.s = x end, "done", 1))
    V.r = RectOffset.New()
    linear(T.ToRectOffset(function() return V.r end, function(x) V.r = x end,
                          RectOffset.New(10, 20, 30, 40), 1))
  )LUA",
                     "=shapes");
  ASSERT_FALSE(err) << *err;
  Frames(30);
  // Half of 101 is 50.5, so either neighbouring integer is accepted. The two large values are
  // divided by their ends before the comparison, as the tolerance of 0.01 is absolute. The text
  // has two of its four characters replaced, and the offsets 10 and 40 stand at 5 and 20.
  err = lua.Run(R"LUA(
    local function near(a, b) return math.abs(a - b) < 1e-2 end
    assert(near(V.f, 5), V.f)
    assert(near(V.d / 1e10, 0.5), V.d)
    assert(V.i == 51 or V.i == 50, V.i)
    assert(near(V.l / 2000000000000, 0.5), V.l)
    assert(near(V.v2.x, 1) and near(V.v2.y, 2))
    assert(near(V.v3.x, 1) and near(V.v3.z, 3))
    assert(near(V.v4.w, 4))
    assert(near(V.c.r, 0.5) and near(V.c.a, 0.5))
    assert(V.s == "do..", V.s)
    assert(V.r.left == 5 and V.r.bottom == 20, V.r.left)
  )LUA",
                "=halfway");
  EXPECT_FALSE(err) << *err;
  // The tweens still have half a second to run and hold functions of the local machine, so they go
  // first.
  Tweens::Clear();
}

}  // namespace
