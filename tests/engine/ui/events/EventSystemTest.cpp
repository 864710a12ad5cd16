// Pointer dispatch: hierarchy, press/release/click, drag threshold, enter/exit, selection,
// masks and canvas groups, handlers that break things.
#include <gtest/gtest.h>

#include <functional>

#include "engine/lua/LuaState.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/Value.h"
#include "engine/runtime/Log.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/events/EventTestSupport.h"

using namespace engine;
using engine::input::PointerPhase;
using evtest::DragRecorder;
using evtest::Events;
using evtest::Only;
using evtest::PressRecorder;
using evtest::SelectRecorder;
using Strings = std::vector<std::string>;

namespace {

class EventSystemTest : public evtest::EventsTest {};

TEST_F(EventSystemTest, EventsGoToTheFirstObjectUpTheHierarchyThatHandlesThem) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::Create("mid");
  mid->transform()->SetParent(root->transform());
  GameObject* leaf = GameObject::Create("leaf");
  leaf->transform()->SetParent(mid->transform());
  auto* rootRec = root->AddComponent<PressRecorder>();
  auto* leafRec = leaf->AddComponent<PressRecorder>();
  // A disabled handler is passed over, and mid has none, so the press has to climb two levels to
  // root.
  leafRec->SetEnabled(false);
  // Hits come from a replaced raycast here: plain objects, no canvas.
  EventSystem::SetRaycastOverride([&](Vector2) {
    RaycastResult r;
    r.gameObject = leaf;
    return std::vector<RaycastResult>{r};
  });

  Step(0, PointerPhase::Down, 5, 5);
  Step(0, PointerPhase::Up, 5, 5);
  EXPECT_EQ(Only("down,up,click"), (Strings{"root:down", "root:up", "root:click"}));
  // Told at the click: the press went to root, though leaf was hit.
  EXPECT_EQ(rootRec->atClick.pointerPress(), root);
  // The raw press keeps the object that was hit, whichever ancestor took the event.
  EXPECT_EQ(rootRec->atClick.rawPointerPress(), leaf);
  // Enter and exit go to every object of the chain, not just the first handler.
  EXPECT_EQ(Only("enter,exit"), (Strings{"root:enter", "root:exit"}));

  // With the leaf's handler enabled the press stops there and root hears nothing of it, while
  // enter still reaches both, innermost first.
  Events().clear();
  leafRec->SetEnabled(true);
  Step(0, PointerPhase::Down, 5, 5);
  Step(0, PointerPhase::Up, 5, 5);
  EXPECT_EQ(leafRec->atClick.pointerPress(), leaf);
  EXPECT_EQ(Only("down,up,click"), (Strings{"leaf:down", "leaf:up", "leaf:click"}));
  EXPECT_EQ(Only("enter"), (Strings{"leaf:enter", "root:enter"}));
}

// Plain pointers that own nothing: after a test destroys an object, its pointer here must not be
// used again.
struct UiScene {
  Image* bg;
  Image* a;
  Image* a1;  // a child of a without handlers of its own
  Image* b;
};

class DispatchTest : public EventSystemTest {
 protected:
  // Later siblings lie on top, so bg, which covers the whole screen, is hit only where neither A
  // nor B is. Neither bg nor A1 gets a handler here; tests that want to see events fall through to
  // bg add one.
  UiScene Build() {
    Canvas* canvas = MakeCanvas("Canvas");
    UiScene s;
    s.bg = MakeImage(canvas->transform(), "bg", 0, 0, 800, 600);
    s.a = MakeImage(canvas->transform(), "A", 0, 0, 100, 100);
    // Placed within A, whose corner is at the origin, so it covers 50 to 70 on both axes of the
    // screen.
    s.a1 = MakeImage(s.a->transform(), "A1", 50, 50, 20, 20);
    s.b = MakeImage(canvas->transform(), "B", 200, 0, 100, 100);
    s.a->gameObject()->AddComponent<PressRecorder>();
    s.b->gameObject()->AddComponent<PressRecorder>();
    Frames(1);
    return s;
  }
};

