// Keyframe animation: key interpolation, clip and controller files (good and bad, also through
// bundles and layouts), events, transitions, speed, destroyed objects, scripts and the restart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/assets/AssetBundle.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Image.h"
#include "shell/boot/Main.h"
#include "shell/ui/bind/ILabel.h"

using namespace engine;
using namespace engine::anim;

namespace animtest {

// Notes every event it receives as "method:argument"; can destroy its object on one.
class EventNotes : public Component {
  GS_OBJECT(EventNotes, Component)

 public:
  // The note is written before the destroy is asked for, so "Hit:destroy" is kept even though the
  // object is on its way out. Object::Destroy is used here rather than DestroyImmediate, because
  // the caller is the animator of the very object that goes.
  void Hit(const std::string& arg) {
    notes.push_back("Hit:" + arg);
    if (arg == "destroy") Object::Destroy(gameObject());
  }
  void Ping() { notes.push_back("Ping"); }
  std::vector<std::string> notes;
  // Written by a curve that names this component and field in its JSON, not by C++ code. It starts
  // at 0 so that a curve that failed to reach it shows up as a wrong value.
  float power = 0;
};

// The strings given here are what the clips' JSON refers to: "method":"Hit", "method":"Ping" and
// "component":"EventNotes" with "field":"power". Renaming one means changing the clips below as
// well. Hit takes the event's "argument" and Ping takes none, so both shapes of event call are
// covered.
GS_REGISTRATION {
  reflect::ClassBuilder<EventNotes>("EventNotes")
      .Base<Component>()
      .Hidden()
      .Method("Hit", &EventNotes::Hit, {"arg"})
      .Method("Ping", &EventNotes::Ping)
      .Field("power", &EventNotes::power);
}

}  // namespace animtest

namespace {

using animtest::EventNotes;

// NaN compares false with every number, so a check written as v < 0 would let it through. The
// tests pass it to show that it is refused explicitly.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The fixture keeps the parsed assets alive, while controllers and animators are handed plain
// pointers to them. A test must therefore make its clips and controllers through the helpers, or
// keep them alive itself for as long as an animator plays them.
class AnimatorTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // With that frame spent here, frame counts in the tests convert directly to time: Frames(10)
    // is 10/60 s.
    Frames(1);  // the clock's first frame has no time
  }
  // A controller of one layer whose states play the given clips (state i plays clips[i]).
  AnimatorController* Controller(const std::string& json, std::vector<AnimationClip*> clips) {
    // An ASSERT macro returns without a value, which a helper returning a pointer cannot do. So
    // the failure is recorded with EXPECT and the caller gets nullptr.
    auto c = AnimatorController::Parse(json);
    EXPECT_TRUE(c) << c.error();
    if (!c) return nullptr;
    // The test JSON names no clips, so they are attached by position. The list may be shorter than
    // the layer's states but must not be longer, as the index is not checked.
    for (size_t i = 0; i < clips.size(); ++i) (*c)->layers[0].states[i].clip = clips[i];
    owned.push_back(std::move(*c));
    // The pointer is read back from the list because the move emptied the result. It stays valid
    // when the list grows: only the unique_ptrs move, not the assets they own.
    return static_cast<AnimatorController*>(owned.back().get());
  }
  AnimationClip* Clip(const std::string& json) {
    auto c = AnimationClip::Parse(json);
    EXPECT_TRUE(c) << c.error();
    if (!c) return nullptr;
    owned.push_back(std::move(*c));
    return static_cast<AnimationClip*>(owned.back().get());
  }
  // An object with an animator playing a one-state controller of clip, and event notes.
  Animator* Playing(AnimationClip* clip, GameObject** out = nullptr) {
    GameObject* go = GameObject::Create("hero");
    go->AddComponent<EventNotes>();
    auto* a = go->AddComponent<Animator>();
    // The controller has a single state and no default or transitions, so the clip plays from its
    // start on the first step.
    a->SetController(Controller(R"({"layers":[{"states":[{"name":"only"}]}]})", {clip}));
    if (out) *out = go;
    return a;
  }
  std::vector<std::unique_ptr<Asset>> owned;
};

