// Sorting tied to a panel's canvas: UIDepth's orders and layers for renderers and for a canvas
// of its own, UIDepthOrder's steps above it, SpriteMaskHelper's range, ParticleMaskHelper's
// interactions, loading them from a layout, and a Restart taking them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/SortingLayer.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UITestSupport.h"
#include "shell/boot/Main.h"
#include "shell/ui/depth/SpriteMaskHelper.h"
#include "shell/ui/depth/UIDepth.h"

using namespace engine;
using engine::render::SpriteMaskInteraction;

namespace {

// Each test hangs a small object tree under, or apart from, one canvas on the layer Front at order
// 100, adds a depth component, and runs frames so that it applies its values. The sorting orders
// then read back are sums: the canvas's order, the panel's offset, and a step or range of the
// child's own. Fields are set before the first frame, because in most cases a later write to a
// field or to the canvas changes nothing by itself. Layers and the lists of enabled renderers and
// masks are static, so tests have to leave them as they found them.
class DepthTest : public gstest::UITest {
 protected:
  // The order matters: the layer list must hold Front before its id is looked up, and the id must
  // be known before the canvas takes it.
  void SetUp() override {
    UITest::SetUp();
    SortingLayer::SetLayers({"Front"});
    front = SortingLayer::NameToID("Front");
    canvas = MakeCanvas("Panel");
    canvas->SetSortingLayerID(front);
    canvas->SetSortingOrder(100);
  }
  // The layer list outlives the fixture, so it is reset here; otherwise Front would still be
  // defined for whichever test runs next.
  void TearDown() override {
    SortingLayer::Reset();
    UITest::TearDown();
  }
  // The default start order of -7 equals none of the orders the tests expect, so a renderer that
  // still shows it was never written to.
  static SpriteRenderer* Sprite(const char* name, Transform* parent, int startOrder = -7) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent, false);
    auto* r = go->AddComponent<SpriteRenderer>();
    r->sortingOrder = startOrder;
    return r;
  }
  Canvas* canvas = nullptr;
  int front = 0;
};

TEST_F(DepthTest, RenderersAndDepthOrdersFollowTheEnclosingCanvas) {
  struct Case {
    bool underCanvas, isOffset;
    int plain, stepped, steppedNoOffset;  // the three renderers' orders
  };
  const Case cases[] = {
      {true, true, 105, 106, 101},  // 100 + 5; 100 + 5 + 1; 100 + 1
      {true, false, 5, 106, 101},   // absolute order; the steps still start at the canvas
      {false, true, 5, 6, 1},       // no canvas: the default layer from 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "canvas " << c.underCanvas << " offset " << c.isOffset);
    GameObject* holder = GameObject::Create("Holder");
    if (c.underCanvas) holder->transform()->SetParent(canvas->transform(), false);
    GameObject* panel = GameObject::Create("Depth");
    panel->transform()->SetParent(holder->transform(), false);
    auto* depth = panel->AddComponent<UIDepth>();
    depth->isOffset = c.isOffset;
    depth->order = 5;
    SpriteRenderer* plain = Sprite("plain", panel->transform());
    // This renderer hangs below the plain one, not directly below the panel, so the case also
    // covers renderers deeper in the tree.
    SpriteRenderer* stepped = Sprite("stepped", plain->transform());
    // Left at its defaults, the component adds one step to the panel's own result: 100 + 5 + 1 =
    // 106 under the canvas.
    stepped->gameObject()->AddComponent<UIDepthOrder>();
    SpriteRenderer* noOffset = Sprite("noOffset", panel->transform());
    // With the offset off, the panel's 5 drops out and only the canvas and the step count: 100 + 1
    // = 101.
    noOffset->gameObject()->AddComponent<UIDepthOrder>()->isOffset = false;
    SpriteRenderer* hidden = Sprite("hidden", panel->transform());
    // Switched off before the first frame, so the panel has had no chance to write to it while it
    // was active.
    hidden->gameObject()->SetActive(false);
    Frames(2);
    EXPECT_EQ(plain->sortingOrder, c.plain);
    EXPECT_EQ(stepped->sortingOrder, c.stepped);
    EXPECT_EQ(noOffset->sortingOrder, c.steppedNoOffset);
    EXPECT_EQ(hidden->sortingOrder, -7);  // only active renderers are given values
    const std::string layer = c.underCanvas ? "Front" : "Default";
    EXPECT_EQ(plain->sortingLayerName(), layer);
    EXPECT_EQ(stepped->sortingLayerName(), layer);
    // Destroying the holder takes the whole tree with it, so the next case starts with just the
    // shared canvas.
    Object::DestroyImmediate(holder);
  }
}

