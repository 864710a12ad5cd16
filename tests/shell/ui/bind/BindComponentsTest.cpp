// The small layout-carried components: per-language raw image placement, labels and values,
// and what the scripts see of all the bound UI components.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/object/Layout.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/widgets/Button.h"
#include "shell/settings/AppConst.h"
#include "shell/ui/bind/ILabel.h"
#include "shell/ui/bind/IRawImage.h"
#include "shell/ui/bind/IStatus.h"
#include "shell/ui/bind/IText.h"

using namespace engine;
using LuaFramework::AppConst;
using LuaFramework::Language;

namespace {

// Loads small JSON layouts, or builds an object by hand, and checks what the bound components make
// of them. The first tests read the results from C++; the script test runs a Lua chunk against a
// loaded panel and then reads the same objects from C++, so both sides have to agree. The language
// and the two setText callbacks are statics shared by the tests, so the fixture puts them back
// after each one. The language has to be set before a layout is loaded, because the raw image's
// placement is chosen at creation.
class BindComponentsTest : public gstest::EngineTest {
 protected:
  // GoogleTest calls this before the fixture is destroyed, so functions a script put into the two
  // setText statics are dropped while the derived fixture's Lua state still exists. Left in place,
  // a callback or a language would carry over into the next test.
  void TearDown() override {
    AppConst::language = Language::none;
    IStatus::setText = nullptr;
    IText::setText = nullptr;
    EngineTest::TearDown();
  }
};

TEST_F(BindComponentsTest, RawImageTakesThePlacementOfTheLanguageAtCreation) {
  // The RectTransform gives position (1, 2) and size 30 by 40, values no rawSize entry uses, so an
  // untouched placement can be told from a replaced one. The en entry appears twice on purpose.
  const char* layout = R"({"name": "Banner", "components": [
      {"type": "RectTransform", "anchoredPosition": [1, 2], "sizeDelta": [30, 40]},
      {"type": "IRawImage", "textPath": "ui/banner", "rawSize": [
        {"lang": "cn", "rect": {"x": 10, "y": 20, "width": 300, "height": 100}},
        {"lang": "en", "rect": {"x": -5, "y": 7, "width": 250, "height": 80}},
        {"lang": "tcn", "rect": {"x": 0, "y": 0, "width": 1, "height": 1}},
        {"lang": "en", "rect": {"x": -6, "y": 8, "width": 260, "height": 90}}]}]})";
  struct Case {
    Language lang;
    Vector2 position, size;
  };
  const Case cases[] = {
      {Language::en, {-6, 8}, {260, 90}},  // the later en entry wins
      {Language::cn, {10, 20}, {300, 100}},
      {Language::none, {1, 2}, {30, 40}},  // no entry for none: left as laid out
      {Language::jap, {1, 2}, {30, 40}},
  };
  for (const Case& c : cases) {
    // Has to come before the load: the component reads the language while the layout is being
    // created.
    AppConst::language = c.lang;
    auto r = Layout::Load(layout, "banner.json");
    ASSERT_TRUE(r) << r.error();
    // The cast holds because the layout lists a RectTransform, which then serves as the object's
    // transform.
    auto* rt = static_cast<RectTransform*>(r.value()[0]->transform());
    EXPECT_EQ(rt->anchoredPosition(), c.position) << LuaFramework::LanguageName(c.lang);
    EXPECT_EQ(rt->rect().width, c.size.x) << LuaFramework::LanguageName(c.lang);
    EXPECT_EQ(rt->rect().height, c.size.y) << LuaFramework::LanguageName(c.lang);
    auto* raw = r.value()[0]->GetComponent<IRawImage>();
    // Choosing one entry does not thin out the list: all four stay, both en entries included.
    ASSERT_EQ(raw->rawSize.size(), 4u);
    EXPECT_EQ(raw->textPath, "ui/banner");
  }
  // A later language change does not move it.
  auto r = Layout::Load(layout, "banner.json");
  // The loop ended with jap, which has no entry, so this object was created at (1, 2). Had the
  // switch to cn been applied now, it would stand at (10, 20).
  AppConst::language = Language::cn;
  EXPECT_EQ(static_cast<RectTransform*>(r.value()[0]->transform())->anchoredPosition(),
            (Vector2{1, 2}));
}

// One object carries a Text, a Button and the label, and the label's type is changed between
// reads. Value() works from the type at the time of the call, so no reload or refresh is needed
// after writing m_Type.
TEST_F(BindComponentsTest, LabelsHandOutTheComponentOfTheirKind) {
  GameObject* go = RectTransform::CreateUIObject("Labelled");
  auto* text = go->AddComponent<Text>();
  auto* button = go->AddComponent<Button>();
  auto* label = go->AddComponent<ILabel>();
  // Expected pointers are held as Object, the common base, so the game object, its transform and
  // its components fit one column.
  struct Case {
    LabelType type;
    Object* expected;
  };
  const Case cases[] = {
      {LabelType::None, go},
      {LabelType::Go, go},
      {LabelType::Transform, go->transform()},
      {LabelType::Text, text},
      {LabelType::Button, button},
      {LabelType::Image, nullptr},  // none of that kind on the object
      {LabelType::Status, nullptr},
      {LabelType::Toggle, nullptr},
      {LabelType(99), go},  // no entry: the object itself
  };
  for (const Case& c : cases) {
    label->m_Type = c.type;
    EXPECT_EQ(label->Value(), c.expected) << int(c.type);
  }
  // The same type gave null in the table above. Finding the component now shows that the earlier
  // miss was not remembered.
  auto* status = go->AddComponent<IStatus>();
  label->m_Type = LabelType::Status;
  EXPECT_EQ(label->Value(), status);
}

