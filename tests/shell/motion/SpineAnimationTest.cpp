// The scripts' skeleton helpers: the dropped repeat, the idle fall-back, skins, the fade through
// "_Alpha", SpineUtil's fall-backs that pile up, scripts, layouts and the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/SortingLayer.h"
#include "engine/runtime/Log.h"
#include "shell/boot/Main.h"
#include "shell/motion/SpineAnimation.h"

using namespace engine;
using namespace engine::skeleton;

namespace {

// idle loops over 1 s, attack runs once over 1 s; a second skin tints the body.
constexpr const char* kHero = R"({
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
  "slots": [{"name": "body", "bone": "root", "attachment": "box"}],
  "skins": {"default": {"body": {"box": {"width": 4, "height": 4}}},
            "gold": {"body": {"box": {"width": 4, "height": 4, "color": [1, 0.8, 0, 1]}}}},
  "animations": {
    "idle": {"duration": 1, "bones": {"arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}}},
    "attack": {"duration": 1, "bones": {"arm": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 10}]}}},
    "hurt": {"duration": 0.5}
  }
})";

// Plays a small skeleton's animations through the two script helpers and looks at what is then on
// the player's tracks. SetUp parses the skeleton, gives it to a player on "hero" and keeps
// ownership in data_, since the player receives a plain pointer. Requests go in through
// SpineAnimation or SpineUtil, frames at 60 a second bring animations to their end, and the
// completion handlers then start the idle one. Frame counts are often one more than the exact
// length, so that the completion has surely been handled.
class SpineAnimationTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Frames(1);  // the clock's first frame has no time
    auto d = SkeletonAsset::Parse(kHero);
    ASSERT_TRUE(d) << d.error();
    data_ = std::move(*d);
    go_ = GameObject::Create("hero");
    player_ = go_->AddComponent<SkeletonPlayer>();
    player_->SetSkeletonAsset(data_.get());
  }
  // Looked up afresh on each call, because a new request, a fall-back or a skin change can replace
  // the entry. Null means the track is empty.
  TrackPlay* Track0() { return player_->tracks()->Current(0); }
  std::unique_ptr<SkeletonAsset> data_;
  GameObject* go_ = nullptr;
  SkeletonPlayer* player_ = nullptr;
};

TEST_F(SpineAnimationTest, ARepeatWithinTheIntervalIsDroppedAndALaterOneRestarts) {
  SpineAnimation* s = SpineAnimation::Get(go_);
  ASSERT_EQ(s, SpineAnimation::Get(go_));
  EXPECT_EQ(SpineAnimation::Get(nullptr), nullptr);
  // The last argument is the interval in seconds within which a repeat of the same name is
  // dropped.
  s->SetAnimation("attack", 0, false, 1, 0.5f);
  Frames(12);  // 0.2 s
  s->SetAnimation("attack", 0, false, 1, 0.5f);
  EXPECT_NEAR(Track0()->playedTime, 0.2, 1e-4);  // dropped: it plays on
  Frames(24);                                    // 0.6 s after the first request
  // This comes 0.4 s after the dropped request, still under the 0.5 s interval. It is accepted, so
  // a dropped request does not start the interval again.
  s->SetAnimation("attack", 0, false, 1, 0.5f);
  EXPECT_EQ(Track0()->playedTime, 0);         // restarted
  s->SetAnimation("nothing", 0, true, 1, 0);  // unknown: nothing changes
  EXPECT_EQ(Track0()->animation->name, "attack");
  // A different animation is never throttled, and every track is cleared first.
  player_->tracks()->Play(2, *data_->FindAnimation("idle"), true);
  // An interval of 10 s does not hold this back, since the name differs from the one before.
  s->SetAnimation("hurt", 0, false, 2, 10);
  EXPECT_EQ(Track0()->animation->name, "hurt");
  EXPECT_EQ(player_->tracks()->Current(2), nullptr);
  EXPECT_EQ(s->playSpeed, 2);
}

