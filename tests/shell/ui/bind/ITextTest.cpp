// The bound text widget's mesh (letter spacing by column, bold drawn twice on the normal
// face) and the rectangular-mask registration IText and IImage share.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "shell/ui/bind/IImage.h"
#include "shell/ui/bind/IText.h"

using namespace engine;
using text::LineInfo;

namespace {

std::vector<LineInfo> Lines(std::vector<int> starts) {
  std::vector<LineInfo> out;
  for (int s : starts) out.push_back(LineInfo{0, s, 0, 0});
  return out;
}

TEST(ITextSpacing, GetSpaceXCountsFromTheLineStartMiddleOrEnd) {
  struct Case {
    std::vector<int> lineStarts;
    int charIdx, chTotal, column;
    float expected;
  };
  const Case cases[] = {
      {{}, 3, 5, 0, 0},         // no lines
      {{0}, 3, 5, 0, 3},        // left: from the line's start
      {{0}, 3, 5, 1, 1},        // centre: from (5 - 1) / 2
      {{0}, 3, 5, 2, -1},       // right: back from the last character
      {{0}, 4, 5, 2, 0},        //
      {{0}, 1, 4, 1, -0.5f},    // an even count spreads evenly about the middle
      {{0, 3}, 4, 7, 0, 1},     // second line starts at 3
      {{0, 3}, 4, 7, 2, -2},    // its end is the text's end
      {{0, 3}, 1, 7, 2, -1},    // the first line ends where the next starts
      {{0, 3}, 5, 7, 1, 0.5f},  // middle of 3..6 is 4.5
      {{2}, 1, 5, 0, 0},        // before the first line
      {{0}, 3, 5, 3, 0},        // not a column
      {{-1}, 3, 5, 0, 0},       // a line without a start
  };
  for (const Case& c : cases)
    EXPECT_EQ(IText::GetSpaceX(c.charIdx, c.chTotal, c.column, Lines(c.lineStarts)), c.expected)
        << "idx " << c.charIdx << " column " << c.column << " lines " << c.lineStarts.size();
}

class ITextMeshTest : public gstest::EngineTest {
 protected:
  IText* Make(float spaceX, text::TextAnchor anchor, text::FontStyle style) {
    GameObject* go = RectTransform::CreateUIObject("t");
    static_cast<RectTransform*>(go->transform())->SetSizeDelta({400, 60});
    auto* t = go->AddComponent<IText>();
    t->SetFontSize(20);
    t->SetText("ABCDE");
    t->SetAlignment(anchor);
    t->SetFontStyle(style);
    t->spaceX = spaceX;
    t->Rebuild();
    return t;
  }
};

// Per quad of the drawn mesh (six corners, the whole list drawn twice): how far its corners
// moved in x against the same text without spacing.
std::vector<float> QuadShifts(const IText& spaced, const IText& plain) {
  const auto& a = spaced.mesh().vertices;
  const auto& b = plain.mesh().vertices;
  std::vector<float> out;
  if (a.size() != b.size()) return out;
  for (size_t i = 0; i + 6 <= a.size() / 2; i += 6) {
    float dx = a[i].position.x - b[i].position.x;
    for (size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(a[i + k].position.x - b[i + k].position.x, dx);
    out.push_back(dx);
  }
  return out;
}

TEST_F(ITextMeshTest, SpacingMovesCharactersByColumn) {
  using A = text::TextAnchor;
  struct Case {
    A anchor;
    std::vector<float> shifts;
  };
  const Case cases[] = {
      {A::UpperLeft, {0, 2, 4, 6, 8}},
      {A::MiddleRight, {-8, -6, -4, -2, 0}},
      {A::LowerCenter, {-4, -2, 0, 2, 4}},
  };
  for (const Case& c : cases) {
    IText* plain = Make(0, c.anchor, text::FontStyle::Normal);
    IText* spaced = Make(2, c.anchor, text::FontStyle::Normal);
    ASSERT_EQ(spaced->cachedTextGenerator().characterCountVisible(), 5);
    EXPECT_EQ(QuadShifts(*spaced, *plain), c.shifts) << int(c.anchor);
  }
}

TEST_F(ITextMeshTest, EveryTextIsDrawnTwiceAndBoldUsesTheNormalFace) {
  IText* normal = Make(0, text::TextAnchor::UpperLeft, text::FontStyle::Normal);
  IText* bold = Make(0, text::TextAnchor::UpperLeft, text::FontStyle::Bold);
  const auto& v = normal->mesh().vertices;
  ASSERT_EQ(v.size(), 5u * 6u * 2u);  // five quads as triangle corners, twice
  for (size_t i = 0; i < v.size() / 2; ++i) EXPECT_EQ(v[i], v[i + v.size() / 2]) << i;
  EXPECT_EQ(bold->mesh().vertices, v);
  EXPECT_EQ(bold->mesh().indices, normal->mesh().indices);
}

class MaskRegistrationTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto r = Layout::Load(R"({"objects": [{"name": "Mask", "components": [
        {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "RectMask2D"}],
      "children": [
        {"name": "Text", "components": [{"type": "RectTransform"},
          {"type": "IText", "m_textMask": true, "text": "hi"}]},
        {"name": "Image", "components": [{"type": "RectTransform"},
          {"type": "IImage", "m_textMask": true, "textPath": "ui/icon"}]},
        {"name": "Plain", "components": [{"type": "RectTransform"}, {"type": "IImage"}]}]}]})",
                          "mask.json");
    ASSERT_TRUE(r) << r.error();
    root = r.value()[0];
    mask = root->GetComponent<RectMask2D>();
    text = root->transform()->Find("Text")->gameObject()->GetComponent<IText>();
    image = root->transform()->Find("Image")->gameObject()->GetComponent<IImage>();
    plain = root->transform()->Find("Plain")->gameObject()->GetComponent<IImage>();
  }
  GameObject* root = nullptr;
  RectMask2D* mask = nullptr;
  IText* text = nullptr;
  IImage* image = nullptr;
  IImage* plain = nullptr;
};

