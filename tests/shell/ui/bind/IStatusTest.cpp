// The status switcher: what each kind applies, which writes are ignored, graying and its
// restore, and the per-component material cache.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/runtime/Log.h"
#include "engine/ui/Image.h"
#include "engine/ui/Material.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"
#include "shell/ui/bind/IStatus.h"

using namespace engine;

namespace {

// Switches an IStatus between its entries and checks what the object shows for each kind of
// content. A test picks the kind, fills the matching list and calls SetStatus; the status starts
// at -1, and a write that is accepted applies the entry, calls onStatusChanged and then stores the
// new value. The fixture logs those calls, along with the status as seen from inside them. The
// gray fixture adds a subtree of graphics and effects, to check which branches are reached and how
// their looks are put back.
class IStatusTest : public gstest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    IStatus::setText = nullptr;
    root = RectTransform::CreateUIObject("Root");
    status = root->AddComponent<IStatus>();
    // Reads the status from inside the callback, which shows whether the new value is stored
    // before or after the call.
    status->onStatusChanged = [this](GameObject* go, int from, int to) {
      calls.emplace_back(go, from, to);
      seenDuringCall = status->status();
    };
  }
  // The static callback may hold references to a test's local variables, as the one in the text
  // test does, so it must not outlive that test.
  void TearDown() override {
    IStatus::setText = nullptr;
    EngineTest::TearDown();
  }
  // Without a parent the child goes directly under the root.
  GameObject* Child(const std::string& name, Transform* parent = nullptr) {
    return RectTransform::CreateUIObject(name, parent ? parent : root->transform());
  }

  GameObject* root = nullptr;
  IStatus* status = nullptr;
  std::vector<std::tuple<GameObject*, int, int>> calls;
  // Starts at a value no status takes, so a callback that did not run cannot be mistaken for one
  // that saw -1.
  int seenDuringCall = -100;
};

TEST_F(IStatusTest, SceneObjectsShowTheChosenEntryOnly) {
  GameObject* a = Child("a");
  GameObject* b = Child("b");
  GameObject* c = Child("c");
  c->SetActive(false);
  status->AddItem(a);
  status->AddItem(b);
  // The cast picks the GameObject overload, as a bare nullptr would fit several. The empty entry
  // keeps its place in the list, so c gets index 3.
  status->AddItem(static_cast<GameObject*>(nullptr));
  status->AddItem(c);
  EXPECT_EQ(status->status(), -1);
  EXPECT_TRUE(a->activeSelf() && b->activeSelf());  // nothing applied before the first write

  status->SetStatus(1);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_tuple(root, -1, 1));
  EXPECT_EQ(seenDuringCall, -1);  // the old value while the callback runs
  EXPECT_EQ(status->status(), 1);

  // An empty entry: everything else goes off, nothing comes on, the status is kept.
  status->SetStatus(2);
  EXPECT_FALSE(a->activeSelf() || b->activeSelf() || c->activeSelf());
  EXPECT_EQ(status->status(), 2);
  EXPECT_EQ(calls.size(), 2u);

  // c was inactive before it was added, so it comes on because its entry was chosen and not
  // because an earlier state was restored.
  status->SetStatus(3);
  EXPECT_TRUE(c->activeSelf());
}

TEST_F(IStatusTest, IgnoredWritesChangeNothingAndCallNothing) {
  GameObject* a = Child("a");
  GameObject* b = Child("b");
  status->AddItem(a);
  status->AddItem(b);
  status->SetStatus(0);
  ASSERT_FALSE(b->activeSelf());
  calls.clear();

  // With two entries the valid statuses are 0 and 1. 2 is the first one past the end, and -1,
  // though it is the starting value, cannot be written back.
  for (int v : {2, 5, -1, -7}) {
    status->SetStatus(v);
    EXPECT_EQ(status->status(), 0) << v;
  }
  EXPECT_FALSE(status->UpdateStatus(2));
  // The current status again does nothing, even once the content changed under it.
  b->SetActive(true);
  status->sceneObjects[0] = b;
  // Entry 0 now points to b, so applying it again would turn a off. a staying on shows that an
  // equal status returns before the list is looked at.
  status->SetStatus(0);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
  EXPECT_TRUE(calls.empty());

  // GrayImage has exactly two statuses.
  status->uitype = UIType::GrayImage;
  EXPECT_EQ(status->Length(), 2);
  EXPECT_FALSE(status->UpdateStatus(2));
  EXPECT_FALSE(status->UpdateStatus(-1));
  // The two objects still in the scene list play no part here: the kind alone decides the range,
  // so 1 is accepted and 2 is not.
  EXPECT_TRUE(status->UpdateStatus(1));
}