TEST_F(SpineAnimationTest, AfterACompletionIdleLoopsOnTheSameTrackAtTheLastSpeed) {
  SpineAnimation* s = SpineAnimation::Get(go_);
  // Without this frame the helper would not yet be listening, and the completion below would start
  // no idle.
  Frames(1);  // its first frame: it subscribes
  s->SetAnimation("attack", 1, false, 2, 0);
  Frames(31);  // 0.5 s at speed 2: the attack completes
  // The attack was asked for on track 1, so the idle must follow there and not on track 0.
  TrackPlay* e = player_->tracks()->Current(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->animation->name, "idle");
  EXPECT_TRUE(e->loop);
  EXPECT_EQ(e->timeScale(), 2);
  Frames(60);  // idle completes twice more: it is the idle name, so the same entry plays on
  // The same pointer means the entry was left alone. A restart would have put a new one on the
  // track.
  EXPECT_EQ(player_->tracks()->Current(1), e);

  // An idle name the skeleton lacks: completions start nothing.
  s->SetDefaultAnim("rest");
  s->SetAnimation("hurt", 0, false, 1, 0);
  // Forty frames are 0.67 s, past the half second that "hurt" lasts. The finished entry stays on
  // its track because there is nothing to replace it.
  Frames(40);
  EXPECT_EQ(Track0()->animation->name, "hurt");
}

TEST_F(SpineAnimationTest, ChangeSkinRebuildsTheSkeletonAndKeepsTheFallBack) {
  SpineAnimation* s = SpineAnimation::Get(go_);
  Frames(1);
  // The default skin gives the box no colour, so green is 1; "gold" sets it to 0.8.
  EXPECT_EQ(player_->skeleton()->slots()[0].attachment->color.g, 1);
  s->ChangeSkin("");  // nothing
  s->ChangeSkin("gold");
  EXPECT_NEAR(player_->skeleton()->slots()[0].attachment->color.g, 0.8f, 1e-6);
  EXPECT_EQ(Track0(), nullptr);  // the state was rebuilt
  s->SetAnimation("hurt", 0, false, 1, 0);
  // The idle can follow here only if the helper listens to the rebuilt state as well, since the
  // one it first subscribed to is gone.
  Frames(31);
  EXPECT_EQ(Track0()->animation->name, "idle");
  s->ClearTrack(-1);
  EXPECT_EQ(Track0(), nullptr);
  // Without a skeleton every call does nothing.
  GameObject* bare = GameObject::Create("bare");
  // The helper is still created on an object that has no player, so scripts need no check before
  // calling it.
  SpineAnimation* none = SpineAnimation::Get(bare);
  none->SetAnimation("attack", 0, true, 1, 0);
  none->ChangeSkin("gold");
  none->ClearState();
  none->SetEmptyAnimation(0, 1);
  none->SetAlpha(0.5f);
  EXPECT_EQ(none->SkelAnim(), nullptr);
  EXPECT_EQ(none->DOAlpha(0, 1, 1, nullptr), nullptr);
}

TEST_F(SpineAnimationTest, AlphaFadesThroughTheRendererAndCallsEndcallOnce) {
  SpineAnimation* s = SpineAnimation::Get(go_);
  auto* r = go_->GetComponent<SkeletonMeshRenderer>();
  ASSERT_NE(r, nullptr);
  int calls = 0;
  // Equal start and end values make no tween, and endcall is not run: the single call counted
  // below belongs to the second fade.
  EXPECT_EQ(s->DOAlpha(1, 1, 0.3f, [&] { ++calls; }), nullptr);
  EXPECT_EQ(r->alpha(), 1);
  auto tween = s->DOAlpha(1, 0, 0.5f, [&] { ++calls; });
  ASSERT_NE(tween, nullptr);
  // A quarter of a second, half way through the fade, so alpha must lie strictly between its ends.
  Frames(15);
  EXPECT_GT(r->alpha(), 0);
  EXPECT_LT(r->alpha(), 1);
  // Now 0.75 s in all, past the end of the fade, which leaves time for a second endcall to show if
  // there were one.
  Frames(30);
  EXPECT_EQ(r->alpha(), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s->maskInteraction(), render::SpriteMaskInteraction::None);
  s->SetMaskInteraction(render::SpriteMaskInteraction::VisibleInsideMask);
  EXPECT_EQ(r->maskInteraction, render::SpriteMaskInteraction::VisibleInsideMask);
}