struct InterpCase {
  const char* name;
  const char* key;  // the first of two keys, 0 at t=0 to 10 at t=1
  float at;
  float expected;
};

// The key under test is joined with a fixed second key [1, 10], so the linear case at 0.25 gives
// 2.5. The four bezier numbers are x1, y1, x2, y2 of the control points in a unit square, and the
// curve's y is scaled to the values: 7/8 of 10 is 8.75. With [0,0,1,1], x(s) and y(s) are the same
// polynomial, so the result is linear. Outside the keys the nearest key's value holds.
TEST(AnimCurve, KeysInterpolateLinearConstantAndBezier) {
  const InterpCase cases[] = {
      {"linear mid way", R"([0, 0])", 0.25f, 2.5f},
      {"constant holds", R"({"t":0,"v":0,"interp":"constant"})", 0.99f, 0},
      // x(s) = s^3, y(s) = 1 - (1-s)^3: at x = 1/8, s = 1/2 and y = 7/8.
      {"bezier off the line", R"({"t":0,"v":0,"interp":"bezier","bezier":[0,1,0,1]})", 0.125f,
       8.75f},
      {"bezier on the diagonal is linear", R"({"t":0,"v":0,"interp":"bezier","bezier":[0,0,1,1]})",
       0.3f, 3},
      {"before the first key", R"([0.5, 4])", 0.1f, 4},
      {"after the last key", R"([0, 0])", 3, 10},
  };
  for (const InterpCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip =
        AnimationClip::Parse(std::string(R"({"curves":[{"property":"position.x","keys":[)") +
                             c.key + R"(, [1, 10]]}]})");
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_NEAR((*clip)->curves()[0].Evaluate(c.at), c.expected, 1e-4);
  }
  // Keys near a float's limits, with a Bézier overshooting them, still give finite values.
  auto huge = AnimationClip::Parse(
      R"({"curves":[{"property":"position.x","keys":[
          {"t":0,"v":-3e38,"interp":"bezier","bezier":[0,-9,1,9]},[1,3e38]]}]})");
  // The two values lie 6e38 apart, more than a float can hold (about 3.4e38), so a plain float
  // subtraction would already give infinity. The control points at -9 and 9 push the curve further
  // out still.
  ASSERT_TRUE(huge) << huge.error();
  for (float t : {0.05f, 0.5f, 0.95f})
    EXPECT_TRUE(std::isfinite((*huge)->curves()[0].Evaluate(t))) << t;
}

struct BadCase {
  const char* name;
  const char* json;
  const char* error;
};

