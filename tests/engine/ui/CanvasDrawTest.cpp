/*
 * Checks the draw list built from a UI scene: quad positions, texture coordinates, colours, clip
 * rectangles, batching and drawing order. Each test places graphics on the fixture's canvas, runs
 * a frame so that pending changes reach the meshes, builds a list and compares its commands and
 * vertices with values worked out by hand. Canvas y grows upwards and target y downwards, so an
 * expected y is 600 minus the canvas y. One test instead installs a recording renderer and
 * compares what the display drew with a list built from scratch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "../render/DrawListBuilder.h"
#include "UITestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/render/Display.h"
#include "engine/render/DrawList.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"

using namespace engine;

namespace {

// Holds a canvas and a 30x30 sprite with 10-texel borders on all sides, so the border lines fall
// at exactly 1/3 and 2/3 of the texture. The texture and sprite belong to the fixture; images
// receive only raw pointers to them, so both must outlive every Draw() that uses them.
class CanvasDrawTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    canvas = MakeCanvas("Canvas");
    tex = std::make_unique<Texture2D>();
    tex->width = 30;
    tex->height = 30;
    tex->pixels.assign(30 * 30 * 4, 255);
    sprite = std::make_unique<Sprite>();
    sprite->texture = tex.get();
    sprite->rect = {0, 0, 30, 30};
    sprite->border = {10, 10, 10, 10};
  }
  void TearDown() override {
    // The sprite goes first because it keeps a raw pointer to the texture.
    sprite.reset();
    tex.reset();
    UITest::TearDown();
  }
  // The frame must run before the list is built, or changes made by the test might not yet be in
  // the meshes. The target is fixed at 800x600 whatever the Screen size is, so tests that call
  // this can use constant pixel positions.
  render::DrawList Draw() {
    Frames(1);
    render::DrawList list;
    render::BuildFrame(list, 800, 600);
    return list;
  }
  // The target-pixel vertices of one command, in index order.
  static std::vector<render::Vertex> VertsOf(const render::DrawList& l, const render::DrawCmd& c) {
    std::vector<render::Vertex> out;
    // Indices are resolved one by one, so a vertex shared by two triangles appears twice: a quad
    // gives six entries, and each run of three is a triangle.
    for (uint32_t i = c.firstIndex; i < c.firstIndex + c.indexCount; ++i)
      out.push_back(l.vertices[l.indices[i]]);
    return out;
  }
  Canvas* canvas = nullptr;
  std::unique_ptr<Texture2D> tex;
  std::unique_ptr<Sprite> sprite;
};

// The image spans x 10 to 110 and canvas y 20 to 70, which becomes target y 600 - 70 = 530 to 600
// - 20 = 580.
TEST_F(CanvasDrawTest, SpritelessImageIsAColouredQuadInTargetPixels) {
  Image* img = MakeImage(canvas->transform(), "img", 10, 20, 100, 50);
  img->SetColor({1, 0, 0, 1});
  render::DrawList l = Draw();
  ASSERT_EQ(l.commands.size(), 1u);
  const render::DrawCmd& c = l.commands[0];
  EXPECT_EQ(c.texture, nullptr);
  EXPECT_FALSE(c.clip.enabled);
  EXPECT_EQ(c.indexCount, 6u);
  // The bounds start inverted and far outside the target so that the first vertex replaces all
  // four of them.
  float x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const auto& v : VertsOf(l, c)) {
    x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    EXPECT_EQ(v.color, render::PackColor(1, 0, 0, 1));
  }
  // y is flipped: the rect's bottom at 20 canvas units is 580 target pixels from the top.
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(x1, 110);
  EXPECT_EQ(y0, 530);
  EXPECT_EQ(y1, 580);
}

// With 10-unit borders, a 100x60 rect is cut at x 0, 10, 90, 100 and at target y 540, 550, 590,
// 600. That makes a 3x3 grid of nine quads with six indices each.
TEST_F(CanvasDrawTest, SlicedImageKeepsBordersAndStretchesTheCentre) {
  Image* img = MakeImage(canvas->transform(), "img", 0, 0, 100, 60);
  img->SetSprite(sprite.get());
  img->SetType(Image::Type::Sliced);
  render::DrawList l = Draw();
  ASSERT_EQ(l.commands.size(), 1u);
  EXPECT_EQ(l.commands[0].texture, tex.get());
  EXPECT_EQ(l.commands[0].indexCount, 9u * 6u);
  // Sets reduce the vertices to the distinct grid lines. The comparison is exact, so a coordinate
  // off by even a rounding error would show up as an extra line.
  std::set<float> xs, ys;
  for (const auto& v : VertsOf(l, l.commands[0])) {
    xs.insert(v.x);
    ys.insert(v.y);
    // Texture coordinates follow the grid: border columns map to the sprite's border texels.
    float expectU = v.x == 0 ? 0 : v.x == 10 ? 1 / 3.0f : v.x == 90 ? 2 / 3.0f : 1;
    EXPECT_NEAR(v.u, expectU, 1e-5f) << "x " << v.x;
  }
  EXPECT_EQ(xs, (std::set<float>{0, 10, 90, 100}));
  EXPECT_EQ(ys, (std::set<float>{540, 550, 590, 600}));

  // Without the centre, eight cells; with a rect smaller than the borders, they shrink.
  img->SetFillCenter(false);
  // Left and right borders need 20 units but only 10 are available, so each is scaled by 10 / 20
  // to 5 and the middle column ends up with no width.
  RT(img)->SetSizeDelta({10, 60});
  l = Draw();
  // The count is still eight: the zero-width cells above and below the missing centre are emitted
  // too, not skipped.
  EXPECT_EQ(l.commands[0].indexCount, 8u * 6u);
  xs.clear();
  for (const auto& v : VertsOf(l, l.commands[0])) xs.insert(v.x);
  EXPECT_EQ(xs, (std::set<float>{0, 5, 10}));
}

// With a sprite (covering its whole texture) and without one: the fill is the same.
TEST_F(CanvasDrawTest, FilledImageAtHalfCoversHalfTheRectFromItsOrigin) {
  // Origin 0 fills from the left, giving x 0 to 50 with u 0 to 0.5; origin 1 fills from the right,
  // giving x 50 to 100 with u 0.5 to 1. The texture is cut off along with the quad, not squeezed
  // into the filled part.
  struct Case {
    int origin;
    float x0, x1, u0, u1;
  } cases[] = {{0, 0, 50, 0, 0.5f}, {1, 50, 100, 0.5f, 1}};
  // The cast is needed because a braced list in a range-for must have a single element type, and a
  // bare nullptr would not match Sprite*.
  for (Sprite* s : {sprite.get(), static_cast<Sprite*>(nullptr)}) {
    SCOPED_TRACE(s ? "sprite" : "no sprite");
    Image* img = MakeImage(canvas->transform(), "img", 0, 0, 100, 40);
    img->SetSprite(s);
    img->SetType(Image::Type::Filled);
    img->SetFillMethod(Image::FillMethod::Horizontal);
    img->SetFillAmount(0.5f);
    for (const auto& c : cases) {
      img->SetFillOrigin(c.origin);
      render::DrawList l = Draw();
      ASSERT_EQ(l.commands.size(), 1u);
      float x0 = 1e9, x1 = -1e9, u0 = 1e9, u1 = -1e9;
      for (const auto& v : VertsOf(l, l.commands[0])) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
        u0 = std::min(u0, v.u), u1 = std::max(u1, v.u);
      }
      EXPECT_EQ(x0, c.x0) << c.origin;
      EXPECT_EQ(x1, c.x1) << c.origin;
      EXPECT_NEAR(u0, c.u0, 1e-5f);
      EXPECT_NEAR(u1, c.u1, 1e-5f);
    }
    // A radial fill at half covers half the area.
    img->SetFillMethod(Image::FillMethod::Radial360);
    img->SetFillOrigin(0);
    render::DrawList l = Draw();
    ASSERT_EQ(l.commands.size(), 1u);
    auto v = VertsOf(l, l.commands[0]);
    float area = 0;
    // Sums triangle areas as half the cross product of two edges. The absolute value makes winding
    // irrelevant, and overlapping triangles would count twice and push the total above 2000.
    // Testing i + 2 keeps the loop from reading past the end and copes with an empty list.
    for (size_t i = 0; i + 2 < v.size(); i += 3)
      area += std::abs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                       (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) /
              2;
    EXPECT_NEAR(area, 100 * 40 / 2.0f, 1e-2f);
    // Empty, it draws nothing.
    img->SetFillAmount(0);
    EXPECT_TRUE(Draw().commands.empty());
    // Removed at once so that the second pass, without a sprite, starts with no image left over
    // from the first.
    GameObject::DestroyImmediate(img->gameObject());
  }
}

// Covers both ways of clipping. The viewport at (100, 100) sized 50x50 gives a clip whose top is
// 600 - 150 = 450, and the 40x40 mask at the bottom edge gives one whose top is 600 - 40 = 560.
TEST_F(CanvasDrawTest, ClipRectsFromRectMask2DAndMask) {
  Image* viewport = MakeImage(canvas->transform(), "viewport", 100, 100, 50, 50);
  auto* rectMask = viewport->gameObject()->AddComponent<RectMask2D>();
  // Children are placed relative to the viewport, so this one spans 0 to 200 on the canvas and
  // sticks out on every side. Its quad is still emitted, and the clip does the cutting.
  MakeImage(viewport->transform(), "content", -100, -100, 200, 200);
  // Lands at 400 on the canvas, wholly outside the viewport's 100 to 150, so it can be culled
  // instead of clipped.
  Image* far = MakeImage(viewport->transform(), "outside", 300, 300, 10, 10);

  Image* masked = MakeImage(canvas->transform(), "mask", 400, 0, 40, 40);
  // Hiding the mask graphic removes its quad but not its clipping, which is why the second command
  // holds only the child's six indices.
  masked->gameObject()->AddComponent<Mask>()->SetShowMaskGraphic(false);
  MakeImage(masked->transform(), "inner", 0, 0, 100, 100);

  render::DrawList l = Draw();
  // viewport's own graphic, the content (same clip: merged), then the masked child; the
  // culled graphic and the hidden mask graphic are not drawn.
  EXPECT_TRUE(far->canvasRenderer().cull);
  ASSERT_EQ(l.commands.size(), 2u);
  EXPECT_TRUE(l.commands[0].clip.enabled);
  EXPECT_EQ(l.commands[0].clip.x, 100);
  EXPECT_EQ(l.commands[0].clip.y, 450);
  EXPECT_EQ(l.commands[0].clip.width, 50);
  EXPECT_EQ(l.commands[0].clip.height, 50);
  EXPECT_EQ(l.commands[0].indexCount, 12u);
  EXPECT_TRUE(l.commands[1].clip.enabled);
  EXPECT_EQ(l.commands[1].clip.x, 400);
  EXPECT_EQ(l.commands[1].clip.y, 560);
  EXPECT_EQ(l.commands[1].clip.width, 40);
  EXPECT_EQ(l.commands[1].indexCount, 6u);

  // The padding (left, bottom, right, top) narrows what the mask lets through.
  rectMask->SetPadding({10, 5, 20, 0});
  l = Draw();
  ASSERT_FALSE(l.commands.empty());
  EXPECT_EQ(l.commands[0].clip.x, 110);
  EXPECT_EQ(l.commands[0].clip.y, 450);
  EXPECT_EQ(l.commands[0].clip.width, 20);
  EXPECT_EQ(l.commands[0].clip.height, 45);
}

// Only neighbours in drawing order merge. "a" and "b" share one command of 12 indices, while "c",
// which has the same state as they do, gets its own because the gray and textured images come
// between them.
TEST_F(CanvasDrawTest, BatchesBreakOnTextureShaderAndClipOnly) {
  MakeImage(canvas->transform(), "a", 0, 0, 10, 10);
  MakeImage(canvas->transform(), "b", 20, 0, 10, 10);
  Image* gray = MakeImage(canvas->transform(), "gray", 40, 0, 10, 10);
  gray->SetMaterial(std::make_shared<Material>("Sprites/GrayImage"));
  Image* textured = MakeImage(canvas->transform(), "tex", 60, 0, 10, 10);
  textured->SetSprite(sprite.get());
  MakeImage(canvas->transform(), "c", 80, 0, 10, 10);
  render::DrawList l = Draw();
  ASSERT_EQ(l.commands.size(), 4u);
  EXPECT_EQ(l.commands[0].indexCount, 12u);
  EXPECT_EQ(l.commands[1].shader, render::Shader::Gray);
  EXPECT_EQ(l.commands[2].texture, tex.get());
  EXPECT_EQ(l.commands[3].texture, nullptr);
}

TEST_F(CanvasDrawTest, UnknownShaderDrawsDefaultAndIsReportedOnce) {
  // Must exist before Draw(), since the warning is expected while the frame is being made.
  LogCapture cap;
  Image* a = MakeImage(canvas->transform(), "a", 0, 0, 10, 10);
  a->SetMaterial(std::make_shared<Material>("Custom/Wobble"));
  // A second Material object with the same shader name, so neither the single command nor the
  // single warning can come from the two images sharing a material.
  Image* b = MakeImage(canvas->transform(), "b", 0, 0, 10, 10);
  b->SetMaterial(std::make_shared<Material>("Custom/Wobble"));
  render::DrawList l = Draw();
  ASSERT_EQ(l.commands.size(), 1u);
  EXPECT_EQ(l.commands[0].shader, render::Shader::Default);
  EXPECT_TRUE(cap.Has(LogLevel::Warning,
                      "Unknown shader 'Custom/Wobble'; drawing with the default shader"));
  EXPECT_EQ(cap.Count("Unknown shader 'Custom/Wobble'; drawing with the default shader"), 1u);
}

// Alphas multiply down the hierarchy. The parent has colour 0.5 times its group's 0.5, and the
// child has colour 1 times both groups' 0.5, so each comes out at 0.25 by a different route.
TEST_F(CanvasDrawTest, CanvasGroupAlphaMultipliesVertexAlpha) {
  Image* parent = MakeImage(canvas->transform(), "p", 0, 0, 10, 10);
  parent->SetColor({1, 1, 1, 0.5f});
  auto* group = parent->gameObject()->AddComponent<CanvasGroup>();
  group->SetAlpha(0.5f);
  Image* child = MakeImage(parent->transform(), "c", 0, 0, 10, 10);
  auto* inner = child->gameObject()->AddComponent<CanvasGroup>();
  inner->SetAlpha(0.5f);
  render::DrawList l = Draw();
  ASSERT_FALSE(l.vertices.empty());
  // Alpha sits in the top byte of a packed colour, so the shift compares alpha alone. The parent
  // is drawn first and owns the front vertex; the child owns the back one.
  EXPECT_EQ(l.vertices.front().color >> 24, render::PackColor(0, 0, 0, 0.25f) >> 24);
  EXPECT_EQ(l.vertices.back().color >> 24, render::PackColor(0, 0, 0, 0.25f) >> 24);
  // Drops the parent group's factor from the child, leaving only its own group's 0.5.
  inner->SetIgnoreParentGroups(true);
  l = Draw();
  EXPECT_EQ(l.vertices.back().color >> 24, render::PackColor(0, 0, 0, 0.5f) >> 24);

  // The renderer's own tint multiplies colour and alpha without rebuilding the mesh.
  uint64_t builds = child->meshRebuildCount();
  child->canvasRenderer().SetColor({0.5f, 1, 1, 0.5f});
  l = Draw();
  // Alpha is the inner group's 0.5 times the tint's 0.5. The parent group no longer takes part
  // because it is still being ignored.
  EXPECT_EQ(l.vertices.back().color, render::PackColor(0.5f, 1, 1, 0.25f));
  EXPECT_EQ(child->meshRebuildCount(), builds);
}

// The frame on the target is redrawn exactly when something visible changed, and is then
// what building the frame from scratch gives.
TEST_F(CanvasDrawTest, TheShownFrameIsRedrawnWhenAndOnlyWhenSomethingVisibleChanged) {
  Image* a = MakeImage(canvas->transform(), "a", 0, 0, 10, 10);
  Image* b = MakeImage(canvas->transform(), "b", 20, 0, 10, 10);
  Image* view = MakeImage(canvas->transform(), "view", 100, 100, 50, 50);
  auto* mask = view->gameObject()->AddComponent<RectMask2D>();
  Image* hidden = MakeImage(view->transform(), "hidden", 200, 0, 10, 10);
  auto* group = b->gameObject()->AddComponent<CanvasGroup>();
  auto owned = std::make_unique<gstest::RecordingRenderer>();
  // Ownership moves to Display in the next statement, so this raw pointer is kept to read the
  // recorded frames. It must not be used once Display has given the renderer up.
  gstest::RecordingRenderer* r = owned.get();
  render::Display::Use(std::move(owned));
  // Lets the setup's own changes be drawn first, so that the "nothing" step starts from a settled
  // scene.
  Frames(2);
  ASSERT_FALSE(r->drawn.empty());

  // One step of the scenario: its trace label, the edit to make, and whether that edit must cause
  // a redraw.
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool visible;
  };
  // The steps build on each other and their order matters: enabling follows disabling, the hidden
  // image must still be culled when it is first moved, and "b" is destroyed last because earlier
  // steps use it and its group.
  const Change changes[] = {
      {"nothing", [] {}, false},
      {"a value set to what it was", [&] { a->SetColor(a->color()); }, false},
      {"an image moved",
       [&] {
         RT(a)->SetAnchoredPosition({5, 5});
       },
       true},
      {"an image moved through its local position",
       [&] {
         // Takes a different setter from the step before. The value differs from the (5, 5) set
         // there, so the image really moves.
         RT(a)->SetLocalPosition({7, 7, 0});
       },
       true},
      {"an image's colour",
       [&] {
         a->SetColor({1, 0, 0, 1});
       },
       true},
      {"a renderer tint", [&] { b->canvasRenderer().SetAlpha(0.5f); }, true},
      {"a group's alpha", [&] { group->SetAlpha(0.5f); }, true},
      {"an image disabled", [&] { b->SetEnabled(false); }, true},
      {"it is enabled again", [&] { b->SetEnabled(true); }, true},
      {"an object deactivated", [&] { a->gameObject()->SetActive(false); }, true},
      {"it is activated again", [&] { a->gameObject()->SetActive(true); }, true},
      {"the drawing order", [&] { b->transform()->SetAsFirstSibling(); }, true},
      {"a culled image moved, still outside its mask",
       [&] {
         // Goes from 300 to 400 on the canvas, both outside the mask's 100 to 150, so no new frame
         // is due.
         RT(hidden)->SetAnchoredPosition({300, 0});
       },
       false},
      {"the culled image moved into view",
       [&] {
         // Now starts at 105 on the canvas, inside the mask, so the image stops being culled.
         RT(hidden)->SetAnchoredPosition({5, 5});
       },
       true},
      {"the mask's padding",
       [&] {
         // Narrows the visible area from 100 to 150 down to 110 to 140 on both axes, which cuts
         // into the image just moved into view.
         mask->SetPadding({10, 10, 10, 10});
       },
       true},
      {"an image's sprite", [&] { a->SetSprite(sprite.get()); }, true},
      {"the sprite's texture pixels", [&] { tex->MarkPixelsChanged(); }, true},
      {"the screen's size", [] { Screen::SetSize(640, 480); }, true},
      {"an image destroyed", [&] { Object::DestroyImmediate(b->gameObject()); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const size_t before = r->drawn.size();
    c.apply();
    Frames(1);
    EXPECT_EQ(r->drawn.size() > before, c.visible);
    // Built after the frame from the same scene, as the reference for the last frame shown. It
    // uses the current Screen size, not 800x600, because one of the steps changes it. When no
    // redraw was due, the older frame must still match it.
    render::DrawList fresh;
    render::BuildFrame(fresh, Screen::width(), Screen::height());
    const render::DrawList& shown = r->drawn.back();
    EXPECT_EQ(shown.width, fresh.width);
    EXPECT_EQ(shown.commands.size(), fresh.commands.size());
    // Has to stop the test on a mismatch, because the byte comparison below reads as many vertices
    // as the fresh list has from both buffers.
    ASSERT_EQ(shown.vertices.size(), fresh.vertices.size());
    EXPECT_EQ(std::memcmp(shown.vertices.data(), fresh.vertices.data(),
                          fresh.vertices.size() * sizeof(render::Vertex)),
              0);
    EXPECT_EQ(shown.indices, fresh.indices);
    // A second frame without any edit shows that the change was consumed: the count may have grown
    // by one at most since before the step.
    Frames(1);
    EXPECT_EQ(r->drawn.size(), before + (c.visible ? 1 : 0));  // and not again after
  }
  render::Display::Shutdown();
}

// The sorting layer outranks the order: "Top" has the default order and still draws above the
// popup's 20. Creation order is mixed on purpose, with "Low" made after the canvas it must draw
// beneath.
TEST_F(CanvasDrawTest, CanvasesDrawBySortingLayerThenOrderAndOverrideCanvasesApart) {
  SortingLayer::SetLayers({"UI", "Top"});
  Canvas* top = MakeCanvas("TopLayer");
  top->SetSortingLayerName("Top");
  canvas->SetSortingOrder(10);
  Canvas* low = MakeCanvas("Low");  // Default layer, order 0: first
  MakeImage(canvas->transform(), "mid", 0, 0, 10, 10)->SetColor({0, 1, 0, 1});
  Image* popupHost = MakeImage(canvas->transform(), "host", 0, 0, 10, 10);
  Canvas* popup = MakeCanvas("Popup", popupHost->transform());
  // Takes the popup out of its parent's sequence, so its order of 20 counts on its own. It then
  // draws after "after", although its host comes before that image in the hierarchy.
  popup->SetOverrideSorting(true);
  popup->SetSortingOrder(20);
  MakeImage(popup->transform(), "popup", 0, 0, 10, 10)->SetColor({0, 0, 1, 1});
  MakeImage(canvas->transform(), "after", 0, 0, 10, 10)->SetColor({1, 1, 0, 1});
  MakeImage(low->transform(), "low", 0, 0, 10, 10)->SetColor({1, 0, 0, 1});
  MakeImage(top->transform(), "top", 0, 0, 10, 10)->SetColor({0, 0, 0, 1});

  render::DrawList l = Draw();
  std::vector<uint32_t> colours;
  // Each image here is a plain quad of four vertices in one colour, so every fourth vertex gives
  // one entry per image in drawing order. The host was given no colour and shows up as white.
  for (size_t i = 0; i < l.vertices.size(); i += 4) colours.push_back(l.vertices[i].color);
  std::vector<uint32_t> expected = {
      render::PackColor(1, 0, 0, 1),  // low: Default layer, order 0
      render::PackColor(0, 1, 0, 1),  // canvas: Default layer, order 10
      render::PackColor(1, 1, 1, 1),  // its host image
      render::PackColor(1, 1, 0, 1),  // "after" stays in the parent's batch
      render::PackColor(0, 0, 1, 1),  // the popup: order 20, its own batch
      render::PackColor(0, 0, 0, 1),  // the "Top" layer above all of Default
  };
  EXPECT_EQ(colours, expected);
  // Sorting layers are shared by all canvases and not held by the fixture, so the list is put back
  // for the tests that follow.
  SortingLayer::Reset();
}

// The copies precede the graphic in the list so that it is painted over them. The effect turns the
// quad into separate triangles, six vertices without sharing, hence 5 * 6 = 30 vertices.
TEST_F(CanvasDrawTest, OutlineAndShadowCopiesComeFirst) {
  Image* img = MakeImage(canvas->transform(), "img", 100, 100, 10, 10);
  auto* outline = img->gameObject()->AddComponent<Outline>();
  outline->SetEffectColor({0, 0, 0, 1});
  outline->SetEffectDistance({2, 2});
  img->SetColor({1, 1, 1, 0.5f});
  render::DrawList l = Draw();
  ASSERT_EQ(l.commands.size(), 1u);
  ASSERT_EQ(l.vertices.size(), 5u * 6u);  // four copies and the mesh, as triangle lists
  // Collects the same corner from each copy. Four distinct positions mean that no two copies were
  // shifted the same way.
  std::set<std::pair<float, float>> firstCorners;
  for (size_t copy = 0; copy < 4; ++copy) {
    const auto& v = l.vertices[copy * 6];
    EXPECT_EQ(v.color, render::PackColor(0, 0, 0, 0.5f));  // effect alpha × graphic alpha
    firstCorners.insert({v.x, v.y});
  }
  EXPECT_EQ(firstCorners.size(), 4u);
  // Vertex 24 is 4 * 6, the first one after the copies. It keeps the image's own colour and its
  // unshifted x of 100.
  EXPECT_EQ(l.vertices[24].color, render::PackColor(1, 1, 1, 0.5f));
  EXPECT_EQ(l.vertices[24].x, 100);
}

TEST_F(CanvasDrawTest, RawImageShowsItsUvRect) {
  GameObject* go = RectTransform::CreateUIObject("raw", canvas->transform());
  auto* raw = go->AddComponent<RawImage>();
  raw->SetTexture(tex.get());
  raw->SetUvRect({0.5f, 0, 0.5f, 0.5f});
  // Called after the texture and the uv rect are set because the size depends on both: 30 texels
  // times 0.5 gives 15 on each axis.
  raw->SetNativeSize();
  EXPECT_EQ(RT(raw)->sizeDelta(), (Vector2{15, 15}));
  render::DrawList l = Draw();
  ASSERT_EQ(l.commands.size(), 1u);
  EXPECT_EQ(l.commands[0].texture, tex.get());
  // Starting the minimums at 1 is enough, since the shown part of the texture ends at 1 on both
  // axes.
  float u0 = 1, v0 = 1;
  for (const auto& v : l.vertices) u0 = std::min(u0, v.u), v0 = std::min(v0, v.v);
  EXPECT_EQ(u0, 0.5f);
  EXPECT_EQ(v0, 0.5f);  // uv y 0..0.5 from the bottom is the lower half: rows 0.5..1 from the top
}

}  // namespace
