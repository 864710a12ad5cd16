// The rich text widget over real template bundles: where overlays go after a layout, link
// click areas per line and their underline, clicks, the shared cache (reuse across widgets,
// parking, emojis by name), missing templates, late loads, re-parsing, and what clearing the
// cache and a restart leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Text.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/widgets/Button.h"
#include "shell/boot/GameManager.h"
#include "shell/resources/ResourceTestSupport.h"
#include "shell/script/LuaManager.h"
#include "shell/ui/richtext/EmojiText.h"

namespace {

using engine::AssetKind;
using engine::GameObject;
using engine::RectTransform;
using Widget = EmojiText::EmojiText;

constexpr const char* kImage =
    R"({"name":"EmojiImage","components":[{"type":"RectTransform"},{"type":"Image"}]})";
constexpr const char* kLink = R"({"name":"DummyImage","components":[{"type":"RectTransform"},
  {"type":"EmojiText.DummyImage"},{"type":"Button"}],
  "children":[{"name":"Line","components":[{"type":"RectTransform","anchorMin":[0.5,0],
  "anchorMax":[0.5,0],"sizeDelta":[10,2]},{"type":"Image","color":"#000000"}]}]})";

// The extra text is spliced in straight after the Image component, so it has to bring its own
// leading comma: the button templates pass ,{"type":"Button"} and get a third component.
std::string Plain(const char* name, const char* extra = "") {
  return std::string(R"({"name":")") + name +
         R"(","components":[{"type":"RectTransform"},{"type":"Image"})" + extra + "]}";
}

// Each test starts with template bundles, a canvas and an empty widget cache. The cache and the
// two callbacks are static members of the widget, so they outlast a single widget and a single
// test; clearing them on both sides keeps one test's entries and lambdas out of the next.
class EmojiTextTest : public gstest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    engine::Screen::SetSize(800, 600);
    Widget::ClearStaticCache();
    const std::vector<std::pair<std::string, std::string>> templates = {
        {"EmojiImage", kImage},
        {"DummyImage", kLink},
        {"smile", Plain("smile")},
        {"wink", Plain("wink")},
        {"btn", Plain("btn", R"(,{"type":"Button"})")},
        {"btn2", Plain("btn2", R"(,{"type":"Button"})")},
        {"Label", R"({"name":"Label","components":[{"type":"RectTransform"},{"type":"Text"}]})"}};
    std::vector<engine::ManifestEntry> manifest;
    for (const auto& [name, layout] : templates) {
      // The bundle file takes the lower-case form of the name while the template inside keeps its
      // case: DummyImage lies in emoji/dummyimage.ab.
      std::string bundle = "emoji/" + engine::AsciiLower(name) + ".ab";
      Put(bundle, {{AssetKind::Template, name, layout}});
      manifest.push_back({bundle, {}});
    }
    PutManifest(manifest);
    rm->Initialize(nullptr);
    canvas = RectTransform::CreateUIObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    Frames(2);
  }
  void TearDown() override {
    // Callbacks set by a test capture its local vectors by reference, so they are dropped here,
    // once those locals are gone, before anything else can call them.
    Widget::ClearStaticCache();
    ResourceTest::TearDown();
  }
  // The widget is a child of the canvas with a rectangle of w by h. The default font size of 20
  // matters to the expected numbers: a tag with sizes 0|0 takes its size from it, so a button
  // comes out as 20 by 40.
  Widget* Make(float w, float h, int fontSize = 20) {
    GameObject* go = RectTransform::CreateUIObject("rich", canvas->transform());
    static_cast<RectTransform*>(go->transform())->SetSizeDelta({w, h});
    auto* t = go->AddComponent<Widget>();
    t->SetFontSize(fontSize);
    return t;
  }
  // Long enough for a layout, a placement and the template loads it starts.
  void Settle() { Frames(5); }
  static GameObject* GoOf(const EmojiText::CacheItem& e) { return e.Go.Get(); }
  // Gives null when no object is found at the path, which the restart test uses to show that the
  // parking is gone.
  static engine::Transform* Pool(const char* path) {
    GameObject* go = GameObject::Find(path);
    return go ? go->transform() : nullptr;
  }

  GameObject* canvas = nullptr;
};