// Two kinds of message are expected. Text that is not JSON is reported by line and column: in the
// first case, column 15 is the quote that opens "alpha", where a colon was due. Valid JSON with
// bad content is reported by its path in the file. 1e300 is of the second kind: it is proper JSON
// but too large for a float.
TEST(AnimFiles, BadClipsAndControllersFailWithTheirPlace) {
  const BadCase clips[] = {
      {"syntax", "{\"curves\": [\n  {\"property\" \"alpha\"}]}", "line 2, column 15"},
      {"NaN key", R"({"curves":[{"property":"alpha","keys":[[0, NaN]]}]})",
       "line 1, column 44: Invalid value"},
      {"huge key", R"({"curves":[{"property":"alpha","keys":[[0, 1e300]]}]})",
       "curves[0].keys[0][1]: a finite number"},
      {"unknown property", R"({"curves":[{"property":"wobble","keys":[]}]})",
       "curves[0].property: unknown \"wobble\""},
      {"keys out of order", R"({"curves":[{"property":"alpha","keys":[[1,0],[0.5,1]]}]})",
       "curves[0].keys[1]: keys run in time order"},
      {"sprite index", R"({"curves":[{"property":"sprite","sprites":["a"],"keys":[[0,1]]}]})",
       "an index into \"sprites\""},
      {"event without a method", R"({"events":[{"time":0.5}]})", "events[0].method"},
  };
  for (const BadCase& c : clips) {
    SCOPED_TRACE(c.name);
    auto r = AnimationClip::Parse(c.json);
    ASSERT_FALSE(r);
    // A part of the message is enough to match, so its wording may grow as long as the place and
    // the reason stay in it.
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
  // Column 13 in the syntax case is the brace that closes the object while the list is still open.
  const BadCase controllers[] = {
      {"syntax", "{\"layers\": [}", "line 1, column 13"},
      {"no layers", "{}", "\"layers\" is missing"},
      {"unknown target",
       R"({"layers":[{"states":[{"name":"a"}],"transitions":[{"to":"b","trigger":"t"}]}]})",
       "layers[0].transitions[0].to: no state \"b\""},
      {"no condition", R"({"layers":[{"states":[{"name":"a"}],"transitions":[{"to":"a"}]}]})",
       "waits for a trigger, a bool or an exit time"},
      {"negative speed", R"({"layers":[{"states":[{"name":"a","speed":-1}]}]})",
       "layers[0].states[0].speed"},
  };
  for (const BadCase& c : controllers) {
    SCOPED_TRACE(c.name);
    auto r = AnimatorController::Parse(c.json);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

// Clips built in code do not pass through Parse, so AddKey and AddEvent have to do their own
// checks.
TEST(AnimFiles, CodeRefusesNaNKeysAndTimes) {
  AnimationClip clip;
  Curve& c = clip.AddCurve("", Channel::PositionX);
  EXPECT_THROW(AnimationClip::AddKey(c, kNaN, 1), std::invalid_argument);
  EXPECT_THROW(AnimationClip::AddKey(c, 0, kNaN), std::invalid_argument);
  EXPECT_THROW(clip.AddEvent(kNaN, "Hit"), std::invalid_argument);
  // A refused call must throw before it stores anything, leaving the clip as it was.
  EXPECT_TRUE(c.keys.empty());
  EXPECT_TRUE(clip.events().empty());
}

// The clip gives no length, and its last keys at 1 s make it one second long, so the values after
// 0.25 s are a quarter of the way: y is 1, the angle 22.5, the scale 1 + 2 x 0.25 = 1.5, the alpha
// 0.75 and power 25. The curve for "nowhere" finds no object and must not stop the others.
TEST_F(AnimatorTest, ChannelsWriteTheirTargetsAndMissingPartsAreSkipped) {
  AnimationClip* clip = Clip(R"({"loop":false,"curves":[
      {"property":"position.y","keys":[[0,0],[1,4]]},
      {"path":"arm","property":"rotation.z","keys":[[0,0],[1,90]]},
      {"path":"arm/hand","property":"scale.x","keys":[[0,1],[1,3]]},
      {"path":"arm","property":"alpha","keys":[[0,1],[1,0]]},
      {"path":"arm/hand","property":"active","keys":[[0,1],[0.5,0]]},
      {"component":"EventNotes","field":"power","keys":[[0,0],[1,100]]},
      {"path":"nowhere","property":"position.x","keys":[[0,0],[1,1]]}]})");
  GameObject* hero = nullptr;
  Animator* a = Playing(clip, &hero);
  // The children are added after the controller was set and are still animated, so a path need not
  // resolve at the time of SetController.
  GameObject* arm = GameObject::Create("arm");
  arm->transform()->SetParent(hero->transform());
  auto* img = arm->AddComponent<Image>();
  GameObject* hand = GameObject::Create("hand");
  hand->transform()->SetParent(arm->transform());
  a->Step(0.25f);
  EXPECT_NEAR(hero->transform()->localPosition.y, 1, 1e-4);
  EXPECT_NEAR(arm->transform()->localEulerAngles().z, 22.5f, 1e-3);
  EXPECT_NEAR(hand->transform()->localScale.x, 1.5f, 1e-4);
  EXPECT_NEAR(img->color().a, 0.75f, 1e-4);
  // At 0.25 s the curve is between its keys and the hand is still active. The next step reaches
  // 0.75 s, past the key at 0.5 that switches it off.
  EXPECT_TRUE(hand->activeSelf());
  EXPECT_NEAR(hero->GetComponent<EventNotes>()->power, 25, 1e-3);
  a->Step(0.5f);
  EXPECT_FALSE(hand->activeSelf());
  a->Step(5);  // past the end of a clip that does not loop: its last pose stays
  EXPECT_NEAR(hero->transform()->localPosition.y, 4, 1e-4);
  // 0.25 + 0.5 + 5 s over a one-second clip is 5.75. The pose stops at the end, but the normalized
  // time keeps counting.
  EXPECT_NEAR(a->NormalizedTime(), 5.75f, 1e-4);
}

struct EventCase {
  const char* name;
  bool loop;
  // Passed to Step one after the other, in seconds, on the same animator.
  std::vector<float> steps;
  std::vector<std::string> expected;
};

TEST_F(AnimatorTest, EventsFireOnceAtTheirTimeAlsoWhenJumpedOverAndOnWrap) {
  // An event fires when a step reaches or passes its time. In the wrap case, 0.85 s passes the
  // events at 0 and 0.5, then 0.3 s more goes to 1.15 and passes 0.9 and the next cycle's start. A
  // step of 2.05 s passes 0, 0.5, 0.9, 1, 1.5, 1.9 and 2, seven in all. The event at 0 fires on
  // the first step even if that step has no length, and does not fire again while time stands
  // still.
  const EventCase cases[] = {
      {"small steps", true, {0.2f, 0.2f, 0.2f}, {"Hit:start", "Hit:mid"}},
      {"one step over two events", false, {0.95f}, {"Hit:start", "Hit:mid", "Ping"}},
      {"exactly on the time", false, {0.5f}, {"Hit:start", "Hit:mid"}},
      {"wrap", true, {0.85f, 0.3f}, {"Hit:start", "Hit:mid", "Ping", "Hit:start"}},
      {"two cycles in one step",
       true,
       {2.05f},
       {"Hit:start", "Hit:mid", "Ping", "Hit:start", "Hit:mid", "Ping", "Hit:start"}},
      {"no repeat after the end", false, {0.95f, 1, 1}, {"Hit:start", "Hit:mid", "Ping"}},
      {"standing still", true, {0, 0}, {"Hit:start"}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The events are listed out of time order on purpose, while the expected notes are in time
    // order.
    AnimationClip* clip = Clip(std::string(R"({"length":1,"loop":)") + (c.loop ? "true" : "false") +
                               R"(,"events":[{"time":0.9,"method":"Ping"},
                                  {"time":0,"method":"Hit","argument":"start"},
                                  {"time":0.5,"method":"Hit","argument":"mid"}]})");
    GameObject* go = nullptr;
    Animator* a = Playing(clip, &go);
    for (float s : c.steps) a->Step(s);
    EXPECT_EQ(go->GetComponent<EventNotes>()->notes, c.expected);
    // Removed at once, so that the next case starts without this hero and its animator.
    Object::DestroyImmediate(go);
  }
}