TEST_F(DispatchTest, AClickNeedsTheReleaseOverThePressedObject) {
  Build();
  struct Case {
    const char* name;
    Vector2 press, release;
    bool cancel;
    Strings expected;
  };
  // What counts is the object that handles the press, not the one hit: (60, 60) hits A1 and climbs
  // to A, so releasing at (10, 10) on A itself still clicks. Moving from (10, 10) to (90, 90)
  // clicks as well, since nothing here handles drags. The point (700, 500) is over bg alone, which
  // has no handler. A cancel still sends up, so that a pressed look can end, but no click.
  const Case cases[] = {
      {"same object", {10, 10}, {90, 90}, false, {"A:down", "A:up", "A:click"}},
      {"pressed on a child", {60, 60}, {10, 10}, false, {"A:down", "A:up", "A:click"}},
      {"released on a child", {10, 10}, {60, 60}, false, {"A:down", "A:up", "A:click"}},
      {"released on another", {10, 10}, {210, 10}, false, {"A:down", "A:up"}},
      {"released on nothing", {10, 10}, {700, 500}, false, {"A:down", "A:up"}},
      {"pressed on nothing", {700, 500}, {10, 10}, false, {}},
      {"cancelled", {10, 10}, {10, 10}, true, {"A:down", "A:up"}},
  };
  // The mouse is pointer -1 and the first finger is 0; both must follow the same rules.
  for (int pointer : {-1, 0}) {
    for (const Case& c : cases) {
      Events().clear();
      Step(pointer, PointerPhase::Down, c.press.x, c.press.y);
      Step(pointer, c.cancel ? PointerPhase::Cancel : PointerPhase::Up, c.release.x, c.release.y);
      EXPECT_EQ(Only("down,up,click"), c.expected) << c.name << " pointer " << pointer;
    }
  }
}

TEST_F(DispatchTest, TwoFingersPressAndClickTheirOwnTargets) {
  Build();
  Finger(0, PointerPhase::Down, 10, 10);
  Finger(1, PointerPhase::Down, 210, 10);
  Frames(1);
  // Lifted in the opposite order to the presses, so the clicks must come in the order of the
  // releases: B, then A.
  Finger(1, PointerPhase::Up, 220, 20);
  Finger(0, PointerPhase::Up, 20, 20);
  Frames(1);
  EXPECT_EQ(Only("down,click"), (Strings{"A:down", "B:down", "B:click", "A:click"}));
  Events().clear();
  // Each finger's release is judged against its own press.
  Finger(0, PointerPhase::Down, 10, 10);
  Finger(1, PointerPhase::Down, 210, 10);
  Frames(1);
  // Both fingers lift over B, but finger 0 had pressed A, so only finger 1 clicks.
  Finger(0, PointerPhase::Up, 210, 10);
  Finger(1, PointerPhase::Up, 210, 10);
  Frames(1);
  EXPECT_EQ(Only("click"), (Strings{"B:click"}));
}

TEST_F(DispatchTest, ClickCountGrowsForQuickPressesOnTheSameObject) {
  UiScene s = Build();
  auto* rec = s.a->gameObject()->GetComponent<PressRecorder>();
  for (int i = 1; i <= 3; ++i) {
    Step(-1, PointerPhase::Down, 10, 10);
    Step(-1, PointerPhase::Up, 10, 10);
    // The recorder keeps the event data as it was at the click, so the count can be read after the
    // release.
    EXPECT_EQ(rec->atClick.clickCount, i);
  }
  Frames(30);  // half a second later the count starts over
  Step(-1, PointerPhase::Down, 10, 10);
  Step(-1, PointerPhase::Up, 10, 10);
  EXPECT_EQ(rec->atClick.clickCount, 1);
}

TEST_F(DispatchTest, EnterAndExitFollowThePointerThroughTheHierarchy) {
  UiScene s = Build();
  // Added so that bg can report the pointer arriving once it has left A and B.
  s.bg->gameObject()->AddComponent<PressRecorder>();
  Step(-1, PointerPhase::Move, 60, 60);  // on A1, inside A, over bg
  EXPECT_EQ(Only("enter,exit"), (Strings{"A:enter"})) << "A1 has no handler; bg is not a parent";
  Events().clear();
  Step(-1, PointerPhase::Move, 10, 10);  // still A: A1 left, A kept
  EXPECT_TRUE(Only("enter,exit").empty());
  Step(-1, PointerPhase::Move, 210, 10);
  Step(-1, PointerPhase::Move, 700, 500);
  // The same position again must add no second enter.
  Step(-1, PointerPhase::Move, 700, 500);
  EXPECT_EQ(Only("enter,exit"), (Strings{"A:exit", "B:enter", "B:exit", "bg:enter"}));
  Events().clear();
  // Something appearing under a still mouse is entered on the next frame.
  GameObject* popup = MakeImage(s.bg->transform()->parent(), "P", 650, 450, 100, 100)->gameObject();
  // The popup covers 650 to 750 by 450 to 550, right under the resting mouse. It is a sibling of
  // bg and not its child, so bg is exited when the popup is entered.
  popup->AddComponent<PressRecorder>();
  Frames(2);
  EXPECT_EQ(Only("enter,exit"), (Strings{"bg:exit", "P:enter"}));
  Events().clear();
  // A finger hovers from its press to its release.
  Step(0, PointerPhase::Down, 210, 10);
  Step(0, PointerPhase::Move, 10, 10);
  Step(0, PointerPhase::Up, 10, 10);
  // The mouse still rests over P all the while, and the finger's hover neither disturbs it nor
  // adds events to it.
  EXPECT_EQ(Only("enter,exit"), (Strings{"B:enter", "B:exit", "A:enter", "A:exit"}));
}