TEST_F(EmojiTextTest, AnIconSitsOnItsPlaceholderAndGetsItsSprite) {
  std::vector<std::pair<std::string, engine::Image*>> loads;
  // Stands in for the sprite loader: it records the path and the target image and loads nothing,
  // so the test can check what was asked for and for which overlay.
  Widget::spriteLoad = [&](std::string path, engine::Image* image) {
    loads.emplace_back(path, image);
  };
  Widget* w = Make(400, 200, 30);
  w->SetText("a<t=1|star|0|0>b");
  // The layout string is ready as soon as SetText returns; the overlay needs the frames that
  // follow.
  EXPECT_EQ(w->text(), "a<quad Size=30 Width=1>b");
  Settle();
  ASSERT_EQ(w->shownImages().size(), 1u);
  const EmojiText::CacheImage& icon = *w->shownImages()[0];
  ASSERT_EQ(loads.size(), 1u);
  // The tag names just "star"; the path handed to the loader has .png added because the name has
  // no image extension.
  EXPECT_EQ(loads[0].first, "star.png");
  EXPECT_EQ(loads[0].second, icon.Image.Get());
  RectTransform* rt = icon.RectTrans.Get();
  EXPECT_EQ(rt->parent(), w->transform());
  EXPECT_EQ(rt->sizeDelta(), (engine::Vector2{30, 30}));
  // From the widget's lower-left corner: the placeholder's left edge, on the bottom of the
  // character before it.
  const auto& v = w->cachedTextGenerator().verts();
  // A character has four vertices. The "a" owns 0 to 3 and the placeholder 4 to 7, so v[4] is the
  // placeholder's left edge and v[3] the bottom of the "a". The vertices are measured from the
  // middle of the 400 by 200 rectangle, hence the 200 and 100 added to reach its lower-left
  // corner.
  EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 200 + v[4].position.x);
  EXPECT_FLOAT_EQ(rt->anchoredPosition().y, 100 + v[3].position.y);
  // The placeholder draws blank.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(v[size_t(4 + k)].uv, (engine::Vector2{0, 0}));
}

TEST_F(EmojiTextTest, AWrappedLinkGetsOneClickAreaPerLineWithItsUnderline) {
  std::vector<std::string> clicks;
  Widget::onClickEvent = [&](std::string code) { clicks.push_back(code); };
  // At 80 units wide and font size 20 the two words do not fit side by side, which forces the
  // break that the rest of the test depends on.
  Widget* w = Make(80, 300);
  w->SetText("<t=4|00ff00|hello world|id7|2|ffffff>");
  Settle();
  ASSERT_EQ(w->cachedTextGenerator().lineCount(), 2);
  ASSERT_EQ(w->shownLinks().size(), 2u);
  // The tag keeps one rectangle per line it covers, and the click areas are expected in the same
  // order, so index i pairs an area with its bounds below.
  const auto& bounds = w->tags()[0]->boundList();
  ASSERT_EQ(bounds.size(), 2u);
  EXPECT_GT(bounds[0].yMin, bounds[1].yMax);  // the second line lies below the first
  for (size_t i = 0; i < 2; ++i) {
    const EmojiText::CacheDummyImage& area = *w->shownLinks()[i];
    RectTransform* rt = area.RectTrans.Get();
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, bounds[i].xMin);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y, bounds[i].yMin);
    EXPECT_FLOAT_EQ(rt->sizeDelta().x, bounds[i].xMax - bounds[i].xMin);
    engine::Image* line = area.Line.Get();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->gameObject()->activeSelf());
    // The underline is 4 units narrower than its click area. The template's own width of 10 must
    // be replaced, since its anchors meet in one point and do not stretch it with the parent.
    EXPECT_FLOAT_EQ(line->rectTransform()->rect().width, bounds[i].xMax - bounds[i].xMin - 4);
    // White comes from the tag's last field, ffffff; the template's line is black, so this also
    // proves that the colour was applied.
    EXPECT_EQ(line->color(), (engine::Color{1, 1, 1, 1}));
    // Both pieces belong to one link, so a click on either line has to report the same code, and
    // id7 is expected twice.
    area.Button.Get()->onClick().Invoke();
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"id7", "id7"}));

  // A one-character link closes at once: the icon after it is still placed; without an
  // underline width the line is off.
  w->SetText("<t=4|fff|x|c1><t=1|s|0|0>");
  Settle();
  ASSERT_EQ(w->shownLinks().size(), 1u);
  EXPECT_EQ(w->shownImages().size(), 1u);
  EXPECT_FALSE(w->shownLinks()[0]->Line.Get()->gameObject()->activeSelf());
}

