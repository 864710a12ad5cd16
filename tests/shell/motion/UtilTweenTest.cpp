// The tween helpers: what each one moves, with which ease and start values; the slide-out and
// slide-in pair; the pulsing font size and the resize; the bounce hop; paths; scripts' calls,
// bad ease names and missing or destroyed targets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenScript.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITestSupport.h"
#include "shell/motion/UtilTween.h"

using namespace engine;
using engine::tween::Tweens;

namespace {

// Frames are 1/60 s; SetUp spends the clock's first frame, which has no time.
class UtilTweenTest : public gstest::UITest {
 protected:
  // Running tweens, the default ease and tweenCached() are static and outlast a test, so they are
  // reset here; a default ease left over from elsewhere would shift the expected values of the
  // cases that name none.
  void SetUp() override {
    UITest::SetUp();
    Tweens::Clear();
    tween::SetDefaultEase(tween::EaseCurve::Unset);
    UtilTween::tweenCached().clear();
    Frames(1);
  }
  // Callbacks in these tests capture locals of the test body by reference. The body has returned
  // by now, so the tweens that hold them are dropped before the rest is torn down.
  void TearDown() override {
    Tweens::Clear();
    UtilTween::tweenCached().clear();
    UITest::TearDown();
  }
  // The position is set while the object has no parent. A later SetParent(parent, false) keeps
  // these local numbers and lets the world position shift instead.
  static Transform* Object(const std::string& name, Vector3 at = {}) {
    Transform* t = GameObject::Create(name)->transform();
    t->SetLocalPosition(at);
    return t;
  }
};

// The tolerance is strict and applies to each axis alone. A NaN on any axis makes its comparison
// false, so it cannot pass as near.
bool Near(Vector3 a, Vector3 b, float eps = 1e-3f) {
  return std::abs(a.x - b.x) < eps && std::abs(a.y - b.y) < eps && std::abs(a.z - b.z) < eps;
}

TEST_F(UtilTweenTest, HelpersMoveWhatTheyNameWithTheirEases) {
  // Half way through a one-second motion of a child whose parent sits at x = 100; the
  // default ease is OutQuad (0.75 at half time).
  struct Case {
    const char* name;
    // start begins the motion on the child and hands on the completion callback; read picks the
    // value that is compared with half after 0.5 s and with end once the full second is over.
    std::function<void(Transform*, UtilTween::Done)> start;
    std::function<Vector3(Transform*)> read;
    Vector3 half, end;
  };
  auto local = [](Transform* t) { return t->localPosition; };
  const Case cases[] = {
      {"DOMove (4) moves the local position",
       [](Transform* t, auto done) {
         // OutQuad at half time gives 1 - 0.5 * 0.5 = 0.75, so 7.5 of 10. The parent's 100 does
         // not enter, which tells this form from the next one.
         UtilTween::DOMove(t, {10, 0, 0}, 1, done);
       },
       local,
       {7.5f, 0, 0},
       {10, 0, 0}},
      {"DOMove (5) moves the world position",
       [](Transform* t, auto done) {
         // The target is in world space: 110 less the parent's 100 leaves 10 locally, and Linear
         // has covered 5 of that half way.
         UtilTween::DOMove(t, {110, 0, 0}, 1, "Linear", done);
       },
       local,
       {5, 0, 0},
       {10, 0, 0}},
      {"DOLocalMove with a named ease",
       [](Transform* t, auto done) {
         // InQuad at half time gives 0.5 * 0.5 = 0.25, a quarter of 8.
         UtilTween::DOLocalMove(t, {0, 8, 0}, 1, "InQuad", done);
       },
       local,
       {0, 2, 0},
       {0, 8, 0}},
      {"DOLocalMove with an ease number",
       [](Transform* t, auto done) {
         // The ease is passed as text even when it is a number; the expected 2 of 4 at half time
         // is linear progress.
         UtilTween::DOLocalMove(t, {0, 0, 4}, 1, "1", done);
       },
       local,
       {0, 0, 2},
       {0, 0, 4}},
      {"DOScale, default ease",
       [](Transform* t, auto done) {
         // The motion starts from scale 1, so there are 2 units to cover: 1 + 2 * 0.75 = 2.5.
         UtilTween::DOScale(t, {3, 3, 3}, 1, done);
       },
       [](Transform* t) { return t->localScale; },
       {2.5f, 2.5f, 2.5f},
       {3, 3, 3}},
      {"DOLocalRotate takes 360 as a full turn",
       [](Transform* t, auto done) {
         // A full turn ends in the orientation it began with, so the end value alone would pass
         // without any motion. The half value proves the turn: 180 degrees about z carries (1, 0,
         // 0) to (-1, 0, 0).
         UtilTween::DOLocalRotate(t, {0, 0, 360}, 1, "Linear", done);
       },
       [](Transform* t) {
         return t->localRotation * Vector3{1, 0, 0};
       },
       {-1, 0, 0},
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform* parent = Object("parent", {100, 0, 0});
    Transform* t = Object("child");
    t->SetParent(parent, false);
    int done = 0;
    c.start(t, [&] { ++done; });
    Frames(30);
    EXPECT_TRUE(Near(c.read(t), c.half)) << c.read(t).x << " " << c.read(t).y << " " << c.read(t).z;
    EXPECT_EQ(done, 0);
    // One frame more than the 60 that make up a second, so that rounding in the summed frame times
    // cannot leave the motion just short of its end.
    Frames(31);
    EXPECT_TRUE(Near(c.read(t), c.end));
    EXPECT_EQ(done, 1);
    Tweens::Clear();
  }
}

TEST_F(UtilTweenTest, AlphaHelpersForceTheStartAndKeepTheColour) {
  GameObject* canvas = MakeCanvas("Canvas")->gameObject();
  auto* group = canvas->AddComponent<CanvasGroup>();
  Image* image = MakeImage(canvas->transform(), "img", 0, 0, 10, 10);
  image->SetColor({0.2f, 0.4f, 0.6f, 1});

  // Equal ends set the alpha and start nothing.
  EXPECT_EQ(UtilTween::DOUIAlpha(group, 0.3f, 0.3f, 1), nullptr);
  EXPECT_FLOAT_EQ(group->alpha(), 0.3f);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
  // Missing targets give none.
  EXPECT_EQ(UtilTween::DOUIAlpha(nullptr, 0, 1, 1), nullptr);
  EXPECT_EQ(UtilTween::DOImageAlpha(nullptr, 0, 1, 1), nullptr);
  EXPECT_EQ(UtilTween::DoGraphicAlpha(nullptr, 1, 1), nullptr);
  EXPECT_EQ(UtilTween::DoSprite2DAlpha(nullptr, 1, 1), nullptr);

  auto fade = UtilTween::DOImageAlpha(image, 0, 1, 1);
  ASSERT_NE(fade, nullptr);
  // The start value is written by the call itself, before a frame has run: the image had alpha 1
  // until here.
  EXPECT_FLOAT_EQ(image->color().a, 0);
  Frames(15);
  image->SetColor({1, 0, 0, image->color().a});  // the colour changes under the fade
  Frames(46);
  // Red survives to the end, so the fade writes the alpha into the colour it finds on each step
  // and does not restore the one it started with.
  EXPECT_EQ(image->color(), (Color{1, 0, 0, 1}));
  EXPECT_FALSE(Tweens::IsActive(fade->id()));

  auto out = UtilTween::DoGraphicAlpha(image, 0.5f, 1);
  // The ease is replaced before the first step. From the current 1 towards 0.5, Linear is at 0.75
  // half way; the default OutQuad would already be at 0.625.
  tween::Tweens::SetEase(out->id(), tween::EaseCurve::Linear);
  Frames(30);
  EXPECT_NEAR(image->color().a, 0.75f, 1e-3);
}

TEST_F(UtilTweenTest, SlideOutAndInCancelEachOther) {
  GameObject* panel = GameObject::Create("panel");
  Transform* t = panel->transform();

  // Sliding out kills the panel's other tweens, adds a group and fades it after the delay.
  UtilTween::DOLocalMove(t, {0, 50, 0}, 1, "Linear", nullptr);
  Frames(6);
  const float y = t->localPosition.y;
  UtilTween::DOBackAway(t, -200, 1, true, 0.5f);
  auto* group = panel->GetComponent<CanvasGroup>();
  ASSERT_NE(group, nullptr);
  // The waiting fade is filed under the group's instance id, which is how the slide-in finds it
  // later.
  ASSERT_EQ(UtilTween::tweenCached().count(group->GetInstanceID()), 1u);
  Frames(15);
  EXPECT_FLOAT_EQ(t->localPosition.y, y);
  EXPECT_FLOAT_EQ(group->alpha(), 1) << "the fade waits for its delay";
  EXPECT_GT(t->localPosition.x, 0) << "InBack first backs off the other way";

  // Sliding in right away: the pending fade-out dies, the group fades in from where it is
  // (1: nothing to do) and the panel goes back.
  UtilTween::DOBackIn(t, 0, 1, true);
  EXPECT_TRUE(UtilTween::tweenCached().empty());
  // 1.5 s outlasts both the one-second slide and what was left of the fade-out's delay, so a
  // fade-out that had survived would show in the alpha by now.
  Frames(90);
  EXPECT_FLOAT_EQ(group->alpha(), 1);
  EXPECT_NEAR(t->localPosition.x, 0, 1e-4);
  EXPECT_EQ(Tweens::RunningCount(), 0u);

  // Out and in on the y axis with a group already at 0: the fade-out is an empty entry, and
  // sliding in fades to 1 alongside the slide (its own fade survives its kill of the panel's).
  group->SetAlpha(0);
  UtilTween::DOBackAway(t, 300, 0.5f, false, 0);
  // The count has to be checked before the lookup below: operator[] inserts an empty entry for a
  // missing key, and the null check would then pass even if nothing had been filed.
  ASSERT_EQ(UtilTween::tweenCached().count(group->GetInstanceID()), 1u);
  EXPECT_FALSE(UtilTween::tweenCached()[group->GetInstanceID()]);
  Frames(31);
  EXPECT_NEAR(t->localPosition.y, 300, 1e-3);
  UtilTween::DOBackIn(t, 10, 1, false);
  Frames(30);
  EXPECT_GT(group->alpha(), 0.5f);
  Frames(31);
  EXPECT_FLOAT_EQ(group->alpha(), 1);
  EXPECT_NEAR(t->localPosition.y, 10, 1e-3);
}

TEST_F(UtilTweenTest, FontSizeSwingsWhileTheWidgetLives) {
  GameObject* canvas = MakeCanvas("Canvas")->gameObject();
  GameObject* go = RectTransform::CreateUIObject("label", canvas->transform());
  auto* text = go->AddComponent<Text>();
  UtilTween::DoLoopTextFontSize(text, 20, 30, 0.5f);
  EXPECT_EQ(text->fontSize(), 20);
  // Each leg lasts 0.5 s, which is 30 frames, so the checks fall on the turning points: up to 30,
  // back down to 20, up again. A loop that restarted from 20 would not run back down.
  for (int expected : {30, 20, 30}) {
    Frames(30);
    EXPECT_EQ(text->fontSize(), expected);
  }
  // The swing was still going after three legs. The 40 frames cover more than one further leg, so
  // the count can drop to zero only because the label is gone.
  Object::Destroy(go);
  Frames(40);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
  UtilTween::DoLoopTextFontSize(nullptr, 1, 2, 1);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
}

TEST_F(UtilTweenTest, ResizeHandsItsValuesBackEvenAfterTheTransformGoes) {
  GameObject* canvas = MakeCanvas("Canvas")->gameObject();
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy);
    GameObject* go = RectTransform::CreateUIObject("box", canvas->transform());
    auto* rt = static_cast<RectTransform*>(go->transform());
    std::vector<std::tuple<int, int, bool, int>> got;
    // The last four arguments have no part in the resize; they come back unchanged as the
    // callback's arguments, in the same order.
    UtilTween::DoRectTransformSize(
        rt, {10, 20}, {110, 220}, 0.5f,
        [&](int a, int b, bool ok, int c) { got.emplace_back(a, b, ok, c); }, 7, -3, true, 42);
    EXPECT_EQ(rt->sizeDelta(), (Vector2{10, 20}));
    Frames(10);
    // Destruction falls at frame 10 of the 30 that the resize takes. The callback is still due
    // exactly once, as in the undisturbed pass.
    if (destroy) Object::Destroy(go);
    Frames(30);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_tuple(7, -3, true, 42));
    // rt is a plain pointer and must not be read once its object has been destroyed.
    if (!destroy) {
      EXPECT_EQ(rt->sizeDelta(), (Vector2{110, 220}));
    }
  }
  UtilTween::DoRectTransformSize(nullptr, {}, {}, 1, nullptr, 0, 0, false, 0);
  EXPECT_EQ(Tweens::RunningCount(), 0u);
}