TEST_F(MaskRegistrationTest, MaskedWidgetsRegisterWithTheNearestMaskAndLetGo) {
  ASSERT_TRUE(mask && text && image && plain);
  EXPECT_EQ(image->textPath, "ui/icon");
  // The default clipping keeps working for widgets without the flag.
  EXPECT_EQ(plain->parentRectMask(), mask);
  EXPECT_EQ(plain->parentMask(), nullptr);

  std::vector<Graphic*> masked = {text, image};
  std::vector<bool> culledEvents;
  for (Graphic* g : masked) {
    EXPECT_TRUE(mask->IsRegistered(g));
    g->onCullStateChanged.AddListener([&](bool c) { culledEvents.push_back(c); });
    g->Cull({5000, 5000, 1, 1}, true);  // far outside: culled
    EXPECT_TRUE(g->canvasRenderer().cull);
  }
  EXPECT_EQ(text->parentMask(), mask);
  EXPECT_EQ(image->parentMask(), mask);

  mask->SetEnabled(false);
  for (Graphic* g : masked) {
    EXPECT_FALSE(mask->IsRegistered(g));
    EXPECT_FALSE(g->canvasRenderer().cull);  // culling cleared on leaving the mask
  }
  EXPECT_EQ(text->parentMask(), nullptr);
  EXPECT_EQ(culledEvents, (std::vector<bool>{true, true, false, false}));

  mask->SetEnabled(true);
  EXPECT_TRUE(mask->IsRegistered(text));
  EXPECT_EQ(image->parentMask(), mask);
  Object::DestroyImmediate(text->gameObject());
  Object::DestroyImmediate(image->gameObject());
  EXPECT_EQ(mask->clippableCount(), 1u);  // only the plain image is left
}

}  // namespace