class BindScriptTest : public BindComponentsTest {
 protected:
  // Runs one chunk and reports its error text, if there is one. A failed Lua assert ends the chunk
  // at that point, so later lines of the script have not run, while the C++ checks after this call
  // still do.
  void Ok(const char* code) {
    auto err = lua.Run(code, "=test");
    EXPECT_FALSE(err) << *err;
  }
  lua::LuaState lua;
};

TEST_F(BindScriptTest, ScriptsReadAndWriteTheBoundMembers) {
  // Panel has a component of four of the bound kinds, and its two children carry the image kinds,
  // which the script reaches through transform:Find.
  auto r = Layout::Load(R"({"name": "Panel", "components": [{"type": "RectTransform"},
        {"type": "IStatus", "uitype": "Text", "contents": ["a", "b"]},
        {"type": "IText", "textKey": "tip_1", "text": "hello", "spaceX": 3},
        {"type": "ILabel", "m_Type": "Status", "m_String": "panel"},
        {"type": "IValue", "m_Number": 42, "m_String": "answer"}],
      "children": [{"name": "Icon", "components": [{"type": "RectTransform"},
        {"type": "IImage", "textPath": "ui/icon"}, {"type": "IInput"}]},
                   {"name": "Raw", "components": [{"type": "RectTransform"},
        {"type": "IRawImage", "isNativeSize": true}]}]})",
                        "panel.json");
  ASSERT_TRUE(r) << r.error();
  // Statuses count from 0 while Lua lists count from 1: contents[2] is "b", the entry of status 1.
  // After AddItem("c") the list has three entries, so status 2 shows "c" and the change is
  // reported as -1 to 2. Assigning contents replaces the whole list, bringing Length to 1. Once
  // Uitype is Color, Length counts the colours instead, so one added colour gives 1 again.
  Ok(R"LUA(
    local panel = GameObject.Find("Panel")
    local status = panel:GetComponent("IStatus")
    assert(status.status == -1 and status.Length == 2, "status " .. tostring(status.status))
    assert(status.Uitype == UIType.Text)
    assert(status.contents[2] == "b")
    local seen = {}
    status.onStatusChanged = function(go, old, new)
      seen[#seen + 1] = { go = go, old = old, new = new }
    end
    IStatus.setText = function(widget, s) SHOWN = s end
    status:AddItem("c")
    status.status = 2
    assert(SHOWN == "c" and status.status == 2, "shown " .. tostring(SHOWN))
    assert(seen[1].go == panel and seen[1].old == -1 and seen[1].new == 2)
    status.contents = { "x" }
    assert(status.Length == 1)
    status.Uitype = UIType.Color
    status:AddItem(Color(1, 0, 0, 1))
    assert(status.Length == 1)
    status:SetGrayImage(panel.transform, true)

    local label = panel:GetComponent("ILabel")
    assert(label.Type == LabelType.Status and label.String == "panel")
    assert(label.Value == status)
    local value = panel:GetComponent("IValue")
    assert(value.Number == 42 and value.String == "answer")

    local text = panel:GetComponent("IText")
    assert(text.textKey == "tip_1" and text.text == "hello")
    text.textKey = "tip_2"
    text.text = "bye"
    IText.setText = function(widget, s) widget.text = s end
    IText.setText(text, "via script")
    assert(text.text == "via script")

    local icon = panel.transform:Find("Icon").gameObject:GetComponent("IImage")
    assert(icon.textPath == "ui/icon")
    icon.textPath = "ui/other"

    local raw = panel.transform:Find("Raw").gameObject:GetComponent("IRawImage")
    assert(raw.isNativeSize == true and raw.textPath == "")
    local size = IRawImage.RawSize.New()
    size.lang = LuaFramework.Language.en
    size.rect = Rect(1, 2, 3, 4)
    raw.rawSize = { size }
    raw.textPath = "ui/raw"
    raw.isNativeSize = false
    assert(raw.rawSize[1].lang == LuaFramework.Language.en and raw.rawSize[1].rect.width == 3)
  )LUA");
  // From here the script's writes are read back through the C++ objects, which shows that they
  // reached the components themselves and not a script-side copy.
  GameObject* panel = r.value()[0];
  EXPECT_EQ(panel->GetComponent<IText>()->textKey, "tip_2");
  EXPECT_EQ(panel->GetComponent<IText>()->text(), "via script");
  auto* raw = panel->transform()->Find("Raw")->gameObject()->GetComponent<IRawImage>();
  ASSERT_EQ(raw->rawSize.size(), 1u);
  // The list now holds the one entry the script made with RawSize.New, in place of whatever the
  // layout had given.
  EXPECT_EQ(raw->rawSize[0]->rect, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(raw->textPath, "ui/raw");
  // AddItem(Color) went to the colour list because the kind had been switched to Color before the
  // call.
  EXPECT_EQ(panel->GetComponent<IStatus>()->colors.size(), 1u);
}

}  // namespace