TEST_F(IStatusTest, LengthAndAddItemFollowTheKind) {
  auto sprite = std::make_unique<Sprite>();
  auto tex = std::make_unique<Texture2D>();
  // Every kind gets one AddItem of each of the five overloads. Image and Sprite2D both take the
  // sprite, and Text and Shader both take the string, each into a list of its own.
  struct Case {
    UIType kind;
    int length;  // after one AddItem of every overload
  };
  const Case cases[] = {
      {UIType::SceneObject, 1}, {UIType::Text, 1},      {UIType::Image, 1},
      {UIType::RawImage, 1},    {UIType::Sprite2D, 1},  {UIType::Shader, 1},
      {UIType::Color, 1},       {UIType::GrayImage, 2}, {UIType(42), 0},
  };
  for (const Case& c : cases) {
    GameObject* go = GameObject::Create("s");
    auto* s = go->AddComponent<IStatus>();
    s->uitype = c.kind;
    // Before anything is added, GrayImage already has its fixed length of 2, while the other kinds
    // count their empty list.
    EXPECT_EQ(s->Length(), c.kind == UIType::GrayImage ? 2 : 0) << int(c.kind);
    s->AddItem(root);
    s->AddItem(sprite.get());
    s->AddItem(tex.get());
    s->AddItem(Color{1, 0, 0, 1});
    s->AddItem(std::string("x"));
    EXPECT_EQ(s->Length(), c.length) << int(c.kind);
    // Each overload fed exactly one list, and only when the kind takes it.
    size_t total = s->sceneObjects.size() + s->sprites.size() + s->textures.size() +
                   s->colors.size() + s->shaders.size() + s->contents.size();
    // GrayImage and the unknown kind 42 drop all five items, so their lists stay empty even though
    // GrayImage reports a length.
    EXPECT_EQ(total, c.kind == UIType::GrayImage || c.kind == UIType(42) ? 0u : 1u) << int(c.kind);
    EXPECT_EQ(s->status(), -1);  // appending applies nothing
  }
}

TEST_F(IStatusTest, ImageShowsTheSpriteAndIsOffWithoutOne) {
  auto tex = std::make_unique<Texture2D>();
  tex->width = 64;
  tex->height = 32;
  auto sprite = std::make_unique<Sprite>();
  sprite->texture = tex.get();
  sprite->rect = {0, 0, 64, 32};
  status->uitype = UIType::Image;
  status->nativeSize = true;
  status->AddItem(sprite.get());
  // Put straight into the list, giving an entry 1 that has no sprite.
  status->sprites.emplace_back(nullptr);

  status->SetStatus(1);
  auto* image = root->GetComponent<Image>();
  ASSERT_NE(image, nullptr);  // added on demand
  // The missing Image is added even for an entry without a sprite, but left disabled so that no
  // blank rectangle is drawn.
  EXPECT_FALSE(image->enabled());
  status->SetStatus(0);
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->sprite(), sprite.get());
  // nativeSize makes the widget take the sprite's size, so the width comes from its 64 by 32 rect.
  EXPECT_EQ(static_cast<RectTransform*>(root->transform())->rect().width, 64);
}

TEST_F(IStatusTest, TextAndSpriteRendererKinds) {
  status->uitype = UIType::Text;
  status->contents = {"one", "two"};
  status->SetStatus(1);
  ASSERT_NE(root->GetComponent<Text>(), nullptr);
  EXPECT_EQ(root->GetComponent<Text>()->text(), "two");

  std::vector<std::pair<Text*, std::string>> shown;
  // Once set, this callback gets the widget and the string in place of the direct write. It
  // captures shown by reference and is cleared in TearDown.
  IStatus::setText = [&](Text* t, std::string s) { shown.emplace_back(t, s); };
  status->SetStatus(0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(root->GetComponent<Text>(), std::string("one")));
  EXPECT_EQ(root->GetComponent<Text>()->text(), "two");  // the callback shows it instead

  GameObject* go = GameObject::Create("sprite2d");
  auto* s = go->AddComponent<IStatus>();
  auto sprite = std::make_unique<Sprite>();
  s->uitype = UIType::Sprite2D;
  s->AddItem(static_cast<Sprite*>(nullptr));
  s->AddItem(sprite.get());
  // As with Image, the renderer is created for the empty entry but disabled; entry 1 then turns it
  // on.
  s->SetStatus(0);
  auto* r = go->GetComponent<SpriteRenderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->enabled());
  s->SetStatus(1);
  EXPECT_TRUE(r->enabled());
  EXPECT_EQ(r->sprite(), sprite.get());
}