TEST_F(DepthTest, LaterCanvasChangesWaitForOrderWhichSwitchesToRelative) {
  GameObject* panel = GameObject::Create("Depth");
  panel->transform()->SetParent(canvas->transform(), false);
  auto* depth = panel->AddComponent<UIDepth>();
  // The offset flag is left off, so 40 is the absolute order even though the canvas stands at 100.
  depth->order = 40;
  SpriteRenderer* r = Sprite("fx", panel->transform());
  Frames(3);
  EXPECT_EQ(r->sortingOrder, 40);
  canvas->SetSortingOrder(200);
  depth->order = 9;  // fields apply nothing by themselves
  Frames(2);
  EXPECT_EQ(r->sortingOrder, 40);
  // No frame runs between this call and the check: it applies at once, using the canvas's order as
  // it is now, 200 + 3 = 203.
  depth->SetOrder(3);
  EXPECT_TRUE(depth->isOffset);
  EXPECT_EQ(r->sortingOrder, 203);
}

TEST_F(DepthTest, ScriptsSetTheFieldsAndOrderAppliesAtOnce) {
  GameObject* panel = GameObject::Create("Depth");
  panel->transform()->SetParent(canvas->transform(), false);
  panel->AddComponent<UIDepth>();
  SpriteRenderer* r = Sprite("fx", panel->transform());
  // Lets the component apply its default order of 0 first. The script relies on that when it
  // asserts that the renderer is at 0 and not at the starting -7.
  Frames(2);
  lua::LuaState lua;
  // The script tells two names apart by case: order is a plain field that can be read back, while
  // Order can only be written, switches the offset on and applies at once. Reading Order has to
  // raise an error, hence the pcall.
  auto err = lua.Run(R"LUA(
    local d = GameObject.Find("Depth"):GetComponent("UIDepth")
    assert(d.isOffset == false and d.order == 0 and d.isUI == false)
    d.order = 8                          -- a field alone applies nothing
    assert(GameObject.Find("fx"):GetComponent("SpriteRenderer").sortingOrder == 0)
    d.Order = 3
    assert(d.isOffset == true and d.order == 3)
    assert(not pcall(function() return d.Order end), "Order is write-only")
    assert(UIDepthOrder == nil and UIPolygon == nil and UIMemorySize == nil)
  )LUA",
                     "depth");
  ASSERT_FALSE(err) << *err;
  // The script's last write gives 100 + 3; no frame has run since, so the assignment itself must
  // have reached the renderer.
  EXPECT_EQ(r->sortingOrder, 103);
}

TEST_F(DepthTest, ACanvasOfItsOwnIsAddedSortedAndRemovedOnlyWhenItAddedIt) {
  for (bool ownsCanvas : {false, true}) {
    SCOPED_TRACE(ownsCanvas ? "a canvas was there" : "no canvas was there");
    GameObject* go = RectTransform::CreateUIObject("Sub", canvas->transform());
    // A canvas of the test's own has to be there before the depth component is added, so that the
    // component finds it and does not add one.
    if (ownsCanvas) go->AddComponent<Canvas>();
    auto* depth = go->AddComponent<UIDepth>();
    depth->isUI = true;
    depth->isOffset = true;
    depth->order = 4;
    Frames(2);
    auto* sub = go->GetComponent<Canvas>();
    ASSERT_NE(sub, nullptr);
    // The flag records who added the canvas, and the removal below depends on it.
    EXPECT_EQ(depth->hadAddCanvas, !ownsCanvas);
    // Without the override a nested canvas would sort with its parent, and the 104 (100 + 4) would
    // have no effect.
    EXPECT_TRUE(sub->overrideSorting());
    EXPECT_EQ(sub->sortingOrder(), 104);
    EXPECT_EQ(sub->sortingLayerID(), front);
    depth->isUI = false;
    // Changing the field does nothing alone; this call makes the component act on it. The frame
    // that follows gives a removal time to finish.
    depth->UpdatLayer();
    Frames(1);
    // A canvas the component added is gone, one that was there before stays. The flag ends up
    // false either way.
    EXPECT_EQ(go->GetComponent<Canvas>() != nullptr, ownsCanvas);
    EXPECT_FALSE(depth->hadAddCanvas);
    Object::DestroyImmediate(go);
  }
  // Destroying the component takes the canvas it added with it, not the object.
  GameObject* go = RectTransform::CreateUIObject("Sub", canvas->transform());
  auto* depth = go->AddComponent<UIDepth>();
  depth->isUI = true;
  Frames(1);
  ASSERT_NE(go->GetComponent<Canvas>(), nullptr);
  // Destroy takes effect later, not at the call, so frames must pass before the canvas is looked
  // for. The object itself survives and can still be asked.
  Object::Destroy(depth);
  Frames(2);
  EXPECT_EQ(go->GetComponent<Canvas>(), nullptr);
}