// Buttons differ from emojis here: a parked button is taken for a tag that names another template.
// The object made from btn later serves btn2, with its code replaced.
TEST_F(EmojiTextTest, ButtonsClickWithTheirCodeAndAreReusedForAnyTemplate) {
  std::vector<std::string> clicks;
  Widget* w = Make(400, 200);
  w->SetText("<t=3|btn|0|0|first>");
  Settle();
  ASSERT_EQ(w->shownButtons().size(), 1u);
  GameObject* made = GoOf(*w->shownButtons()[0]);
  // Sizes of 0|0 fall back to the font size: 20 wide and twice that, 40, high.
  EXPECT_EQ(w->shownButtons()[0]->RectTrans.Get()->sizeDelta(), (engine::Vector2{20, 40}));
  w->shownButtons()[0]->Button.Get()->onClick().Invoke();  // no callback: nothing happens
  Widget::onClickEvent = [&](std::string code) { clicks.push_back(code); };
  w->SetText("<t=3|btn2|0|0|second>");
  // Settle would wait long enough for a load as well, so the short wait is what shows that the
  // button came from the cache.
  Frames(2);  // a layout and a placement: no load
  ASSERT_EQ(w->shownButtons().size(), 1u);
  EXPECT_EQ(GoOf(*w->shownButtons()[0]), made);
  w->shownButtons()[0]->Button.Get()->onClick().Invoke();
  // A single entry shows that the listener of the first use is gone: if it had stayed on the
  // reused button, this click would also have reported "first" or reported twice.
  EXPECT_EQ(clicks, (std::vector<std::string>{"second"}));
}

// Follows three icons through the cache: the first widget gives back three and takes one, then a
// second widget takes the other two.
TEST_F(EmojiTextTest, ParkedIconsGoToTheNextWidgetWithoutALoad) {
  Widget* a = Make(400, 200);
  a->SetText("<t=1|s|0|0><t=1|s|0|0><t=1|s|0|0>");
  Settle();
  ASSERT_EQ(a->shownImages().size(), 3u);
  std::vector<GameObject*> made;
  for (const auto& e : a->shownImages()) made.push_back(GoOf(*e));
  a->SetText("x<t=1|s|0|0>");
  Frames(2);
  ASSERT_EQ(a->shownImages().size(), 1u);
  // Setting a new text returns the three icons in their order, 0, 1, 2, and the cache hands them
  // out from the end, so the one needed now is made[2].
  EXPECT_EQ(GoOf(*a->shownImages()[0]), made[2]);  // the last one returned is taken first
  engine::Transform* parked = Pool("EmojiTextPool/Image");
  ASSERT_NE(parked, nullptr);
  for (int i : {0, 1}) EXPECT_EQ(made[size_t(i)]->transform()->parent(), parked);

  Widget* b = Make(400, 200);
  b->SetText("<t=1|s|0|0>y<t=1|s|0|0>");
  Frames(2);
  ASSERT_EQ(b->shownImages().size(), 2u);
  // Compared as a set because it does not matter which of the two icons lands on which tag.
  std::set<GameObject*> taken{GoOf(*b->shownImages()[0]), GoOf(*b->shownImages()[1])};
  EXPECT_EQ(taken, (std::set<GameObject*>{made[0], made[1]}));
  for (GameObject* go : taken) EXPECT_EQ(go->transform()->parent(), b->transform());
  // One icon is in use by the first widget and two by the second, so nothing is left parked.
  EXPECT_EQ(Widget::PooledCount(), 0u);
}