TEST_F(SpineAnimationTest, SpineUtilFallBacksPileUpOnePerCall) {
  LogCapture cap;
  // A request on track 0 for anything but idle adds a completion handler that logs this name and
  // starts idle. The handler stays after it has run.
  SpineUtil::SetAnimation(go_, "attack", 0, false);
  SpineUtil::SetAnimation(go_, "hurt", 0, false);
  EXPECT_THROW(SpineUtil::SetAnimation(go_, "nothing", 0, false), std::invalid_argument);
  SpineUtil::SetAnimation(nullptr, "attack", 0, false);  // no skeleton: nothing
  Frames(31);                                            // hurt completes
  // The attack was replaced before it could finish, yet its handler is logged too: the completion
  // of "hurt" runs both.
  EXPECT_EQ(cap.Count("SetAnimation animationName:attack Complete to idle"), 1u);
  EXPECT_EQ(cap.Count("SetAnimation animationName:hurt Complete to idle"), 1u);
  EXPECT_EQ(Track0()->animation->name, "idle");
  EXPECT_TRUE(Track0()->loop);
  // Idle on track 0 or any other track adds none; every later completion runs both again.
  SpineUtil::SetAnimation(go_, "idle", 0, true);
  SpineUtil::SetAnimation(go_, "attack", 1, false);
  // Drops the lines logged so far, so the counts below cover just the completions that follow.
  cap.Clear();
  // One second ends both the idle on track 0 and the attack on track 1. That makes two
  // completions, each of which runs the two handlers.
  Frames(61);
  EXPECT_GE(cap.Count("SetAnimation animationName:hurt Complete to idle"), 2u);
  // Equal counts show that the attack request on track 1 added no third handler.
  EXPECT_EQ(cap.Count("SetAnimation animationName:attack Complete to idle"),
            cap.Count("SetAnimation animationName:hurt Complete to idle"));
  SpineUtil::SetEmptyAnimation(go_, 1, 0.2f);
  EXPECT_TRUE(player_->tracks()->Current(1)->IsEmpty());
  SpineUtil::ClearTrack(go_, 1);
  EXPECT_EQ(player_->tracks()->Current(1), nullptr);
  SpineUtil::ClearState(go_);
  EXPECT_EQ(Track0(), nullptr);
}

TEST_F(SpineAnimationTest, ScriptsReachBothHelpers) {
  lua::LuaState lua;
  // The fade's callback raises an error if it is ever called, which checks the equal-ends rule
  // from the script side. The C++ exception for an unknown name must reach Lua as an ordinary
  // error that contains the name; find is told to match it as plain text.
  auto err = lua.Run(R"LUA(
    local go = GameObject.Find("hero")
    local s = SpineAnimation.Get(go)
    assert(s.SkelAnim ~= nil and s.SkelAnim.playingAnimation == "")
    s:SetAnimation("attack", 0, false, 1, 0.5)
    assert(s.SkelAnim.playingAnimation == "attack")
    assert(s.maskInteraction == SpriteMaskInteraction.None)
    s.maskInteraction = SpriteMaskInteraction.VisibleOutsideMask
    assert(s:DOAlpha(1, 1, 0.3, function() error("never") end) == nil)
    SpineUtil.SetAnimation(go, "hurt", 0, false)
    local ok, e = pcall(SpineUtil.SetAnimation, go, "nothing", 0, false)
    assert(not ok and tostring(e):find("nothing", 1, true), tostring(e))
  )LUA",
                     "spine");
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(go_->GetComponent<SkeletonMeshRenderer>()->maskInteraction,
            render::SpriteMaskInteraction::VisibleOutsideMask);
  // The failed request for "nothing" left the running animation in place.
  EXPECT_EQ(Track0()->animation->name, "hurt");
}