TEST_F(DepthTest, SpriteMaskRangesSitAboveTheEnclosingCanvas) {
  struct Case {
    const char* name;
    bool underCanvas, maskElsewhere;
    int rangeOffset, rangeMinOffset;
    // Expected ends of the range: back is the canvas's order plus rangeMinOffset, front is the
    // order plus rangeOffset. Offsets 4 and 2 under order 100 give 102 to 104.
    int back, front;  // -1: left unchanged
  };
  const Case cases[] = {
      {"defaults under order 100", true, false, 10, 1, 101, 110},
      {"the mask named in the field", true, true, 4, 2, 102, 104},
      {"a range upside down", true, false, 1, 10, -1, -1},
      {"no canvas above", false, false, 10, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captured anew for each case, so an error logged by one row cannot satisfy or spoil the check
    // of another.
    LogCapture log;
    GameObject* holder = GameObject::Create("Holder");
    if (c.underCanvas) holder->transform()->SetParent(canvas->transform(), false);
    GameObject* go = GameObject::Create("Mask");
    go->transform()->SetParent(holder->transform(), false);
    // A mask placed elsewhere is a root object outside the holder, which is why it is destroyed
    // separately at the end of the loop.
    GameObject* maskObject = c.maskElsewhere ? GameObject::Create("Other") : go;
    auto* mask = maskObject->AddComponent<SpriteMask>();
    // Both ends start at -1, a value no valid row produces, so a range that was refused can be
    // told from one that was written.
    mask->frontSortingOrder = mask->backSortingOrder = -1;
    auto* helper = go->AddComponent<SpriteMaskHelper>();
    helper->rangeOffset = c.rangeOffset;
    helper->rangeMinOffset = c.rangeMinOffset;
    // When the field stays unset, the helper works on the mask of its own object.
    if (c.maskElsewhere) helper->spriteMask = mask;
    Frames(1);
    EXPECT_EQ(mask->backSortingOrder, c.back);
    EXPECT_EQ(mask->frontSortingOrder, c.front);
    // The bare front is the fixture's layer id, while c.front is the expected order. An untouched
    // mask keeps layer id 0.
    EXPECT_EQ(mask->frontSortingLayerID, c.front < 0 ? 0 : front);
    EXPECT_EQ(mask->backSortingLayerID, c.back < 0 ? 0 : front);
    // Only the range that is upside down logs the error; a missing canvas leaves the mask
    // unchanged without this message.
    EXPECT_EQ(log.Has(LogLevel::Error, "rangeMinOffset不能大于rangeOffset!"),
              c.rangeOffset < c.rangeMinOffset);
    canvas->SetSortingOrder(300);  // read once: a later change is not followed
    Frames(1);
    EXPECT_EQ(mask->frontSortingOrder, c.front);
    // The canvas is shared by all rows, and the later ones count from 100 again.
    canvas->SetSortingOrder(100);
    Object::DestroyImmediate(holder);
    if (c.maskElsewhere) Object::DestroyImmediate(maskObject);
  }
}

TEST_F(DepthTest, TheDefaultRangeUnderOrderTwentyIsTwentyOneToThirty) {
  canvas->SetSortingOrder(20);
  GameObject* go = GameObject::Create("Mask");
  go->transform()->SetParent(canvas->transform(), false);
  auto* mask = go->AddComponent<SpriteMask>();
  go->AddComponent<SpriteMaskHelper>();
  // What the range holds is the mask's to say: a renderer at 21 and at 30 are cut, 20 and 31
  // are not.
  Frames(1);
  // Covers compares layer values, not ids, so the id is converted first. Both ends belong to the
  // range: 20 + 1 = 21 and 20 + 10 = 30.
  const int layer = SortingLayer::GetLayerValueFromID(front);
  EXPECT_FALSE(mask->Covers({layer, 20}));
  EXPECT_TRUE(mask->Covers({layer, 21}));
  EXPECT_TRUE(mask->Covers({layer, 30}));
  EXPECT_FALSE(mask->Covers({layer, 31}));
}

// Particle renderers in a layout get their interaction as the helper is created, inactive
// ones included; following a rectangular clip needs one above.
TEST_F(DepthTest, ParticleRenderersTakeTheInteractionAtCreation) {
  struct Case {
    const char* name;
    const char* interaction;
    bool followClip, clipAbove;
    SpriteMaskInteraction want;
  };
  // Once clip following is on, the given interaction no longer counts: VisibleOutsideMask turns
  // into VisibleInsideMask below a clip and into None without one.
  const Case cases[] = {
      {"the given interaction", "VisibleOutsideMask", false, false,
       SpriteMaskInteraction::VisibleOutsideMask},
      {"a clip above", "VisibleOutsideMask", true, true, SpriteMaskInteraction::VisibleInsideMask},
      {"no clip above", "VisibleOutsideMask", true, false, SpriteMaskInteraction::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* clip = RectTransform::CreateUIObject("Clip", canvas->transform());
    // The clip must exist before the layout is loaded, since the helper looks for it while it is
    // being created.
    if (c.clipAbove) clip->AddComponent<RectMask2D>();
    const std::string json = std::string(R"({"name":"Fx","components":[
        {"type":"ParticleMaskHelper","maskInteraction":")") +
                             c.interaction + R"(","IsRectMask2D":)" +
                             (c.followClip ? "true" : "false") + R"(}],
        "children":[{"name":"a","components":[{"type":"ParticleSystemRenderer"}]},
                    {"name":"b","active":false,
                     "components":[{"type":"ParticleSystemRenderer"}]}]})";
    // The clip's transform is passed as parent so that it is already above the helper at creation.
    // No frame runs before the checks.
    auto built = Layout::Load(json, "fx.json", clip->transform());
    ASSERT_TRUE(built.ok()) << built.error();
    // The argument true includes inactive objects; without it the child b would be missed and the
    // count would be 1.
    auto renderers =
        built.value()[0]->GetComponentsInChildren<particles::ParticleSystemRenderer>(true);
    ASSERT_EQ(renderers.size(), 2u);
    for (auto* r : renderers) EXPECT_EQ(r->maskInteraction, c.want) << r->GetName();
    Object::DestroyImmediate(clip);
  }
}

