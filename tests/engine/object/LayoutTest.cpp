/*
 * Loads JSON layouts and checks the object trees, component fields and log messages that come out.
 * Widget has a field of each kind the tests need and is registered under the name the documents
 * use, so Layout::Load can create it and fill it by reflection. The tests then read the fields
 * back through GetComponent. Scene references are written as paths from a root object, asset
 * references go through a replaceable resolver, and LogCapture must be in place before the load
 * whose messages a test reads.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetStore.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"

using namespace engine;

namespace {

// Registered below with its value names, so a document writes "Auto" and not 2.
enum class Mode { Off = 0, On = 1, Auto = 2 };

class Widget : public Component {
  GS_OBJECT(Widget, Component)

 public:
  int count = 0;
  float speed = 0;
  std::string label;
  Vector2 size;
  Color tint;
  Mode mode = Mode::Off;
  std::vector<int> steps;
  GameObject* target = nullptr;
  Transform* anchor = nullptr;
  std::vector<GameObject*> others;
  std::vector<Transform*> anchors;
  std::vector<Texture2D*> pictures;
  // Left out of the registration on purpose of the test: only Awake writes it, so a document can't
  // set it.
  bool awakeSawFields = false;

 protected:
  // Sees a non-zero count only if the loader wrote the fields first, so a document that relies on
  // this must give count a value other than 0.
  void Awake() override { awakeSawFields = count != 0; }
};

GS_REGISTRATION {
  reflect::ClassBuilder<Mode>("LayoutTestMode")
      .Enum("Off", Mode::Off)
      .Enum("On", Mode::On)
      .Enum("Auto", Mode::Auto);
  reflect::ClassBuilder<Widget>("LayoutTestWidget")
      .Base<Component>()
      .Field("count", &Widget::count)
      .Field("speed", &Widget::speed)
      .Field("label", &Widget::label)
      .Field("size", &Widget::size)
      .Field("tint", &Widget::tint)
      .Field("mode", &Widget::mode)
      .Field("steps", &Widget::steps)
      .Field("target", &Widget::target)
      .Field("anchor", &Widget::anchor)
      .Field("others", &Widget::others)
      .Field("anchors", &Widget::anchors)
      .Field("pictures", &Widget::pictures);
}

class LayoutTest : public gstest::EngineTest {};

TEST_F(LayoutTest, BuildsTreesAndSetsRegisteredFieldsBeforeAwake) {
  const char* doc = R"({"objects": [
    {"name": "Canvas", "layer": 5, "children": [
      {"name": "Panel", "active": false, "components": [
        {"type": "Transform", "localPosition": [1, 2, 3]},
        {"type": "LayoutTestWidget", "count": 3, "speed": 1.5, "label": "hi", "size": {"x": 4, "y": 5},
         "tint": "#FF000080", "mode": "Auto", "steps": [1, 2], "target": "Canvas", "anchor": "Canvas/Panel"}]}]}]})";
  auto r = Layout::Load(doc, "ui.json");
  ASSERT_TRUE(r) << r.error();
  // Find reaches Panel although the document made it inactive.
  GameObject* panel = r.value()[0]->transform()->Find("Panel")->gameObject();
  EXPECT_EQ(r.value()[0]->layer, 5);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(panel->transform()->localPosition, (Vector3{1, 2, 3}));
  // Awake waits for the first activation, so awakeSawFields can't be true before this call.
  panel->SetActive(true);
  auto* w = panel->GetComponent<Widget>();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->awakeSawFields);
  EXPECT_EQ(w->count, 3);
  EXPECT_FLOAT_EQ(w->speed, 1.5f);
  EXPECT_EQ(w->label, "hi");
  EXPECT_EQ(w->size, (Vector2{4, 5}));
  EXPECT_FLOAT_EQ(w->tint.r, 1.0f);
  // The last two hex digits are alpha: 0x80 is 128, and 128 / 255 is about 0.502, not exactly one
  // half.
  EXPECT_NEAR(w->tint.a, 128 / 255.0, 1e-6);
  EXPECT_EQ(w->mode, Mode::Auto);
  EXPECT_EQ(w->steps, (std::vector<int>{1, 2}));
  EXPECT_EQ(w->target, r.value()[0]);
  // The same kind of path fills a Transform pointer: "Canvas/Panel" gives the panel's transform,
  // here the widget's own.
  EXPECT_EQ(w->anchor, panel->transform());
}

TEST_F(LayoutTest, ListsOfSceneReferencesAndAssetsKeepTheirPlaces) {
  const char* doc = R"({"name": "Root", "components": [
      {"type": "LayoutTestWidget", "others": ["Root", null, "Root/Child", "Root/Nowhere"],
       "anchors": ["Root/Child", "Root"], "pictures": ["a", null, "a"]}],
    "children": [{"name": "Child"}]})";
  auto* picture = AssetStore::Add(std::make_unique<Texture2D>(), nullptr);
  // The resolver is shared by all loads, so the one in use is kept and set again straight after
  // Load, before an assertion can leave the test.
  Layout::AssetResolver engineResolver = Layout::assetResolver();  // put back afterwards
  Layout::SetAssetResolver(
      [picture](const reflect::TypeRef&, const reflect::Value& v) -> std::optional<reflect::Value> {
        // Answers for the string "a" alone; any other value gets nullopt, meaning not resolved
        // here.
        if (v.As<std::string>() && *v.As<std::string>() == "a")
          return reflect::Convert<Texture2D*>::To(picture);
        return std::nullopt;
      });
  LogCapture cap;
  auto r = Layout::Load(doc, "lists.json");
  Layout::SetAssetResolver(engineResolver);
  ASSERT_TRUE(r) << r.error();
  GameObject* root = r.value()[0];
  GameObject* child = root->transform()->Find("Child")->gameObject();
  auto* w = root->GetComponent<Widget>();
  // Four entries in, four out: the null and the unknown path both become nullptr, so child stays
  // at index 2. "Root/Child" resolves although the children come after the components in the text.
  EXPECT_EQ(w->others, (std::vector<GameObject*>{root, nullptr, child, nullptr}));
  EXPECT_EQ(w->anchors, (std::vector<Transform*>{child->transform(), root->transform()}));
  EXPECT_EQ(w->pictures, (std::vector<Texture2D*>{picture, nullptr, picture}));
  EXPECT_TRUE(cap.Has(LogLevel::Warning, "lists.json: Root.others: no object at 'Root/Nowhere'"));
}

TEST_F(LayoutTest, BadDocumentsFailWithPlaceOrAreLoggedAndSkipped) {
  auto r = Layout::Load("{\n  \"objects\": [\n    {\"name\": }\n]}", "bad.json");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("bad.json:3:14: ", 0), 0u) << r.error();

  LogCapture cap;
  auto ok =
      Layout::Load(R"({"name": "t", "components": [{"type": "Nope"}, {"type": "LayoutTestWidget",
      "count": "x", "mystery": 1, "target": "no/where"}]})",
                   "t.json");
  // Unknown types, unknown fields, wrong value types and dead paths are logged, and the load still
  // succeeds.
  ASSERT_TRUE(ok);
  EXPECT_TRUE(cap.Contains("unknown component type 'Nope'"));
  EXPECT_TRUE(cap.Contains("no field 'mystery'"));
  EXPECT_TRUE(cap.Contains("LayoutTestWidget.count: cannot use a string as int"));
  EXPECT_TRUE(cap.Contains("no object at 'no/where'"));
  // The refused string leaves count at its default, and the widget itself is still added.
  EXPECT_EQ(ok.value()[0]->GetComponent<Widget>()->count, 0);
}

}  // namespace