TEST_F(AnimatorTest, ALongStepOverATinyLoopFiresABoundedNumberOfEvents) {
  // One second is a million cycles of this clip, and the second step is a million times longer
  // still. Firing Ping for each cycle would stall the frame.
  AnimationClip* clip = Clip(R"({"length":1e-6,"events":[{"time":0,"method":"Ping"}]})");
  GameObject* go = nullptr;
  Animator* a = Playing(clip, &go);
  a->Step(1);
  a->Step(1e6f);
  // Five cycles' starts a step at most: the cycle it leaves off in and four before it.
  EXPECT_LE(go->GetComponent<EventNotes>()->notes.size(), 10u);
  // The limit must not silence the clip: two steps leave at least two notes.
  EXPECT_GE(go->GetComponent<EventNotes>()->notes.size(), 2u);
}

TEST_F(AnimatorTest, EventsRunInTheFrameLoopAndAReceiverMayDestroyTheObject) {
  // Both events are due at 0.25 s, so a Ping is still pending when Hit asks for the object's
  // destruction. The notes are not compared, as what matters is that the animator gets through
  // this.
  AnimationClip* clip = Clip(
      R"({"length":1,"curves":[{"property":"position.x","keys":[[0,0],[1,1]]}],
          "events":[{"time":0.25,"method":"Hit","argument":"destroy"},
                    {"time":0.25,"method":"Ping"}]})");
  GameObject* go = nullptr;
  Animator* a = Playing(clip, &go);
  // The handle turns false once the object is gone. The plain pointer does not, so go must not be
  // used after the second run of frames.
  Handle<GameObject> alive(go);
  Frames(10);  // 1/6 s
  EXPECT_NEAR(go->transform()->localPosition.x, 10 / 60.0f, 1e-4);
  EXPECT_EQ(Animator::Count(), 1u);
  Frames(10);  // past 0.25 s: the receiver destroys the object
  EXPECT_FALSE(alive);
  Frames(2);
  EXPECT_EQ(Animator::Count(), 0u);
  (void)a;
}