TEST_F(UtilTweenTest, BounceHopRisesInAQuarterAndLandsWhileXAndZGoStraight) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local);
    Transform* parent = Object("parent", {0, 0, 1000});
    Transform* t = Object("hopper");
    t->SetParent(parent, false);
    int done = 0;
    // Both ends are the same place: the parent's z of 1000 plus 30 is 1030 in world space, so the
    // local checks below serve both forms.
    Vector3 end = local ? Vector3{60, 0, 30} : Vector3{60, 0, 1030};
    (local ? UtilTween::DOJumpBounceLocal : UtilTween::DOJumpBounce)(
        t, end, 100, 1, [&] { ++done; }, false);
    // A quarter of the second: x is at 60 / 4 = 15 and z at 30 / 4 = 7.5, while y is already at
    // the full height of 100.
    Frames(15);
    EXPECT_TRUE(Near(t->localPosition, {15, 100, 7.5f}, 1e-2f))
        << t->localPosition.x << " " << t->localPosition.y << " " << t->localPosition.z;
    Frames(15);
    EXPECT_LT(t->localPosition.y, 100);
    EXPECT_NEAR(t->localPosition.x, 30, 1e-2);
    Frames(31);
    EXPECT_TRUE(Near(t->localPosition, {60, 0, 30}));
    EXPECT_EQ(done, 1);

    // The hop's target is the transform: killing its tweens stops it.
    (local ? UtilTween::DOJumpBounceLocal : UtilTween::DOJumpBounce)(t, end, 5, 1, nullptr, true);
    // The result is the number of tweens killed. The hop counts as one, although it drives three
    // axes.
    EXPECT_EQ(Tweens::KillTarget(t), 1);
    Tweens::Clear();
  }
}

