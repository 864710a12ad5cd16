// EventListener and its companions through the event system's real path: click parameters,
// the long press that swallows its click, the press scale, hover and drag (passed on to a
// scroll view above), failing callbacks, destruction inside a callback and a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/lua/LuaState.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Layout.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/widgets/Button.h"
#include "engine/ui/widgets/ScrollRect.h"
#include "engine/ui/widgets/Toggle.h"
#include "engine/ui/widgets/ToggleGroup.h"  // Toggle.h holds a handle of one
#include "engine/ui/widgets/WidgetTestSupport.h"
#include "shell/boot/Main.h"
#include "shell/input/DragListener.h"
#include "shell/input/EventListener.h"
#include "shell/input/InputTestSupport.h"
#include "shell/input/MouseMoveListener.h"
#include "shell/input/NoClickSound.h"
#include "shell/input/PointClick2DHelper.h"

using namespace engine;
using engine::input::PointerPhase;
using itest::Callback;
using itest::Noting;

namespace {

// Sends real pointer steps to widgets on the canvas and compares what the callbacks noted. The
// notes go into one list in the order they arrive, so comparing the whole list also catches an
// extra or misplaced event. The tweens are shared by the process and are cleared on both sides of
// a test, since RunningCount would include any left by another.
class EventListenerTest : public wtest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    tween::Tweens::Clear();
  }
  void TearDown() override {
    tween::Tweens::Clear();
    WidgetTest::TearDown();
  }
  // A 100×100 button at (100, 100) with a listener noting click, press and release.
  EventListener* MakeButton(const char* name = "btn") {
    RectTransform* r = Rect(name, 100, 100, 100, 100);
    button = r->gameObject()->AddComponent<Button>();
    // The object has no listener yet, so Get adds one; later calls give back the same.
    EventListener* l = EventListener::Get(r->gameObject());
    l->AddOnClickEvent(Noting(log, "click"));
    // These notes carry no object name, unlike those of Noting: the lists below hold "press" but
    // "click:btn".
    l->AddOnPressEvent(Callback<GameObject*, bool>(
        [this](GameObject*, bool down) { log.push_back(down ? "press" : "release"); }));
    return l;
  }
  // Presses and releases at the middle of the button from MakeButton. The down and the up take a
  // frame each, with the given number between them: Hold(60) keeps the pointer down for about a
  // second.
  void Hold(int frames) {
    Step(-1, PointerPhase::Down, 150, 150);
    Frames(frames);
    Step(-1, PointerPhase::Up, 150, 150);
  }
  // The button made last; each MakeButton overwrites it.
  Button* button = nullptr;
  std::vector<std::string> log;
};