TEST_F(AnimatorTest, DestroyedCurveTargetsAreSkipped) {
  AnimationClip* clip =
      Clip(R"({"curves":[{"path":"arm","property":"position.x","keys":[[0,0],[1,1]]},
      {"property":"position.y","keys":[[0,0],[1,1]]}]})");
  GameObject* hero = nullptr;
  Animator* a = Playing(clip, &hero);
  GameObject* arm = GameObject::Create("arm");
  arm->transform()->SetParent(hero->transform());
  // This first step plays the arm's curve while the arm exists. The next one, after the arm is
  // destroyed, must skip that curve and still bring the hero's own to 0.2.
  a->Step(0.1f);
  Object::DestroyImmediate(arm);
  a->Step(0.1f);
  EXPECT_NEAR(hero->transform()->localPosition.y, 0.2f, 1e-4);
}

struct TransitionCase {
  const char* name;
  const char* transition;
  // Called after the controller is set and before the single step, so it shows what that step
  // sees. A plain function pointer is enough because the lambdas capture nothing.
  void (*act)(Animator&);
  float step;
  const char* expected;
};

// The clip is one second long, so a step of 0.5 s lands exactly on an exitTime of 0.5, and
// reaching it counts. Conditions given together must all hold: a trigger with an exit time stays
// in idle at 0.2. A bool condition waits for true unless "is" says false.
TEST_F(AnimatorTest, TransitionsOnTriggersBoolsAndExitTime) {
  const TransitionCase cases[] = {
      {"trigger", R"({"from":"idle","to":"run","trigger":"go"})",
       [](Animator& a) { a.SetTrigger("go"); }, 0.1f, "run"},
      {"no trigger", R"({"from":"idle","to":"run","trigger":"go"})", [](Animator&) {}, 0.1f,
       "idle"},
      {"reset trigger", R"({"from":"idle","to":"run","trigger":"go"})",
       [](Animator& a) {
         a.SetTrigger("go");
         // Triggers are looked at during a step, so one that is set and reset before it leaves no
         // trace.
         a.ResetTrigger("go");
       },
       0.1f, "idle"},
      {"bool true", R"({"from":"idle","to":"run","bool":"moving"})",
       [](Animator& a) { a.SetBool("moving", true); }, 0.1f, "run"},
      {"bool awaited false", R"({"from":"idle","to":"run","bool":"moving","is":false})",
       [](Animator& a) { a.SetBool("moving", true); }, 0.1f, "idle"},
      {"exit time not reached", R"({"from":"idle","to":"run","exitTime":0.5})", [](Animator&) {},
       0.4f, "idle"},
      {"exit time reached", R"({"from":"idle","to":"run","exitTime":0.5})", [](Animator&) {}, 0.5f,
       "run"},
      {"trigger waits for the exit time",
       R"({"from":"idle","to":"run","trigger":"go","exitTime":0.5})",
       [](Animator& a) { a.SetTrigger("go"); }, 0.2f, "idle"},
      {"from any state", R"({"from":"any","to":"run","trigger":"go"})",
       [](Animator& a) { a.SetTrigger("go"); }, 0.1f, "run"},
  };
  AnimationClip* clip = Clip(R"({"length":1})");
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = GameObject::Create("hero");
    auto* a = go->AddComponent<Animator>();
    a->SetController(Controller(std::string(R"({"layers":[{"default":"idle","states":[
        {"name":"idle"},{"name":"run"}],"transitions":[)") +
                                    c.transition + "]}]}",
                                {clip, clip}));
    c.act(*a);
    a->Step(c.step);
    // The state has changed by the end of the same step that met the condition.
    EXPECT_EQ(a->StateName(), c.expected);
    Object::DestroyImmediate(go);
  }
}