TEST_F(DepthTest, LayoutsSetTheFieldsAndRestartTakesTheComponentsWithTheirObjects) {
  // Expected results: fx ignores the panel's 5 and gets 100 + 3 = 103, Sub has no offset and gets
  // 7 as it stands, and the mask spans 100 + 2 to 100 + 6.
  const char* json = R"({"name":"Panel","components":[{"type":"RectTransform"}],"children":[
      {"name":"Depth","components":[{"type":"UIDepth","isOffset":true,"order":5}],
       "children":[{"name":"fx","components":[{"type":"SpriteRenderer"},
                    {"type":"UIDepthOrder","isOffset":false,"order":3}]}]},
      {"name":"Sub","components":[{"type":"RectTransform"},
                    {"type":"UIDepth","isUI":true,"order":7}]},
      {"name":"Mask","components":[{"type":"SpriteMask"},
                    {"type":"SpriteMaskHelper","rangeOffset":6,"rangeMinOffset":2}]}]})";
  auto built = Layout::Load(json, "panel.json", canvas->transform());
  ASSERT_TRUE(built.ok()) << built.error();
  Transform* t = built.value()[0]->transform();
  Frames(2);
  auto* fx = t->Find("Depth/fx")->gameObject()->GetComponent<SpriteRenderer>();
  EXPECT_EQ(fx->sortingOrder, 103);
  EXPECT_EQ(fx->sortingLayerName(), "Front");
  auto* sub = t->Find("Sub")->gameObject()->GetComponent<Canvas>();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->sortingOrder(), 7);
  auto* mask = t->Find("Mask")->gameObject()->GetComponent<SpriteMask>();
  EXPECT_EQ(mask->backSortingOrder, 102);
  EXPECT_EQ(mask->frontSortingOrder, 106);

  // Handles turn false once their object is destroyed, so they can be tested after the restart,
  // when the raw pointers above may no longer be used.
  Handle<GameObject> panel(t->gameObject());
  Handle<Canvas> added(sub);
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  // An empty main scene under a temporary data path gives the restart nothing to create, so
  // whatever is still enabled afterwards is left over from before.
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  Application::SetDataPath(app.str());
  LogCapture log;
  GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  Frames(3);
  EXPECT_FALSE(panel);
  EXPECT_FALSE(added);
  // These static lists show that the destroyed components also took themselves off; an entry left
  // behind would point to a dead object.
  EXPECT_TRUE(SortedRenderer::enabledRenderers().empty());
  EXPECT_TRUE(SpriteMask::enabledMasks().empty());
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

}  // namespace