// Unlike the text and image kinds, Color does not add a component it lacks. The status still moves
// and the callback still runs, and a graphic added later is coloured by the next change.
TEST_F(IStatusTest, ColorWithoutAGraphicStillCountsAsApplied) {
  status->uitype = UIType::Color;
  status->colors = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  status->SetStatus(1);
  EXPECT_EQ(status->status(), 1);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(root->GetComponent<Graphic>(), nullptr);  // nothing added

  auto* image = root->AddComponent<Image>();
  status->SetStatus(0);
  EXPECT_EQ(image->color(), (Color{1, 0, 0, 1}));
}

TEST_F(IStatusTest, APresetStatusShowsAtCreationWithoutACallback) {
  // Capturing starts before the load so that anything logged while the layout is read or the
  // status applied is caught.
  LogCapture cap;
  auto r = Layout::Load(R"({"objects": [{"name": "Tinted", "components": [
      {"type": "RectTransform"},
      {"type": "Image"},
      {"type": "IStatus", "uitype": "Color", "_status": 1,
       "colors": [[1, 0, 0, 1], "#00FF00"]}]}]})",
                        "preset.json");
  ASSERT_TRUE(r) << r.error();
  GameObject* go = r.value()[0];
  // Status 1 picks the second colour, "#00FF00", which reads as (0, 1, 0, 1); the list accepts
  // both number arrays and hex strings.
  EXPECT_EQ(go->GetComponent<Image>()->color(), (Color{0, 1, 0, 1}));
  EXPECT_EQ(go->GetComponent<IStatus>()->status(), 1);
  EXPECT_TRUE(cap.Lines().empty());
}

// A subtree to gray: root (image) > a (image, shadow) > a1 (text, outline); b (text) is on
// the ignore list with its child b1 (image).
class GrayTest : public IStatusTest {
 protected:
  // The base SetUp has to run first, as it creates root and status. Each effect and text gets a
  // colour of its own, so a restore that mixed up two of them would show.
  void SetUp() override {
    IStatusTest::SetUp();
    rootImage = root->AddComponent<Image>();
    a = Child("a");
    aImage = a->AddComponent<Image>();
    aShadow = a->AddComponent<Shadow>();
    aShadow->SetEffectColor({0, 0, 1, 1});
    a1 = Child("a1", a->transform());
    a1Text = a1->AddComponent<Text>();
    a1Text->SetColor({1, 0, 0, 1});
    a1Outline = a1->AddComponent<Outline>();
    a1Outline->SetEffectColor({0, 1, 0, 1});
    b = Child("b");
    bText = b->AddComponent<Text>();
    bText->SetColor({0, 0, 0, 1});
    b1 = Child("b1", b->transform());
    b1Image = b1->AddComponent<Image>();
    status->uitype = UIType::GrayImage;
    status->includeChildren = true;
    // The null handle stands before b on purpose: an empty slot must neither fail nor hide the
    // entries after it.
    status->ignoreList = {Handle<GameObject>(nullptr), Handle<GameObject>(b)};
  }
  // Recognises the gray look by its shader's name. A graphic without a material or shader counts
  // as not gray.
  static bool Gray(const Graphic* g) {
    return g->material() && g->material()->shader() &&
           g->material()->shader()->name() == "Sprites/GrayImage";
  }

  Image *rootImage, *aImage, *b1Image;
  Shadow* aShadow;
  Outline* a1Outline;
  Text *a1Text, *bText;
  GameObject *a, *a1, *b, *b1;
};

TEST_F(GrayTest, GraysTheSubtreeButNotTheIgnoredBranch) {
  status->SetStatus(1);
  EXPECT_TRUE(Gray(rootImage));
  EXPECT_TRUE(Gray(aImage));
  EXPECT_TRUE(Gray(a1Text));  // texts take the gray material without customTextColor
  // Shadow and Outline are not graphics and take no material, so graying replaces their effect
  // colour instead.
  EXPECT_EQ(aShadow->effectColor(), status->outlineColor);
  EXPECT_EQ(a1Outline->effectColor(), status->outlineColor);
  // Ignoring b also leaves out its descendants: b1 is not on the list itself, yet its image keeps
  // no material.
  EXPECT_EQ(bText->material(), nullptr);
  EXPECT_EQ(b1Image->material(), nullptr);

  status->SetStatus(0);
  for (const Graphic* g : {static_cast<Graphic*>(rootImage), static_cast<Graphic*>(aImage),
                           static_cast<Graphic*>(a1Text)})
    EXPECT_EQ(g->material(), nullptr);
  // Blue and green come back from the colours saved while graying, as status 0 has no colours of
  // its own to apply.
  EXPECT_EQ(aShadow->effectColor(), (Color{0, 0, 1, 1}));
  EXPECT_EQ(a1Outline->effectColor(), (Color{0, 1, 0, 1}));
}

