// Sprite masks in the sprite pass: which renderers a mask's sorting range holds, what each
// mask interaction shows, layouts and scripts setting them, and a restart taking them away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/SortingLayer.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/MaskInteraction.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Application.h"
#include "shell/boot/Main.h"

namespace {

using engine::SpriteMask;
using engine::SpriteRenderer;
using engine::Vector3;
using Interaction = engine::render::SpriteMaskInteraction;

// A 4×1 target seen by a camera one world unit a pixel. The art is 4×1 opaque red; the mask's
// shape is its left half (alpha 255, 255, 0, 0).
class SpriteMaskTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Screen::SetSize(4, 1);
    auto* go = engine::GameObject::Create("Camera");
    go->transform()->localPosition = {2, 0.5f, -10};
    auto* cam = go->AddComponent<engine::Camera>();
    cam->orthographicSize = 0.5f;
    cam->backgroundColor = {0, 0, 0, 1};
    Make(art_, artSprite_, {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255});
    Make(shape_, shapeSprite_, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  static void Make(engine::Texture2D& tex, engine::Sprite& sprite, std::vector<uint8_t> px) {
    tex.width = 4;
    tex.height = 1;
    tex.pixels = std::move(px);
    sprite.texture = &tex;
    sprite.rect = {0, 0, 4, 1};
    sprite.pixelsPerUnit = 1;
    sprite.pivot = {0, 0};
  }
  SpriteRenderer* Art(int order, Interaction interaction) {
    auto* r = engine::GameObject::Create("Art")->AddComponent<SpriteRenderer>();
    r->SetSprite(&artSprite_);
    r->sortingOrder = order;
    r->maskInteraction = interaction;
    return r;
  }
  SpriteMask* Mask(int back, int front) {
    auto* m = engine::GameObject::Create("Mask")->AddComponent<SpriteMask>();
    m->SetSprite(&shapeSprite_);
    m->backSortingOrder = back;
    m->frontSortingOrder = front;
    return m;
  }
  // The row as "x" for red and "." for the background.
  std::string Row() {
    engine::render::DrawList list;
    engine::render::BuildFrame(list, 4, 1);
    engine::render::PixelBuffer img;
    engine::render::SoftwareRasterizer().Draw(list, img);
    std::string out;
    for (int x = 0; x < 4; ++x)
      out += img.At(x, 0) == 0xff0000ffu ? 'x' : img.At(x, 0) == 0xff000000u ? '.' : '?';
    return out;
  }
  engine::Texture2D art_, shape_;
  engine::Sprite artSprite_, shapeSprite_;
};

TEST_F(SpriteMaskTest, TheInteractionAppliesToOrdersInsideTheRangeBothEndsIncluded) {
  struct Case {
    Interaction interaction;
    int order;
    const char* row;
  } cases[] = {
      {Interaction::VisibleInsideMask, 1, "...."},   // below the back: no mask holds it
      {Interaction::VisibleInsideMask, 2, "xx.."},   // the back
      {Interaction::VisibleInsideMask, 4, "xx.."},   // the front
      {Interaction::VisibleInsideMask, 5, "...."},   // past the front
      {Interaction::VisibleOutsideMask, 1, "xxxx"},  // outside every mask: all of it
      {Interaction::VisibleOutsideMask, 3, "..xx"},
      {Interaction::VisibleOutsideMask, 5, "xxxx"},
      {Interaction::None, 3, "xxxx"},
  };
  Mask(2, 4);
  for (const Case& c : cases) {
    SpriteRenderer* r = Art(c.order, c.interaction);
    EXPECT_EQ(Row(), c.row) << "interaction " << int(c.interaction) << ", order " << c.order;
    engine::GameObject::DestroyImmediate(r->gameObject());
  }
}

// Each renderer is cut by the masks holding its own order, whichever were written before it.
TEST_F(SpriteMaskTest, RenderersAtDifferentOrdersMeetTheirOwnMasks) {
  SpriteMask* left = Mask(0, 1);
  SpriteMask* right = Mask(1, 2);
  right->transform()->localPosition = {2, 0, 0};  // its shape covers pixels 2..3
  SpriteRenderer* low = Art(0, Interaction::VisibleInsideMask);
  EXPECT_EQ(Row(), "xx..");
  low->sortingOrder = 1;  // held by both
  EXPECT_EQ(Row(), "xxxx");
  low->sortingOrder = 2;
  EXPECT_EQ(Row(), "..xx");
  right->alphaCutoff = 1;  // nothing is above full alpha: an empty shape
  EXPECT_EQ(Row(), "....");
  right->SetEnabled(false);
  low->maskInteraction = Interaction::VisibleOutsideMask;
  EXPECT_EQ(Row(), "xxxx");
  // A mask on a layer the camera does not see cuts nothing either.
  right->SetEnabled(true);
  right->alphaCutoff = 0.2f;
  right->gameObject()->layer = 5;
  engine::Camera::allCameras()[0]->cullingMask = ~(1 << 5);
  EXPECT_EQ(Row(), "xxxx");
  (void)left;
}

TEST_F(SpriteMaskTest, LayoutsAndScriptsSetMasksAndInteractions) {
  // A mask's range is compared in drawing ranks: layer 1 is the first after "Default".
  engine::SortingLayer::SetLayers({"Effects", "Top"});
  struct ResetLayers {
    ~ResetLayers() { engine::SortingLayer::Reset(); }
  } resetLayers;
  auto objects = engine::Layout::Load(R"({"objects": [{"name": "m", "components": [
      {"type": "SpriteMask", "alphaCutoff": 0.5, "frontSortingLayerID": 1,
       "frontSortingOrder": 30, "backSortingLayerID": 1, "backSortingOrder": 21},
      {"type": "SpriteRenderer", "maskInteraction": "VisibleOutsideMask"}]}]})",
                                      "masks.json");
  ASSERT_TRUE(objects) << objects.error();
  auto* mask = objects.value()[0]->GetComponent<SpriteMask>();
  ASSERT_NE(mask, nullptr);
  EXPECT_FLOAT_EQ(mask->alphaCutoff, 0.5f);
  EXPECT_EQ(mask->front(), (engine::SortingValue{1, 30}));
  EXPECT_EQ(mask->back(), (engine::SortingValue{1, 21}));
  EXPECT_TRUE(mask->Covers({1, 21}) && mask->Covers({1, 30}));
  EXPECT_FALSE(mask->Covers({1, 31}) || mask->Covers({0, 25}) || mask->Covers({2, 25}));
  EXPECT_EQ(objects.value()[0]->GetComponent<SpriteRenderer>()->maskInteraction,
            Interaction::VisibleOutsideMask);

  engine::lua::LuaState lua;
  auto err = lua.Run(R"(
    local go = GameObject.Find("m")
    local m = go:GetComponent("SpriteMask")
    assert(m.frontSortingOrder == 30 and m.backSortingLayerID == 1, "read")
    m.backSortingOrder = 22
    local r = go:GetComponent("SpriteRenderer")
    assert(r.maskInteraction == SpriteMaskInteraction.VisibleOutsideMask, "enum read")
    r.maskInteraction = SpriteMaskInteraction.VisibleInsideMask
  )",
                     "=masks");
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(mask->backSortingOrder, 22);
  EXPECT_EQ(objects.value()[0]->GetComponent<SpriteRenderer>()->maskInteraction,
            Interaction::VisibleInsideMask);
}

TEST_F(SpriteMaskTest, RestartTakesMasksWithTheirObjects) {
  Mask(0, 0);
  Art(0, Interaction::VisibleOutsideMask);
  ASSERT_EQ(Row(), "..xx");
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  engine::Application::SetDataPath(app.str());
  engine::GameObject::Create("restart")->AddComponent<LuaFramework::Restart>();
  Frames(3);
  EXPECT_TRUE(SpriteMask::enabledMasks().empty());
  EXPECT_TRUE(engine::SortedRenderer::enabledRenderers().empty());
}

}  // namespace