// A still mouse is raycast again only when the interface changed; each kind of change under
// it still moves the hover on the next frame, and an idle frame moves nothing.
TEST_F(DispatchTest, AStillMousesHoverFollowsEachChangeUnderIt) {
  UiScene s = Build();
  auto* group = s.a->gameObject()->AddComponent<CanvasGroup>();
  auto* raycaster = s.a->canvas()->GetComponent<GraphicRaycaster>();
  // Goes through the reflected field, the way a script's write does, and not through the C++
  // member, so a change made on that path has to be noticed too.
  auto target = s.a->GetType().FindField("raycastTarget");
  ASSERT_TRUE(target.field && target->set);
  Object* self = s.a;
  Step(-1, PointerPhase::Move, 10, 10);  // over A
  Events().clear();
  struct Change {
    const char* what;
    std::function<void()> apply;
    Strings hover;  // the enter and exit events that follow
  };
  // The rows build on each other, and each change that takes A away is undone by the next row.
  // When A is gone the mouse is over bg, which has no handler in this test, so only A's exit is
  // seen.
  const Change changes[] = {
      {"nothing", [] {}, {}},
      {"A moved away",
       [&] {
         RT(s.a)->SetAnchoredPosition({400, 400});
       },
       {"A:exit"}},
      {"A moved back",
       [&] {
         RT(s.a)->SetAnchoredPosition({0, 0});
       },
       {"A:enter"}},
      {"A's raycastTarget off, as a script sets it",
       [&] { target->set(self, reflect::Value(false)); },
       {"A:exit"}},
      {"and on", [&] { target->set(self, reflect::Value(true)); }, {"A:enter"}},
      {"A's group stops blocking raycasts", [&] { group->SetBlocksRaycasts(false); }, {"A:exit"}},
      {"and blocks again", [&] { group->SetBlocksRaycasts(true); }, {"A:enter"}},
      {"the raycaster disabled", [&] { raycaster->SetEnabled(false); }, {"A:exit"}},
      {"and enabled", [&] { raycaster->SetEnabled(true); }, {"A:enter"}},
      // An inactive object is told nothing; hovering it again enters it again.
      {"A deactivated", [&] { s.a->gameObject()->SetActive(false); }, {}},
      {"and activated", [&] { s.a->gameObject()->SetActive(true); }, {"A:enter"}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    // No pointer event is sent here: the hover has to change from running frames alone.
    Frames(2);
    EXPECT_EQ(Only("enter,exit"), c.hover);
    Events().clear();
  }
}

TEST_F(DispatchTest, ADragStartsPastTheThresholdWhichFollowsTheScreenDensity) {
  UiScene s = Build();
  s.a->gameObject()->AddComponent<DragRecorder>();
  struct Case {
    float dpi;
    float below, at;  // distances short of and at the threshold
  };
  // The threshold grows in step with the density: 10 pixels at 160 dpi, 20 at 320.
  for (const Case& c : {Case{160, 9.5f, 10}, Case{320, 19.5f, 20}}) {
    Screen::SetDpi(c.dpi);
    Events().clear();
    Step(0, PointerPhase::Down, 10, 10);
    Step(0, PointerPhase::Move, 10 + c.below, 10);
    EXPECT_EQ(Only("init,begin,drag"), (Strings{"A:init"})) << c.dpi;
    // Distance is measured from the press, not added up along the way: (10, 20) is exactly 10 from
    // (10, 10), and reaching the threshold is enough. The move that reaches it sends both begin
    // and the first drag.
    Step(0, PointerPhase::Move, 10, 10 + c.at);
    EXPECT_EQ(Only("begin,drag"), (Strings{"A:begin", "A:drag"})) << c.dpi;
    // The delta is taken from the previous move, from x = 10 to 15, and not from the press.
    Step(0, PointerPhase::Move, 15, 10 + c.at);
    EXPECT_EQ(s.a->gameObject()->GetComponent<DragRecorder>()->lastDelta, (Vector2{5, 0}));
    Step(0, PointerPhase::Up, 210, 10);
    EXPECT_EQ(Only("end,drop"), (Strings{"A:end"})) << "B takes no drops";
  }
}

TEST_F(DispatchTest, ADragTakenByAnAncestorEndsThePressWithoutAClick) {
  UiScene s = Build();
  // The canvas plays the scroll view around the button A.
  s.a->transform()->parent()->gameObject()->AddComponent<DragRecorder>();
  Step(-1, PointerPhase::Down, 10, 10);
  // A has no drag handler, so the drag climbs to the canvas. As the drag belongs to another object
  // than the press, A gets its up at once, before the first drag event, and the later release
  // brings neither a second up nor a click.
  Step(-1, PointerPhase::Move, 10, 40);
  Step(-1, PointerPhase::Up, 10, 40);
  EXPECT_EQ(Only("down,up,click,begin,drag,end"),
            (Strings{"A:down", "Canvas:begin", "A:up", "Canvas:drag", "Canvas:end"}));
}

TEST_F(DispatchTest, MaskedOutPointsAndBlockingGroupsAreNotHit) {
  UiScene s = Build();
  // Gives bg a handler so that a press that misses A or B leaves a visible trace.
  s.bg->gameObject()->AddComponent<PressRecorder>();
  // A view smaller than A clips it: A's lower-left part stays visible, the rest is cut.
  GameObject* view = RectTransform::CreateUIObject("view", s.a->transform()->parent());
  auto* vrt = static_cast<RectTransform*>(view->transform());
  vrt->SetAnchorMin({0, 0});
  vrt->SetAnchorMax({0, 0});
  vrt->SetPivot({0, 0});
  vrt->SetSizeDelta({40, 40});
  view->AddComponent<RectMask2D>();
  // Keeps A where it is on the screen while its parent changes, so it still covers 0 to 100 and
  // only the 40 × 40 view cuts it.
  s.a->transform()->SetParent(view->transform(), true);
  Frames(1);
  Step(-1, PointerPhase::Down, 30, 30);
  Step(-1, PointerPhase::Up, 30, 30);
  Step(-1, PointerPhase::Down, 80, 80);  // inside A's rect, outside the view
  Step(-1, PointerPhase::Up, 80, 80);
  EXPECT_EQ(Only("click"), (Strings{"A:click", "bg:click"}));

  Events().clear();
  auto* group = s.b->gameObject()->AddComponent<CanvasGroup>();
  // B is still drawn on top, but the pointer now goes through it to bg.
  group->SetBlocksRaycasts(false);
  Frames(1);
  Step(-1, PointerPhase::Down, 210, 10);
  Step(-1, PointerPhase::Up, 210, 10);
  EXPECT_EQ(Only("click"), (Strings{"bg:click"}));
}

TEST_F(DispatchTest, HandlersMayThrowOrDestroyTheirObjectMidDispatch) {
  UiScene s = Build();
  // Two recorders on one object: each event is logged once for each of them, which is how the test
  // sees whether a failing handler keeps the other from its turn.
  auto* second = s.a->gameObject()->AddComponent<PressRecorder>();
  s.a->gameObject()->GetComponent<PressRecorder>()->onDown = PressRecorder::OnDown::Throw;
  {
    LogCapture cap;
    Step(-1, PointerPhase::Down, 10, 10);
    EXPECT_TRUE(cap.Has(LogLevel::Error, "event handler PressRecorder on A failed: boom"));
  }
  Step(-1, PointerPhase::Up, 10, 10);
  // The recorder that threw on the press is not dropped; it still receives the click.
  EXPECT_EQ(Only("down,click"), (Strings{"A:down", "A:down", "A:click", "A:click"}))
      << "the throwing handler does not stop its neighbour";

  Events().clear();
  // The object is gone by the time the release arrives, so the remembered press must not lead to
  // it.
  second->onDown = PressRecorder::OnDown::DestroyLater;
  Step(-1, PointerPhase::Down, 10, 10);
  Step(-1, PointerPhase::Up, 10, 10);
  EXPECT_EQ(Only("up,click"), Strings{}) << "a destroyed object takes no more events";

  Events().clear();
  // Harder still: the object disappears while its own handler is running. The move and the release
  // that follow must find no target, and s.b is dangling from here on.
  s.b->gameObject()->GetComponent<PressRecorder>()->onDown = PressRecorder::OnDown::DestroyNow;
  Step(0, PointerPhase::Down, 210, 10);
  Step(0, PointerPhase::Move, 230, 10);
  Step(0, PointerPhase::Up, 230, 10);
  EXPECT_EQ(Only("down,up,click"), (Strings{"B:down"}));
}

TEST_F(DispatchTest, SelectionMovesWithPressesAndTheSelectedObjectIsUpdatedEachFrame) {
  UiScene s = Build();
  auto* sel = s.a->gameObject()->AddComponent<SelectRecorder>();
  EventSystem* es = EventSystem::EnsureCurrent();
  es->SetSelectedGameObject(s.a->gameObject());
  // The select event comes with the call that sets the selection; after that each frame sends one
  // update.
  Frames(2);
  EXPECT_EQ(Only("select,update,deselect"), (Strings{"A:select", "A:update", "A:update"}));
  Events().clear();
  Step(-1, PointerPhase::Down, 10, 10);  // pressing the selected object keeps it
  Step(-1, PointerPhase::Up, 10, 10);
  Step(-1, PointerPhase::Down, 210, 10);  // pressing elsewhere drops it
  EXPECT_EQ(Only("select,deselect"), (Strings{"A:deselect"}));
  EXPECT_EQ(es->currentSelectedGameObject(), nullptr);

  // A's handler tries to select B while A is still being selected. The nested call is refused with
  // an error and the outer one stands, which keeps two handlers from selecting in turn without
  // end.
  sel->selectOnSelect = s.b->gameObject();
  LogCapture cap;
  es->SetSelectedGameObject(s.a->gameObject());
  EXPECT_TRUE(
      cap.Has(LogLevel::Error, "Attempting to select B while already selecting an object."));
  EXPECT_EQ(es->currentSelectedGameObject(), s.a->gameObject());
}

TEST_F(DispatchTest, AnEventSystemIsMadeOnDemandAndTellsWhetherAPointerIsOverTheUI) {
  UiScene s = Build();
  // Building the scene makes no event system; the first pointer event does.
  ASSERT_EQ(EventSystem::current(), nullptr);
  Step(0, PointerPhase::Down, 10, 10);
  EventSystem* es = EventSystem::current();
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(es->gameObject()->GetName(), "EventSystem");
  EXPECT_TRUE(es->IsPointerOverGameObject(0));
  // Finger 1 never touched the screen, so it is over nothing.
  EXPECT_FALSE(es->IsPointerOverGameObject(1));
  Step(0, PointerPhase::Up, 10, 10);
  EXPECT_TRUE(es->IsPointerOverGameObject(0)) << "still told on the frame the finger lifts";
  Frames(1);
  EXPECT_FALSE(es->IsPointerOverGameObject(0));
  // Being over the interface needs no handler, so bg alone would make every point count; without
  // it (700, 500) is empty.
  s.bg->gameObject()->SetActive(false);
  Step(-1, PointerPhase::Move, 700, 500);
  EXPECT_FALSE(es->IsPointerOverGameObject());
  Step(-1, PointerPhase::Move, 10, 10);
  EXPECT_TRUE(es->IsPointerOverGameObject());
  // Scripts that leave the pointer out ask about the mouse, not the first finger.
  lua::LuaState lua;
  // By now the finger has lifted and the mouse is over A, so an omitted pointer read as 0 instead
  // of -1 would fail the first assertion.
  auto err = lua.Run(R"LUA(
    local es = EventSystem.current
    assert(es:IsPointerOverGameObject(), "the mouse")
    assert(es:IsPointerOverGameObject(-1), "the mouse by id")
    assert(not es:IsPointerOverGameObject(0), "the finger")
  )LUA",
                     "=over");
  EXPECT_FALSE(err) << *err;
  // A switched-off event system dispatches nothing and is not replaced.
  es->SetEnabled(false);
  Events().clear();
  Step(-1, PointerPhase::Down, 10, 10);
  EXPECT_TRUE(Events().empty());
  // A disabled event system is not reported as current, and the press above made no new one in its
  // place.
  EXPECT_EQ(EventSystem::current(), nullptr);
}

}  // namespace