// An emoji's template is its picture, so a parked one may serve just the name it was made for,
// which is kept in Key. The texts go smile, wink, smile to show a miss and then a hit.
TEST_F(EmojiTextTest, EmojisAreReusedOnlyForTheirOwnName) {
  Widget* w = Make(400, 200);
  w->SetText("<t=2|smile|0|0>");
  Settle();
  ASSERT_EQ(w->shownEmojis().size(), 1u);
  GameObject* smile = GoOf(*w->shownEmojis()[0]);
  w->SetText("<t=2|wink|0|0>");
  Frames(2);
  EXPECT_TRUE(w->shownEmojis().empty());  // loading: the smile is parked and switched off
  EXPECT_FALSE(smile->activeSelf());
  EXPECT_EQ(smile->transform()->parent(), Pool("EmojiTextPool/Emoji"));
  Settle();
  ASSERT_EQ(w->shownEmojis().size(), 1u);
  EXPECT_NE(GoOf(*w->shownEmojis()[0]), smile);
  EXPECT_EQ(w->shownEmojis()[0]->Key, "wink");
  w->SetText("<t=2|smile|0|0>");
  // Two frames are too short for the load seen with wink, so the smile must be the parked object,
  // switched on again.
  Frames(2);
  ASSERT_EQ(w->shownEmojis().size(), 1u);
  EXPECT_EQ(GoOf(*w->shownEmojis()[0]), smile);
  EXPECT_TRUE(smile->activeSelf());
}

// The first field picks the template and the second is the string shown. Width and height, 80 and
// 30, are taken as written, and the last field sets the font size of the Text component.
TEST_F(EmojiTextTest, StyledTextsShowTheirStringAtTheirSize) {
  Widget* w = Make(400, 200);
  w->SetText("<t=5|Label|金币 100|80|30|24>");
  Settle();
  ASSERT_EQ(w->shownTexts().size(), 1u);
  engine::Text* t = w->shownTexts()[0]->text.Get();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text(), "金币 100");
  EXPECT_EQ(t->fontSize(), 24);
  EXPECT_EQ(w->shownTexts()[0]->RectTrans.Get()->sizeDelta(), (engine::Vector2{80, 30}));
}

TEST_F(EmojiTextTest, MissingTemplatesMissingManagersAndLateLoadsMakeNothing) {
  Widget* w = Make(400, 200);
  // Neither name is among the templates put into bundles by SetUp, so both loads end without a
  // template.
  w->SetText("<t=2|nosuch|0|0><t=3|gone|0|0|x>");
  Settle();
  EXPECT_TRUE(w->shownEmojis().empty());
  EXPECT_TRUE(w->shownButtons().empty());

  // The widget goes before its load completes: nothing is made.
  w->SetText("<t=1|s|0|0>");
  // One frame for the layout and one for the placement, which starts the load; the widget is then
  // destroyed while that load is still under way.
  Frames(2);
  engine::Object::DestroyImmediate(w->gameObject());
  Settle();
  EXPECT_EQ(Widget::PooledCount(), 0u);
  // The finished load must leave no stray copy in the scene either, not just no entry in the
  // cache.
  EXPECT_EQ(GameObject::Find("EmojiImage"), nullptr);

  engine::LogCapture cap;
  // With the resource manager gone the widget can start no load; it has to log a warning and go on
  // without an overlay.
  engine::Object::DestroyImmediate(rm);
  Widget* v = Make(400, 200);
  v->SetText("<t=1|s|0|0>");
  Settle();
  EXPECT_TRUE(cap.Has(engine::LogLevel::Warning, "[EmojiText] 加载方式异常"));
  EXPECT_TRUE(v->shownImages().empty());
}