TEST_F(AnimatorTest, ATriggerIsUsedUpByTheTransitionThatTakesIt) {
  AnimationClip* clip = Clip(R"({"length":1})");
  GameObject* go = GameObject::Create("hero");
  auto* a = go->AddComponent<Animator>();
  // Both directions wait for the same trigger. If taking a transition did not clear it, the second
  // step would go straight back to "a".
  a->SetController(Controller(R"({"layers":[{"states":[{"name":"a"},{"name":"b"}],"transitions":[
      {"from":"a","to":"b","trigger":"click"},{"from":"b","to":"a","trigger":"click"}]}]})",
                              {clip, clip}));
  a->SetTrigger("click");
  a->Step(0.1f);
  EXPECT_EQ(a->StateName(), "b");
  // What was left of the 0.1 s step is not carried over into the new state.
  EXPECT_EQ(a->NormalizedTime(), 0);  // a new state starts from its beginning
  a->Step(0.1f);
  EXPECT_EQ(a->StateName(), "b");  // the one trigger took one transition only
}

TEST_F(AnimatorTest, SpeedsMultiplyAndBadSpeedsAreRefused) {
  AnimationClip* clip =
      Clip(R"({"length":2,"curves":[{"property":"position.x","keys":[[0,0],[2,2]]}]})");
  GameObject* go = GameObject::Create("hero");
  auto* a = go->AddComponent<Animator>();
  a->SetController(Controller(R"({"layers":[{"states":[{"name":"slow","speed":0.5}]}]})", {clip}));
  a->SetSpeed(3);
  a->Step(0.5f);  // 0.5 s x 3 x 0.5
  EXPECT_NEAR(go->transform()->localPosition.x, 0.75f, 1e-4);
  // The clip advanced 0.75 s of its 2 s, which is 0.375. The position is 0.75 because the curve
  // rises by one a second.
  EXPECT_NEAR(a->NormalizedTime(), 0.375f, 1e-4);
  for (float bad : {kNaN, -1.0f, std::numeric_limits<float>::infinity()})
    EXPECT_THROW(a->SetSpeed(bad), std::invalid_argument);
  // A refused speed leaves the previous one in place.
  EXPECT_EQ(a->speed(), 3);
  // The third argument is a fraction of the clip, not seconds: 0.5 reads back as 0.5 on a clip two
  // seconds long. It applies at once, without a step, and an unknown state is answered with false
  // rather than an exception.
  EXPECT_TRUE(a->Play("slow", 0, 0.5f));
  EXPECT_NEAR(a->NormalizedTime(), 0.5f, 1e-4);
  EXPECT_FALSE(a->Play("missing"));
}

// A bundle of a clip, a controller naming it, a broken controller and a template using both.
std::string HeroBundle() {
  BundleWriter w("chars/hero.ab");
  w.Add(AssetKind::Clip, "wave",
        R"({"length":1,"curves":[{"property":"position.x","keys":[[0,0],[1,10]]}]})");
  w.Add(AssetKind::Controller, "hero",
        R"({"layers":[{"states":[{"name":"wave","clip":"wave"}]}]})");
  w.Add(AssetKind::Controller, "broken", "{\"layers\": [\n  {\"states\" []}]}");
  w.Add(AssetKind::Template, "Hero",
        R"({"name":"Hero","components":[{"type":"Animator","controller":"hero","speed":2}]})");
  w.Add(AssetKind::Template, "Broken",
        R"({"name":"Broken","components":[{"type":"Animator","controller":"broken"}]})");
  return w.Finish();
}

