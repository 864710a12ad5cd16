// One draw order across the scene's renderers and the camera canvases: camera by camera, then
// sorting layer, order and distance; overlay canvases over everything.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../ui/UITestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/SortingLayer.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/LineRenderer.h"
#include "shell/settings/AppSettings.h"

using namespace engine;

namespace {

class DrawOrderTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    tex_.width = tex_.height = 1;
    tex_.pixels = {255, 255, 255, 255};
    sprite_.texture = &tex_;
    sprite_.rect = {0, 0, 1, 1};
    sprite_.pixelsPerUnit = 1;
    SortingLayer::SetLayers({"Mid", "Top"});
  }
  void TearDown() override {
    SortingLayer::Reset();
    UITest::TearDown();
  }
  Camera* MakeCamera(float depth, int mask = -1) {
    auto* go = GameObject::Create("Camera");
    go->transform()->localPosition = {0, 0, -10};
    auto* cam = go->AddComponent<Camera>();
    cam->depth = depth;
    cam->cullingMask = mask;
    return cam;
  }
  // A sprite whose colour names it in the frame.
  SpriteRenderer* Sprite(float red, const char* layer, int order, float z = 0, int objLayer = 0) {
    auto* go = GameObject::Create("Sprite");
    go->layer = objLayer;
    go->transform()->localPosition = {0, 0, z};
    auto* r = go->AddComponent<SpriteRenderer>();
    r->SetSprite(&sprite_);
    r->color = {red, 0, 0, 1};
    r->SetSortingLayerName(layer);
    r->sortingOrder = order;
    return r;
  }
  Canvas* CameraCanvas(float green, Camera* cam, const char* layer, int order) {
    Canvas* c = MakeCanvas("CameraCanvas");
    c->SetRenderMode(RenderMode::ScreenSpaceCamera);
    c->SetWorldCamera(cam);
    c->SetSortingLayerName(layer);
    c->SetSortingOrder(order);
    MakeImage(c->transform(), "img", 0, 0, 10, 10)->SetColor({0, green, 0, 1});
    return c;
  }
  // The colour of every quad, in drawing order (commands merge quads alike).
  std::vector<uint32_t> Order() {
    Frames(1);
    render::DrawList list;
    render::BuildFrame(list, 80, 60);
    std::vector<uint32_t> out;
    for (const render::DrawCmd& c : list.commands)
      for (uint32_t i = c.firstIndex; i < c.firstIndex + c.indexCount; i += 6)
        out.push_back(list.vertices[list.indices[i]].color);
    return out;
  }
  static uint32_t Red(float r) { return render::PackColor(r, 0, 0, 1); }
  static uint32_t Green(float g) { return render::PackColor(0, g, 0, 1); }

  Texture2D tex_;
  engine::Sprite sprite_;
};

TEST_F(DrawOrderTest, RenderersAndCameraCanvasesShareLayersAndOrders) {
  Camera* cam = MakeCamera(0);
  CameraCanvas(1.0f, cam, "Mid", 10);
  Sprite(0.2f, "Mid", 5);         // under the canvas
  Sprite(0.4f, "Mid", 15);        // over it
  Sprite(0.6f, "Top", -100);      // a higher layer wins whatever the order
  Sprite(0.8f, "Default", 1000);  // a lower layer loses likewise
  Sprite(1.0f, "Mid", 10);        // a tie with the canvas: nearer than its plane, so over it
  EXPECT_EQ(Order(),
            (std::vector<uint32_t>{Red(0.8f), Red(0.2f), Green(1), Red(1), Red(0.4f), Red(0.6f)}));
}

TEST_F(DrawOrderTest, CamerasDrawInDepthOrderAndOverlayCanvasesOverAll) {
  Camera* front = MakeCamera(5, 1 << 1);
  Camera* back = MakeCamera(-5, 1 << 0);
  MakeImage(MakeCanvas("Overlay")->transform(), "hud", 0, 0, 10, 10)->SetColor({0, 0.2f, 0, 1});
  CameraCanvas(0.6f, front, "Top", 100);
  Sprite(0.2f, "Default", 0, 0, 1);  // seen by the front camera only
  Sprite(0.4f, "Top", 500, 0, 0);    // seen by the back camera only: its orders lose
  CameraCanvas(0.4f, back, "Default", 0);
  EXPECT_EQ(Order(),
            (std::vector<uint32_t>{Green(0.4f), Red(0.4f), Red(0.2f), Green(0.6f), Green(0.2f)}));
}

TEST_F(DrawOrderTest, EqualKeysKeepTheOrderEnabledAndFartherDrawsFirst) {
  MakeCamera(0);
  SpriteRenderer* a = Sprite(0.2f, "Default", 3);
  Sprite(0.4f, "Default", 3);
  Sprite(0.6f, "Default", 3, 5);  // farther from the camera: first
  EXPECT_EQ(Order(), (std::vector<uint32_t>{Red(0.6f), Red(0.2f), Red(0.4f)}));
  a->SetEnabled(false);
  a->SetEnabled(true);  // enabled again: now last of the equals
  EXPECT_EQ(Order(), (std::vector<uint32_t>{Red(0.6f), Red(0.4f), Red(0.2f)}));
}

TEST_F(DrawOrderTest, LayoutsNameSortingLayersAndAFrameWithNothingNewIsNotBuilt) {
  MakeCamera(0);
  GameObject* go = GameObject::Create("line");
  auto* line = go->AddComponent<LineRenderer>();
  line->SetSortingLayerName("Top");
  EXPECT_EQ(line->sortingLayerID(), 2);  // "Default", "Mid", "Top"
  line->SetSortingLayerName("Nowhere");  // unknown names are the default layer
  EXPECT_EQ(line->sortingLayerName(), "Default");

  // A line of fewer than two points draws nothing: the frame stays as it was.
  std::vector<uint64_t> before, after;
  ASSERT_TRUE(render::FrameRevisions(before));
  Frames(1);
  ASSERT_TRUE(render::FrameRevisions(after));
  EXPECT_EQ(before, after);
  line->SetPositions({{0, 0, 0}, {1, 0, 0}});
  ASSERT_TRUE(render::FrameRevisions(after));
  EXPECT_NE(before, after);
}

TEST_F(DrawOrderTest, TheApplicationNamesItsSortingLayersInOrder) {
  struct Case {
    const char* json;
    bool loads;
    std::vector<std::string> layers;
  } cases[] = {
      {R"({})", true, {"Default"}},
      {R"({"sortingLayers": ["Default", "Effects", "Popups"]})",
       true,
       {"Default", "Effects", "Popups"}},
      {R"({"sortingLayers": ["Effects", "Default"]})", false, {}},
      {R"({"sortingLayers": ["Default", "UI", "UI"]})", false, {}},
      {R"({"sortingLayers": ["Default", 3]})", false, {}},
      {R"({"sortingLayers": []})", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    gstest::TempDir dir;
    std::ofstream(dir.path() / "gameshell.json") << c.json;
    auto s = LuaFramework::AppSettings::Load(dir.str());
    ASSERT_EQ(bool(s), c.loads) << (s ? "" : s.error());
    if (!s) continue;
    LuaFramework::AppSettings::Apply(*s);
    EXPECT_EQ(SortingLayer::layers(), c.layers);
  }
  LuaFramework::AppSettings::Apply({});
  EXPECT_EQ(SortingLayer::layers(), std::vector<std::string>{"Default"});
}

}  // namespace
