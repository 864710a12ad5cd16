// Masks whose graphic has a sprite clip what is below them to the sprite's alpha shape,
// nested masks to the shapes' intersection; masks without one clip to their rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "UITestSupport.h"
#include "engine/render/DrawList.h"
#include "engine/render/SoftwareRasterizer.h"
#include "engine/ui/Mask.h"

using namespace engine;

namespace {

// An 8×1 screen; shapes are 8×1 textures drawn one texel a pixel.
class MaskShapeTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    Screen::SetSize(8, 1);
    canvas_ = MakeCanvas("Canvas");
  }
  // A sprite whose alpha is 255 where `shape` has 'o'.
  Sprite* Shape(const std::string& shape) {
    auto tex = std::make_unique<Texture2D>();
    tex->width = 8;
    tex->height = 1;
    for (char c : shape)
      tex->pixels.insert(tex->pixels.end(), {0, 0, 255, uint8_t(c == 'o' ? 255 : 0)});
    auto sprite = std::make_unique<Sprite>();
    sprite->texture = tex.get();
    sprite->rect = {0, 0, 8, 1};
    textures_.push_back(std::move(tex));
    sprites_.push_back(std::move(sprite));
    return sprites_.back().get();
  }
  // A hidden mask over the whole screen, its sprite's shape as given (empty: no sprite).
  Image* MaskOver(Transform* parent, const std::string& shape, float x = 0) {
    Image* img = MakeImage(parent, "mask", x, 0, 8, 1);
    if (!shape.empty()) img->SetSprite(Shape(shape));
    img->gameObject()->AddComponent<Mask>()->SetShowMaskGraphic(false);
    return img;
  }
  Image* Content(Transform* parent) {
    Image* img = MakeImage(parent, "content", -100, 0, 300, 1);  // wider than any mask
    img->SetColor({1, 0, 0, 1});
    return img;
  }
  // "x" red, "." background, "b" the mask graphic's blue, "?" anything else.
  std::string Row() {
    Frames(1);
    render::DrawList list;
    render::BuildFrame(list, 8, 1);
    render::PixelBuffer img;
    render::SoftwareRasterizer().Draw(list, img);
    std::string out;
    for (int x = 0; x < 8; ++x) {
      const uint32_t p = img.At(x, 0);
      out += p == 0xff0000ffu ? 'x' : p == 0xff000000u ? '.' : p == 0xffff0000u ? 'b' : '?';
    }
    return out;
  }
  Canvas* canvas_ = nullptr;
  std::vector<std::unique_ptr<Texture2D>> textures_;
  std::vector<std::unique_ptr<Sprite>> sprites_;
};

TEST_F(MaskShapeTest, ContentShowsOnlyInsideTheMasksShapes) {
  struct Case {
    const char* what;
    const char* outer;
    const char* inner;  // a second mask inside the first, or none
    float innerX;
    const char* row;
    bool innerMaskable = true;
  } cases[] = {
      {"a sprite's shape", "oooo....", nullptr, 0, "xxxx...."},
      {"holes in the shape", "o.o.oo.o", nullptr, 0, "x.x.xx.x"},
      {"no sprite: the rectangle", "", nullptr, 0, "xxxxxxxx"},
      {"nested shapes intersect", "oooo....", "..oooo..", 0, "..xx...."},
      {"an unmaskable inner mask graphic still cuts inside the outer shape", "oooo....", "..oooo..",
       0, "..xx....", false},
      {"a nested mask keeps its rectangle too", "", "oooooooo", 3, "...xxxxx"},
      {"a shapeless mask inside a shaped one", "o.o.o.o.", "", 2, "..x.x.x."},
  };
  for (const Case& c : cases) {
    Image* outer = MaskOver(canvas_->transform(), c.outer);
    Transform* parent = outer->transform();
    if (c.inner) {
      Image* inner = MaskOver(parent, c.inner, c.innerX);
      inner->SetMaskable(c.innerMaskable);
      parent = inner->transform();
    }
    Content(parent);
    EXPECT_EQ(Row(), c.row) << c.what;
    GameObject::DestroyImmediate(outer->gameObject());
  }
}

TEST_F(MaskShapeTest, TheShownMaskGraphicAndSiblingsAfterTheMaskAreNotCut) {
  Image* mask = MaskOver(canvas_->transform(), "..oo....");
  mask->GetComponent<Mask>()->SetShowMaskGraphic(true);
  Content(mask->transform());
  // A later sibling of the mask and a second masked subtree reuse nothing of the first.
  Image* after = MakeImage(canvas_->transform(), "after", 6, 0, 1, 1);
  after->SetColor({1, 0, 0, 1});
  Image* second = MaskOver(canvas_->transform(), ".......o");
  Content(second->transform());
  // The mask's own graphic draws its blue where its alpha is; its content covers that.
  EXPECT_EQ(Row(), "..xx..xx");
  mask->GetComponent<Mask>()->SetEnabled(false);  // unmasked: the content everywhere
  EXPECT_EQ(Row(), "xxxxxxxx");
}

}  // namespace