TEST_F(AnimatorTest, BundlesCarryClipsAndControllersAndABrokenOneLeavesTheAnimatorInert) {
  auto b = AssetBundle::LoadFromMemory(HeroBundle());
  ASSERT_TRUE(b) << b.error();
  // Set up before the templates are loaded, because the broken controller shows up as a log line
  // while the template itself still gives an object.
  LogCapture cap;
  auto* hero = dynamic_cast<GameObject*>(
      Instantiate(static_cast<Prefab*>((*b)->LoadAsset("Hero", AssetKind::Template))));
  auto* broken = dynamic_cast<GameObject*>(
      Instantiate(static_cast<Prefab*>((*b)->LoadAsset("Broken", AssetKind::Template))));
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(cap.Contains("controller 'broken' of chars/hero.ab: line 2, column 13"))
      << (cap.Lines().empty() ? "" : cap.Lines().front().text);
  Animator* inert = broken->GetComponent<Animator>();
  ASSERT_NE(inert, nullptr);
  // The animator component exists but has no controller, so below it has an empty state name and
  // its object does not move.
  EXPECT_EQ(inert->controller(), nullptr);
  Frames(15);  // a quarter second at speed 2
  // 15 frames are 0.25 s, doubled by the template's speed to 0.5 s: half way from 0 to 10.
  EXPECT_NEAR(hero->transform()->localPosition.x, 5, 1e-3);
  EXPECT_EQ(hero->GetComponent<Animator>()->StateName(), "wave");
  EXPECT_EQ(inert->StateName(), "");
  EXPECT_EQ(broken->transform()->localPosition.x, 0);
}

TEST_F(AnimatorTest, ScriptsDriveAnimatorsByName) {
  AnimationClip* clip = Clip(R"({"length":1})");
  GameObject* go = GameObject::Create("hero");
  auto* a = go->AddComponent<Animator>();
  a->SetController(Controller(R"({"layers":[{"states":[{"name":"idle"},{"name":"open"}],
      "transitions":[{"from":"idle","to":"open","trigger":"click","exitTime":0.25}]}]})",
                              {clip, clip}));
  lua::LuaState lua;
  // The script checks that a NaN speed raises an error naming the property, that a bool nobody set
  // reads false, and that SetTrigger alone changes no state. Its last line starts "idle" at 0.5,
  // already past the transition's exitTime of 0.25, so the waiting click is taken in the next
  // frame.
  auto err = lua.Run(R"LUA(
    local a = GameObject.Find("hero"):GetComponent("Animator")
    assert(a.speed == 1 and a.layerCount == 1)
    a.speed = 2
    local ok, e = pcall(function() a.speed = 0 / 0 end)
    assert(not ok and tostring(e):find("speed", 1, true), tostring(e))
    a:SetTrigger("click")
    a:SetBool("open", true)
    assert(a:GetBool("open") and not a:GetBool("other"))
    assert(a:StateName() == "idle" and a:NormalizedTime() == 0)
    assert(a:Play("idle", 0, 0.5) and not a:Play("nowhere"))
  )LUA",
                     "anim");
  // Run gives back an error only on failure, so an assert that fails inside the script ends the
  // test here with its text.
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(a->speed(), 2);
  Frames(1);
  EXPECT_EQ(a->StateName(), "open");
}

TEST_F(AnimatorTest, AnAnimatorLabelHandsOutTheAnimator) {
  GameObject* go = GameObject::Create("hero");
  auto* a = go->AddComponent<Animator>();
  auto* label = go->AddComponent<ILabel>();
  // The type decides which component Value hands out, so it has to be set before the call.
  label->m_Type = LabelType::Animator;
  EXPECT_EQ(label->Value(), a);
}

TEST_F(AnimatorTest, RestartTakesAnimatorsWithTheirObjects) {
  AnimationClip* clip =
      Clip(R"({"length":1,"events":[{"time":0.5,"method":"Hit","argument":"late"}]})");
  GameObject* go = nullptr;
  Playing(clip, &go);
  Handle<GameObject> alive(go);
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // The restart loads its scene from the data path. An empty one adds no animators, so the count
  // of 0 below speaks of the old ones.
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  Frames(2);
  // Checks that the animator was there before the restart, as the later count of 0 would otherwise
  // prove nothing. Two frames are also well short of the event at 0.5 s.
  ASSERT_EQ(Animator::Count(), 1u);
  GameObject* restart = GameObject::Create("restart");
  restart->AddComponent<LuaFramework::Restart>();
  Frames(3);
  EXPECT_FALSE(alive);
  EXPECT_EQ(Animator::Count(), 0u);
  // 40 frames are about 0.67 s. There is nothing to compare afterwards: the test passes if no
  // event is called on the destroyed hero.
  Frames(40);  // past the event's time: nothing is left to call
}

}  // namespace