TEST_F(GrayTest, CustomTextColorRecoloursTextsAndRestoresThem) {
  status->customTextColor = true;
  status->textColor = {0.5f, 0.5f, 0.5f, 1};
  // Restoring before anything was saved leaves colours alone.
  status->SetGrayImage(a1->transform(), false);
  EXPECT_EQ(a1Text->color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(a1Outline->effectColor(), (Color{0, 1, 0, 1}));

  status->SetStatus(1);
  EXPECT_EQ(a1Text->color(), (Color{0.5f, 0.5f, 0.5f, 1}));
  // With customTextColor a text is recoloured and gets no gray material, so this is the opposite
  // of the previous test's a1Text check.
  EXPECT_EQ(a1Text->material(), nullptr);
  EXPECT_EQ(bText->color(), (Color{0, 0, 0, 1}));
  status->SetStatus(0);
  EXPECT_EQ(a1Text->color(), (Color{1, 0, 0, 1}));

  // Once colours were saved, restoring one that never was grayed makes it white.
  status->ignoreList.clear();
  // b was ignored while the others were grayed, so it has no saved colour. With the ignore list
  // emptied the restore reaches it and its black text turns white, so restore a branch only if it
  // was grayed before.
  status->SetGrayImage(b->transform(), false);
  EXPECT_EQ(bText->color(), (Color{1, 1, 1, 1}));
}

// Each component keeps its own materials by shader name: asking twice gives the same one, while
// another component gets a different one. A change made to one component's material therefore does
// not show on the other's graphics.
TEST_F(IStatusTest, MaterialsAreMadePerComponentAndMissingShadersLoggedOnce) {
  GameObject* other = Child("other");
  auto* second = other->AddComponent<IStatus>();
  auto m1 = status->GetInteractableMaterial("Sprites/GrayImage");
  auto m2 = second->GetInteractableMaterial("Sprites/GrayImage");
  ASSERT_TRUE(m1 && m2);
  EXPECT_NE(m1, m2);
  EXPECT_EQ(status->GetInteractableMaterial("Sprites/GrayImage"), m1);
  EXPECT_EQ(status->GetInteractableMaterial(""), nullptr);

  LogCapture cap;
  // Three rounds for two components make six failed lookups but two log lines, as a name that was
  // not found is remembered per component too.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(status->GetInteractableMaterial("No/Such"), nullptr);
    EXPECT_EQ(second->GetInteractableMaterial("No/Such"), nullptr);
  }
  // The message ends with the object's path, which tells the two components apart: Root and
  // Root/other.
  EXPECT_EQ(cap.Count("没有找到shader：No/Such      Root"), 1u);
  EXPECT_EQ(cap.Count("没有找到shader：No/Such      Root/other"), 1u);
  EXPECT_TRUE(cap.Has(LogLevel::Info, "没有找到shader：No/Such      Root/other"));
}

TEST_F(IStatusTest, ShaderStatusesSetMaterialsOnTheSubtree) {
  auto* image = root->AddComponent<Image>();
  GameObject* kept = Child("kept");
  auto* keptImage = kept->AddComponent<Image>();
  GameObject* child = Child("child");
  auto* childImage = child->AddComponent<Image>();
  status->uitype = UIType::Shader;
  status->includeChildren = true;
  // Set before the status is written, since the list is consulted while the change is being
  // applied.
  status->ignoreList = {Handle<GameObject>(kept)};
  status->shaders = {"", "Sprites/GrayImage"};
  status->SetStatus(1);
  ASSERT_NE(image->material(), nullptr);
  // Both graphics get the same material from the component's cache, not a copy each.
  EXPECT_EQ(image->material(), childImage->material());  // one material per name
  EXPECT_EQ(keptImage->material(), nullptr);
  // Going back to entry 0 takes the materials off again, on the child as well as on the root.
  status->SetStatus(0);
  EXPECT_EQ(image->material(), nullptr);
  EXPECT_EQ(childImage->material(), nullptr);
}

}  // namespace