class UtilTweenScriptTest : public UtilTweenTest {
 protected:
  void TearDown() override {
    Tweens::Clear();  // before the machine the callbacks live in goes
    UtilTweenTest::TearDown();
  }
  void Run(const char* code) {
    // A fatal assertion leaves only this function, so a test goes on after a failed script.
    auto err = lua.Run(code, "=script");
    ASSERT_FALSE(err) << *err;
  }
  lua::LuaState lua;
};

TEST_F(UtilTweenScriptTest, ScriptsReachEveryShapeAndBadEasesRaiseAsSpecified) {
  // A, B, C and CALLS are globals so that the second chunk can read them after the frames have
  // run; U and note are local and end with this chunk. 0 / 0 is NaN, the bad duration.
  Run(R"LUA(
    local U = UtilTween
    CALLS = {}
    local function note(name) return function() CALLS[name] = (CALLS[name] or 0) + 1 end end
    A = GameObject.New("a").transform
    B = GameObject.New("b").transform
    C = GameObject.New("c").transform
    -- Both DOMove forms under one name, chosen by their arguments.
    U.DOMove(A, Vector3.New(1, 0, 0), 0.5)
    U.DOMove(B, Vector3.New(0, 2, 0), 0.5, "Linear", note("b"))
    -- A missing transform calls back at once.
    U.DOLocalMove(nil, Vector3.New(1, 1, 1), 1, "Linear", note("nil"))
    U.DOPathMove(nil, {}, 1, note("nilpath"))
    assert(CALLS["nil"] == 1 and CALLS.nilpath == 1)
    -- An unknown name raises; the move runs on with the default ease and never calls back.
    local ok, e = pcall(U.DOLocalMove, C, Vector3.New(0, 0, 9), 0.5, "Wobble", note("c"))
    assert(not ok and tostring(e):find("unknown ease", 1, true), tostring(e))
    -- DOJump has its completion in place before the ease is read.
    ok, e = pcall(U.DOJump, GameObject.New("j").transform, Vector3.New(4, 0, 0), 2, 0.5,
                  note("jump"), "Nope", 2, false)
    assert(not ok)
    -- Bad durations never start.
    ok, e = pcall(U.DOLocalMove, A, Vector3.New(0, 0, 0), 0 / 0, "Linear", nil)
    assert(not ok and tostring(e):find("duration", 1, true), tostring(e))
    -- Fades come back as tweens scripts can hold.
    local g = GameObject.New("g"):AddComponent("CanvasGroup")
    local f = U.DOUIAlpha(g, 0, 1, 0.5)
    assert(f ~= nil and f:IsPlaying())
    assert(U.DOUIAlpha(g, 1, 1, 0.5) == nil)
  )LUA");
  Frames(31);
  Run(R"LUA(
    assert(math.abs(A.localPosition.x - 1) < 1e-4)
    assert(math.abs(B.position.y - 2) < 1e-4 and CALLS.b == 1)
    assert(math.abs(C.localPosition.z - 9) < 1e-4 and CALLS.c == nil)
    assert(CALLS.jump == 1, "DOJump still completes")
  )LUA");
}