TEST_F(EmojiTextTest, ReparsingRebuildingAndCutOffTags) {
  Widget* w = Make(400, 200);
  w->SetText("<t=1|s|0|0>");
  Frames(1);
  // Taken after the first build, so the check below counts just the rebuild caused by setting the
  // same source again.
  const uint64_t builds = w->meshRebuildCount();
  w->SetText("<t=1|s|0|0>");  // the same source again still builds a new mesh
  Frames(1);
  EXPECT_EQ(w->meshRebuildCount(), builds + 1);
  w->SetFontSize(32);  // defaults follow the new size on the next frame
  Frames(1);
  ASSERT_EQ(w->tags().size(), 1u);
  // The source still says 0|0, so parsing it again at size 32 gives a width of 32 where it was 20
  // before.
  EXPECT_FLOAT_EQ(w->tags()[0]->Width, 32);
  EXPECT_EQ(w->text(), "<quad Size=32 Width=1>");

  // A malformed tag raises and leaves the widget as it was.
  EXPECT_THROW(w->SetText("<t=1|s|0>"), std::runtime_error);
  // The tag lacks a field, so parsing fails before the source and tags are replaced; a caller that
  // catches the exception still has a consistent widget.
  EXPECT_EQ(w->lastText(), "<t=1|s|0|0>");
  EXPECT_EQ(w->tags().size(), 1u);

  // A placeholder on a line the rectangle cuts off is not valid and gets nothing.
  Widget* cut = Make(400, 30);
  // A height of 30 at font size 20 has no room for three lines, so the placeholder on the third is
  // cut off, though its tag is still parsed and listed.
  cut->SetText("one\ntwo\nthree<t=1|s|0|0>");
  Settle();
  ASSERT_EQ(cut->tags().size(), 1u);
  EXPECT_FALSE(cut->tags()[0]->Valid);
  EXPECT_TRUE(cut->shownImages().empty());
}

TEST_F(EmojiTextTest, ClearingTheCacheForgetsEntriesAndCallbacksButLeavesParkedObjects) {
  Widget* w = Make(400, 200);
  w->SetText("<t=1|s|0|0><t=1|s|0|0>");
  Settle();
  ASSERT_EQ(w->shownImages().size(), 2u);
  // Still usable after the clear below, because clearing drops the cache entries and does not
  // destroy the parked objects.
  GameObject* first = GoOf(*w->shownImages()[0]);
  w->SetText("none");
  Frames(2);
  ASSERT_EQ(Widget::PooledCount(), 2u);
  Widget::onClickEvent = [](std::string) {};
  Widget::spriteLoad = [](std::string, engine::Image*) {};
  Widget::ClearStaticCache();
  EXPECT_FALSE(Widget::onClickEvent);
  EXPECT_FALSE(Widget::spriteLoad);
  EXPECT_EQ(Widget::PooledCount(), 0u);
  EXPECT_EQ(first->transform()->parent(), Pool("EmojiTextPool/Image"));
  w->SetText("<t=1|s|0|0>");
  Settle();
  ASSERT_EQ(w->shownImages().size(), 1u);
  // The old icon still exists under the parking, but without a cache entry it cannot be found for
  // reuse.
  EXPECT_NE(GoOf(*w->shownImages()[0]), first);  // made anew from the template
}

TEST_F(EmojiTextTest, ARestartClearsTheCacheWithTheGameManager) {
  gstest::TempDir app;
  std::filesystem::create_directories(app.path() / "Resources");
  std::ofstream(app.path() / "Resources" / "main.scene.json") << R"({"objects":[]})";
  // This scene holds nothing but the component that carries out the restart; the empty main scene
  // is the one it ends in.
  std::ofstream(app.path() / "Resources" / "Restart.scene.json")
      << R"({"objects":[{"name":"Restart","components":[{"type":"Restart"}]}]})";
  engine::Application::SetDataPath(app.str());
  // A static switch, so it is set back to true further down for the tests that run later in this
  // process.
  LuaFramework::GameManager::attachVersionCtrl = false;
  host->AddComponent<LuaFramework::LuaManager>();
  host->AddComponent<LuaFramework::GameManager>();
  Widget* w = Make(400, 200);
  w->SetText("<t=1|s|0|0>");
  Settle();
  // A text without tags sends the icon back to the parking, so the cache has one entry to lose in
  // the restart.
  w->SetText("-");
  Frames(2);
  ASSERT_EQ(Widget::PooledCount(), 1u);
  Widget::onClickEvent = [](std::string) {};
  engine::LogCapture cap;
  ASSERT_TRUE(engine::SceneManager::LoadScene("Restart"));
  Frames(3);  // the restart scene, its teardown of the managers' host, then "main"
  LuaFramework::GameManager::attachVersionCtrl = true;
  EXPECT_TRUE(cap.Has(engine::LogLevel::Info, "~GameManager was destroyed"));
  EXPECT_EQ(Widget::PooledCount(), 0u);
  EXPECT_FALSE(Widget::onClickEvent);
  EXPECT_EQ(Pool("EmojiTextPool/Image"), nullptr);  // the parking went with the old scene
}

}  // namespace