TEST_F(SpineAnimationTest, LayoutsBuildSkeletonsFromBundlesAndRestartTakesThem) {
  // The layer has to exist before the template that names it is instantiated.
  engine::SortingLayer::SetLayers({"Front"});
  // The layer list is shared by the whole process. A destructor puts it back even when a failed
  // ASSERT leaves the test early.
  struct ResetLayers {
    ~ResetLayers() { engine::SortingLayer::Reset(); }
  } resetLayers;
  BundleWriter w("chars/hero.ab");
  // The template's skeletonAsset names this entry, so both go into the same bundle.
  w.Add(AssetKind::Skeleton, "hero", kHero);
  w.Add(AssetKind::Template, "Hero", R"({"name":"Hero","components":[
      {"type":"SkeletonPlayer","skeletonAsset":"hero","startAnimation":"attack","startLooping":false,
       "skinName":"gold","timeScale":2},
      {"type":"SkeletonMeshRenderer","sortingOrder":7,"maskInteraction":"VisibleInsideMask",
       "sortingLayerName":"Front"},
      {"type":"SpineAnimation","IdleName":"hurt"}]})");
  auto b = AssetBundle::LoadFromMemory(w.Finish());
  ASSERT_TRUE(b) << b.error();
  auto* hero = dynamic_cast<GameObject*>(
      Instantiate(static_cast<Prefab*>((*b)->LoadAsset("Hero", AssetKind::Template))));
  ASSERT_NE(hero, nullptr);
  auto* p = hero->GetComponent<SkeletonPlayer>();
  auto* r = hero->GetComponent<SkeletonMeshRenderer>();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(r, nullptr);
  size_t renderers = 0;  // the layout's own: the player adds one only where none is listed
  // GetComponent returns one match and would hide a duplicate, so the components are counted one
  // by one.
  for (const auto& c : hero->components())
    renderers += dynamic_cast<SkeletonMeshRenderer*>(c.get()) != nullptr;
  EXPECT_EQ(renderers, 1u);
  EXPECT_EQ(r->sortingOrder, 7);
  EXPECT_EQ(r->sortingLayerName(), "Front");
  EXPECT_EQ(r->maskInteraction, render::SpriteMaskInteraction::VisibleInsideMask);
  EXPECT_EQ(hero->GetComponent<SpineAnimation>()->IdleName, "hurt");
  // The start animation is already playing, before any frame has run.
  EXPECT_EQ(p->PlayingAnimation(), "attack");
  EXPECT_NEAR(p->skeleton()->slots()[0].attachment->color.g, 0.8f, 1e-6);
  Frames(31);  // attack completes at speed 2; the idle name takes over
  // "hurt" comes from the layout's IdleName. The skeleton also has an "idle", which would show
  // here if the field had been ignored.
  EXPECT_EQ(p->PlayingAnimation(), "hurt");

  // Restart: the skeletons go with their objects; nothing is drawn or stepped after.
  Handle<GameObject> alive(hero);
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  GameObject* restart = GameObject::Create("restart");
  restart->AddComponent<LuaFramework::Restart>();
  Frames(3);
  EXPECT_FALSE(alive);
  // The fixture's own hero has a renderer too, so an empty list means that the restart took both
  // objects.
  EXPECT_TRUE(engine::SortedRenderer::enabledRenderers().empty());
  // Runs on for a while with the skeletons gone: a player or tween still being stepped would touch
  // a destroyed object here.
  Frames(40);
}

}  // namespace