TEST_F(UtilTweenScriptTest, PathsFromTablesReportTheirPointsAndRefuseBadInput) {
  // The path has two legs of 10 units, from the origin to (10, 0, 0) and on to (10, 10, 0). P, Q,
  // REACHED and DONE are globals for the later chunks.
  Run(R"LUA(
    local U = UtilTween
    P = GameObject.New("p").transform
    REACHED = {}
    U.DOLuaPathMove(P, {Vector3.New(10, 0, 0), Vector3.New(10, 10, 0)}, 1, function() DONE = true end,
                    1, false, function(i) REACHED[#REACHED + 1] = i end, true, 4)
    -- Values that are not vectors raise and move nothing.
    Q = GameObject.New("q").transform
    local ok = pcall(U.DOLuaPathMove, Q, {Vector3.New(1, 0, 0), "east"}, 1)
    assert(not ok)
    -- An unknown ease name fails before anything moves.
    ok = pcall(U.DOLuaPathStringEaseMove, Q, {Vector3.New(1, 0, 0)}, 1, nil, "Sideways")
    assert(not ok)
    U.DOLuaPathStringEaseMove(Q, {Vector3.New(0, 6, 0)}, 1, nil, "Linear")
  )LUA");
  // Only P's path and Q's last move are running; neither of the two refused calls left a tween
  // behind.
  EXPECT_EQ(Tweens::RunningCount(), 2u);
  Frames(30);
  // Half way through, P stands on the corner between its equal legs and Q has done 3 of 6. The two
  // literals join into one chunk, which Lua reads as two calls.
  Run("assert(math.abs(P.position.x - 10) < 1e-3 and math.abs(P.position.y) < 1e-3)"
      "assert(math.abs(Q.position.y - 3) < 1e-3, Q.position.y)");
  Frames(31);
  // The callback counts the start as point 0, so a table of two vectors reports three points: 0, 1
  // and 2.
  Run(R"LUA(
    assert(DONE)
    assert(#REACHED == 3 and REACHED[1] == 0 and REACHED[2] == 1 and REACHED[3] == 2,
           table.concat(REACHED, ","))
    assert(math.abs(P.position.y - 10) < 1e-3)
  )LUA");
}

}  // namespace