// Written as a script because table identity can only be checked from Lua. Its click() calls
// OnPointerClick directly, so no pointer or frame takes part, and the joined names show both which
// bindings fired and their order. Binding table a twice and its equal copy b once gives two calls,
// not three, and the removal with a fresh {n = 1} matches neither. The last part empties the click
// slot with nil and still sees both parameter bindings fire.
TEST_F(EventListenerTest, ClickParametersAreBoundByIdentityAndCantClearedOnesSurviveTheSets) {
  lua::LuaState lua;
  auto err = lua.Run(R"LUA(
    local go = GameObject.New("piece")
    local l = EventListener.Get(go)
    assert(EventListener.Get(go) == l and EventListener.Get(nil) == nil)
    local calls = {}
    local function f(o) calls[#calls + 1] = "f:" .. o.name end
    local function g(o, p) calls[#calls + 1] = p end
    local function click() calls = {}; l:OnPointerClick(); return table.concat(calls, ",") end

    -- A set drops a clearable binding; one bound cantCleared survives and fires after f.
    l:AddOnClickParameterEvent(g, "p")
    l:SetOnClickEvent(f)
    assert(click() == "f:piece", click())
    l:AddOnClickParameterEvent(g, "kept", true)
    l:SetOnClickEvent(f)
    assert(click() == "f:piece,kept", click())
    l:SetOnClickParameterEvent(g, "one")
    assert(click() == "kept,one", click())
    l:RemoveOnClickParameterEvent(g, "kept")  -- cantCleared differs: stays
    assert(click() == "kept,one", click())
    l:RemoveOnClickParameterEvent(g, "kept", true)
    l:RemoveOnClickParameterEvent(g, "one")
    assert(click() == "", click())

    -- Tables are parameters by identity: the same one binds once, an equal copy twice, and
    -- the callback gets the very table back.
    local a, b, seen = {n = 1}, {n = 1}, {}
    local function h(o, p) seen[#seen + 1] = p end
    l:AddOnClickParameterEvent(h, a)
    l:AddOnClickParameterEvent(h, a)
    l:AddOnClickParameterEvent(h, b)
    l:OnPointerClick()
    assert(#seen == 2 and seen[1] == a and seen[2] == b, #seen)
    l:RemoveOnClickParameterEvent(h, {n = 1})  -- an equal table is another parameter
    seen = {}
    l:OnPointerClick()
    assert(#seen == 2, #seen)

    -- nil empties a slot, and only that slot.
    local enabled = 0
    l:AddOnEnableEvent(function() enabled = enabled + 1 end)
    l:AddOnClickEvent(f)
    l:RemoveOnClickEvent(nil)
    l:RemoveOnEnableEvent(nil)
    go:SetActive(false)
    go:SetActive(true)
    assert(enabled == 0)
    l:AddOnEnableEvent(function() enabled = enabled + 1 end)
    go:SetActive(false)
    go:SetActive(true)
    assert(enabled == 1)
    calls = {}
    seen = {}
    l:OnPointerClick()
    assert(#calls == 0 and #seen == 2)
  )LUA",
                     "=parameters");
  // Run returns a value only on an error. The asserts pass what they saw as their message, so it
  // turns up here.
  EXPECT_FALSE(err.has_value()) << err.value_or("");
}

TEST_F(EventListenerTest, SlotOperationsAddSetAndRemoveTheLastOccurrence) {
  EventListener* l = MakeButton();
  log.clear();
  auto a = Noting(log, "a"), b = Noting(log, "b");
  // A set replaces the note from MakeButton as well, which is why no "click:btn" shows up below.
  l->SetOnClickEvent(a);
  l->AddOnClickEvent(b);
  l->AddOnClickEvent(a);
  // The slot holds a, b, a. Taking out the last leaves a, b; taking out the first would leave b,
  // a.
  l->RemoveOnClickEvent(a);  // the last a
  l->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"a:btn", "b:btn"}));
  // Null empties the slot, so the next click adds nothing to the two notes.
  l->SetOnClickEvent(nullptr);
  l->Click();
  EXPECT_EQ(log.size(), 2u);
}

// Runs the same button through three holds. With the default hold time of 0.5 s, 60 frames (1 s)
// reach the long press and 20 (0.33 s) do not. The release is reported in each case; only the
// click is dropped.
TEST_F(EventListenerTest, ALongPressFiresOnceAndSwallowsItsClickUntilTheNextPress) {
  struct Case {
    const char* name;
    bool removeKeepPress;
    int holdFrames;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"held past the hold time", false, 60, {"press", "keep:btn", "release"}},
      {"released before it", false, 20, {"press", "release", "click:btn"}},
      {"long press removed", true, 60, {"press", "release", "click:btn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventListener* l = MakeButton();
    l->AddKeepPress(Noting(log, "keep"));
    EXPECT_FLOAT_EQ(l->pressTime, 0.5f);
    if (c.removeKeepPress) {
      // Null removes every long press and sets the time to 0, so even a long hold ends in a click.
      l->RemoveKeepPress(nullptr);
      EXPECT_FLOAT_EQ(l->pressTime, 0);
    }
    // Gives the new listener its first frame before the pointer goes down.
    Frames(1);
    log.clear();
    Hold(c.holdFrames);
    EXPECT_EQ(log, c.expected);
    // A quick press after it starts a new timer, which clears the swallow: it clicks.
    log.clear();
    // In the first case this follows a swallowed click, so it shows that the swallowing lasts for
    // one press only.
    Hold(2);
    EXPECT_EQ(log, (std::vector<std::string>{"press", "release", "click:btn"}));
    // Each case builds its button at the same place, so one left over would lie under the pointer
    // together with the next.
    Object::DestroyImmediate(l->gameObject());
  }
}

TEST_F(EventListenerTest, PressesThatOverlapEndAtTheFirstFrameScale) {
  EventListener* l = MakeButton();
  Transform* t = l->transform();
  // Set before the first frame, so this is the scale the listener takes as its rest scale.
  t->localScale = {2, 2, 2};
  Frames(1);
  EXPECT_EQ(l->srcScale, (Vector3{2, 2, 2}));
  t->localScale = {3, 3, 3};  // not picked up: the effect returns to the first-frame scale
  t->PlacementChanged();
  Step(-1, PointerPhase::Down, 150, 150);
  // Twelve frames, 0.2 s, are enough for the shrink to finish. It ends at 2 × 0.9 = 1.8; from the
  // later scale it would be 2.7.
  Frames(12);
  EXPECT_NEAR(t->localScale.x, 1.8f, 1e-4) << "shrunk to 0.9 of the rest scale";
  Step(-1, PointerPhase::Up, 150, 150);
  // Two frames into the restore the scale lies between 1.8 and 2. A press that took its rest scale
  // from there would shrink the button a little more each time.
  Frames(2);
  Step(-1, PointerPhase::Down, 150, 150);  // kills the restore half way
  Step(-1, PointerPhase::Up, 150, 150);    // kills that shrink
  EXPECT_EQ(tween::Tweens::RunningCount(), 1u) << "only the last tween acts";
  // The comparison after this is exact, so the tween has to set its end value itself and not
  // merely come close.
  Frames(13);
  EXPECT_EQ(t->localScale, (Vector3{2, 2, 2}));

  // With scaling off neither the press nor the release starts a tween, which the count of zero
  // right after the release confirms.
  l->SetAllowScale(false);
  Step(-1, PointerPhase::Down, 150, 150);
  Frames(13);
  EXPECT_EQ(t->localScale, (Vector3{2, 2, 2}));
  Step(-1, PointerPhase::Up, 150, 150);
  EXPECT_EQ(tween::Tweens::RunningCount(), 0u);
}

TEST_F(EventListenerTest, ANonInteractableWidgetRaisesNoPressButHoverAndDragStillFire) {
  EventListener* l = MakeButton();
  l->AddMouseEnterEvent(Noting(log, "enter"));
  l->AddMouseExitEvent(Noting(log, "exit"));
  l->AddOnDragBeginEvent(Noting(log, "begin"));
  l->AddOnDragEndEvent(Noting(log, "end"));
  // The time is short, so the ten frames held below (0.17 s) would be enough for it to fire if the
  // press counted.
  l->AddKeepPress(Noting(log, "keep"), 0.1f);
  button->SetInteractable(false);
  EXPECT_FALSE(l->Interactable());
  Frames(1);
  log.clear();
  Step(-1, PointerPhase::Move, 150, 150);
  Step(-1, PointerPhase::Down, 150, 150);
  Frames(10);
  // Three moves of 10 pixels, to x = 160, 170 and 180, all inside the button, so there is a single
  // begin and no exit yet.
  for (int i = 1; i <= 3; ++i) Step(-1, PointerPhase::Move, 150 + 10.0f * float(i), 150);
  Step(-1, PointerPhase::Up, 180, 150);
  // Leaves the button's square from 100 to 200, which raises the exit.
  Step(-1, PointerPhase::Move, 500, 500);
  // The whole list is compared, so a press, release, click or long press would show up as an extra
  // entry.
  EXPECT_EQ(log, (std::vector<std::string>{"enter:btn", "begin:btn", "end:btn", "exit:btn"}));
  // No press was raised, so there was no shrink either.
  EXPECT_EQ(l->transform()->localScale, (Vector3{1, 1, 1}));
}

TEST_F(EventListenerTest, ToggleSliderAndInputCallbacksGoToTheWidgetOnTheObject) {
  GameObject* go = Rect("toggle", 0, 0, 10, 10)->gameObject();
  auto* toggle = go->AddComponent<Toggle>();
  EventListener* l = EventListener::Get(go);
  std::vector<bool> seen;
  // Put on the widget itself, past the listener. It shows that AddToggleEvent leaves other
  // callbacks in place, while the set further down drops even those it did not add.
  toggle->onValueChanged().AddListener([&](bool) { seen.push_back(false); });
  l->AddToggleEvent(Callback<bool>([&](bool on) { seen.push_back(on); }));
  toggle->SetIsOn(!toggle->isOn());
  EXPECT_EQ(seen.size(), 2u);
  seen.clear();
  l->SetToggleEvent(Callback<bool>([&](bool on) { seen.push_back(on); }));
  toggle->SetIsOn(!toggle->isOn());
  EXPECT_EQ(seen, std::vector<bool>{toggle->isOn()}) << "the set dropped the others";
  // Without the widget: nothing, no error.
  l->AddSliderEvent(Callback<float>([&](float) { seen.push_back(true); }));
  l->SetInputEvent(Callback<std::string>([&](std::string) { seen.push_back(true); }));
  // The object has neither a slider nor an input field, so the one entry is still that of the
  // toggle.
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EventListenerTest, ADragOnAnItemReachesItsCallbacksAndStillScrollsTheListAbove) {
  RectTransform* view = Rect("View", 100, 100, 200, 200);
  // Content reaches from -800 to 200 inside the view, so the two top edges meet. Item starts 800
  // up in it and covers 0 to 100 of the view, which is 100 to 200 on the screen: the press at
  // (200, 150) hits its middle.
  RectTransform* content = Rect("Content", 0, -800, 200, 1000, view);
  auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
  scroll->SetContent(content);
  scroll->SetViewport(view);
  // Leaves only vertical scrolling, and without inertia the content stays where the finger let it
  // go, so the final position is exact.
  scroll->horizontal = false;
  scroll->inertia = false;
  RectTransform* item = Rect("Item", 0, 800, 200, 100, content);
  EventListener* l = EventListener::Get(item->gameObject());
  std::vector<float> steps;
  l->AddOnDragBeginEvent(Noting(log, "begin"));
  // Receives the object, the movement and the object under the pointer. The checks sit inside the
  // callback, so they run for each of the five moves.
  l->AddOnDragEvent(Callback<GameObject*, Vector2, GameObject*>(
      [&](GameObject* go, Vector2 d, GameObject* under) {
        steps.push_back(d.y);
        EXPECT_EQ(go, item->gameObject());
        EXPECT_NE(under, nullptr);
      }));
  l->AddOnDragEndEvent(Noting(log, "end"));
  Frames(1);
  // Taken after a frame, so a first adjustment by the scroll view is not counted as scrolling.
  const float y0 = content->anchoredPosition().y;
  Step(0, PointerPhase::Down, 200, 150);
  for (int i = 1; i <= 5; ++i) Step(0, PointerPhase::Move, 200, 150 + 20.0f * float(i));
  Step(0, PointerPhase::Up, 200, 250);
  EXPECT_EQ(log, (std::vector<std::string>{"begin:Item", "end:Item"}));
  // Each move reports its own step; distances from the press would read 20, 40, 60 and so on.
  EXPECT_EQ(steps, (std::vector<float>{20, 20, 20, 20, 20}));
  // The view follows the finger from where the drag began (the first move, 20 px up).
  EXPECT_FLOAT_EQ(content->anchoredPosition().y, y0 + 80) << "the list followed the finger";
  // The release must reach the scroll view as well, or it would go on believing that it is being
  // dragged.
  EXPECT_FALSE(scroll->dragging());
}

TEST_F(EventListenerTest, AFailingScriptCallbackIsLoggedWithItsTracebackAndTheRestRun) {
  // Made before the script runs, which finds it by its name. The script's callbacks therefore come
  // after the C++ ones in each slot.
  MakeButton();
  lua::LuaState lua;
  LogCapture cap;
  auto err = lua.Run(R"LUA(
    CLICKS = 0
    local l = EventListener.Get(GameObject.Find("btn"))
    l:AddOnClickEvent(function(go) error("bad click on " .. go.name) end)
    l:AddOnClickEvent(function(go) CLICKS = CLICKS + 1 end)
    l:AddOnPressEvent(function(go, down) if down then error("bad press") end end)
  )LUA",
                     "=failing");
  ASSERT_FALSE(err.has_value()) << err.value_or("");
  Frames(1);
  // Two rounds show that a callback which failed stays bound and still does not stop the one after
  // it: CLICKS goes up both times.
  for (int i = 0; i < 2; ++i) Hold(1);
  EXPECT_FALSE(lua.Run("assert(CLICKS == 2, CLICKS)", "=clicks").has_value());
  EXPECT_TRUE(cap.Contains("bad click on btn")) << "the script's message";
  EXPECT_TRUE(cap.Contains("stack traceback"));
  EXPECT_TRUE(cap.Contains("bad press"));
  // The press error is raised inside the same press, yet the release and the click after it arrive
  // as usual.
  EXPECT_EQ(log, (std::vector<std::string>{"press", "release", "click:btn", "press", "release",
                                           "click:btn"}))
      << "the C++ callbacks around them ran";
}

// Destroys the button from inside one of its own callbacks, at the end of the frame or on the
// spot, and checks that nothing further is called on it. Each case also binds something that would
// fire later, such as a parameter callback or a long press, to catch a listener that carries on.
TEST_F(EventListenerTest, AListenerWhoseObjectIsDestroyedInItsOwnCallbackStops) {
  enum class In { Click, Press, LongPress };
  struct Case {
    const char* name;
    bool immediate;
    In in;
  };
  const Case cases[] = {{"destroyed on click", false, In::Click},
                        {"destroyed at once on click", true, In::Click},
                        {"destroyed on press", false, In::Press},
                        {"destroyed at once on press", true, In::Press},
                        {"destroyed at once by its long press", true, In::LongPress}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventListener* l = MakeButton();
    GameObject* go = l->gameObject();
    // Refers to the current case by reference, which holds because the cases array outlives every
    // callback.
    auto destroy = Callback<GameObject*>([&c](GameObject* o) {
      if (c.immediate)
        Object::DestroyImmediate(o);
      else
        Object::Destroy(o);
    });
    switch (c.in) {
      case In::Click:
        l->AddOnClickEvent(destroy);
        // Runs after the plain click callbacks, so it is the next thing a listener would reach
        // once its object is gone.
        l->AddOnClickParameterEvent(
            Callback<GameObject*, reflect::Value>(
                [this](GameObject*, reflect::Value) { log.push_back("parameter"); }),
            reflect::Value(1));
        break;
      case In::Press:
        // The press slot is called for the release too, so only the down may destroy.
        l->AddOnPressEvent(Callback<GameObject*, bool>([destroy](GameObject* o, bool down) {
          // A callback object takes its arguments boxed as reflected values, so the pointer is
          // converted before the call.
          if (down)
            destroy->Call(std::vector<reflect::Value>{reflect::Convert<GameObject*>::To(o)});
        }));
        // The hold below lasts 0.2 s, so this would fire if the timer outlived its object.
        l->AddKeepPress(Noting(log, "keep"), 0.1f);
        break;
      case In::LongPress:
        l->AddKeepPress(destroy, 0.1f);
        l->AddKeepPress(Noting(log, "keep"), 0.1f);  // skipped: its listener is gone
        break;
    }
    Frames(1);
    log.clear();
    // Follows the object, so the test can ask whether it is gone without touching the raw pointer.
    Handle<GameObject> h(go);
    Hold(12);
    Frames(1);  // a tween whose target went at the end of the last frame ends at its next step
    EXPECT_EQ(h.Get(), nullptr);
    const auto seen = [&](const char* what) { return std::count(log.begin(), log.end(), what); };
    // Both spellings are counted, so a note taken with a null object would not slip through.
    EXPECT_EQ(seen("keep:btn") + seen("keep:nil"), 0);
    // The release comes before the click, so in the click cases the object is still there to
    // report it. In the others it is gone before the pointer goes up.
    EXPECT_EQ(seen("release"), c.in == In::Click ? 1 : 0) << "nothing after the object went";
    // Only the immediate destroy settles this. An object destroyed later still exists while its
    // click is being handled, so that case is left unchecked.
    if (c.in == In::Click && c.immediate) {
      EXPECT_EQ(seen("parameter"), 0);
    }
    // The press had started the shrink, which must not go on writing to a transform that no longer
    // exists.
    EXPECT_EQ(tween::Tweens::RunningCount(), 0u) << "the scale tween ends with its target";
    log.clear();
  }
}

TEST_F(EventListenerTest, ARestartTakesListenersAndTheirPressTimersWithTheirObjects) {
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // An empty scene is enough: the restart asks for "main" by name, and nothing from it is needed
  // here.
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  EventListener* l = MakeButton();
  // Only the callback holds this value once the local pointer is reset below. The weak pointer
  // therefore expires when the listener's callback has really been released, and not merely when
  // it stops firing.
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  l->AddKeepPress(Callback<GameObject*>([held, this](GameObject*) { log.push_back("keep"); }),
                  0.2f);
  held.reset();
  Frames(1);
  Step(-1, PointerPhase::Down, 150, 150);  // the press timer is running
  // Added straight to an object, so the restart happens without a scene file for it.
  GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  // Half a second, well past the 0.2 s of the long press, so a timer that survived would have
  // fired.
  Frames(30);
  EXPECT_EQ(std::count(log.begin(), log.end(), "keep"), 0) << "the timer went with its object";
  EXPECT_TRUE(watch.expired()) << "the callbacks were let go";
  EXPECT_EQ(GameObject::Find("btn"), nullptr);
  // Ends the press that began on the old button. Its target is gone, so the event system must cope
  // with a release that has nobody to go to.
  Step(-1, PointerPhase::Up, 150, 150);
}

// Names the components as text in a layout, so their fields have to be reachable by name from the
// document, from a copy and from a script.
TEST_F(EventListenerTest, LayoutsPlaceTheComponentsAndScriptsReadThem) {
  const char* doc = R"({"objects": [
    {"name": "Board", "components": [{"type": "Camera"}, {"type": "PointClick2DHelper"}]},
    {"name": "Quiet", "components": [{"type": "EventListener", "allowScale": false},
                                     {"type": "NoClickSound", "soundId": 7}]}]})";
  auto r = Layout::Load(doc, "listeners.json");
  ASSERT_TRUE(r) << r.error();
  // Index 1 is "Quiet", the second object of the document.
  auto* l = r.value()[1]->GetComponent<EventListener>();
  ASSERT_NE(l, nullptr);
  // Scaling is on unless switched off, as the shrinking buttons above show, so false can only come
  // from the layout.
  EXPECT_FALSE(l->allowScale());
  GameObject* copy = Instantiate(r.value()[1]);
  EXPECT_FALSE(copy->GetComponent<EventListener>()->allowScale()) << "copied with the object";
  EXPECT_EQ(copy->GetComponent<NoClickSound>()->soundId, 7);
  lua::LuaState lua;
  // Get has to return the components the layout placed, not add new ones. The camera is the one on
  // the same object, and onClickEvent is nil until a function is assigned and then reads back as
  // one.
  auto err = lua.Run(R"LUA(
    local quiet = GameObject.Find("Quiet")
    assert(quiet:GetComponent("NoClickSound").soundId == 7)
    assert(EventListener.Get(quiet).allowScale == false)
    local board = GameObject.Find("Board")
    local taps = PointClick2DHelper.Get(board)
    assert(taps == board:GetComponent("PointClick2DHelper"))
    assert(taps.ThisCamera == board:GetComponent("Camera"))
    assert(taps.onClickEvent == nil)
    taps.onClickEvent = function() end
    assert(type(taps.onClickEvent) == "function")
  )LUA",
                     "=layout");
  EXPECT_FALSE(err.has_value()) << err.value_or("");
}

}  // namespace
