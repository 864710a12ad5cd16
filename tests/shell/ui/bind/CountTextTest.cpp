// Typing text over markup, showing it whole, and the gradient's colours on a text mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/object/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITestSupport.h"
#include "shell/ui/bind/CountText.h"
#include "shell/ui/bind/Gradient.h"

using namespace engine;

namespace {

// Types text into a Text widget step by step and compares the exact markup after each step, then
// checks the gradient on the finished mesh. The fixture puts a Text and a CountText on one object
// under a canvas and records every end-of-typing call. Tests either run frames, which drive the
// typing, or call GetNextText directly to look at single steps. The typing state is the byte
// position in index plus the open and close tags of the current span in beginstr and endstr.
class CountTextTest : public gstest::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    canvas_ = MakeCanvas("Canvas");
    GameObject* go = RectTransform::CreateUIObject("line", canvas_->transform());
    text_ = go->AddComponent<Text>();
    count_ = CountText::Get(go);
    count_->endCall = [this](bool whole) { ends_.push_back(whole); };
    Frames(1);
  }
  Canvas* canvas_ = nullptr;
  Text* text_ = nullptr;
  CountText* count_ = nullptr;
  // One entry per endCall: false when the typing ran to its end, true when the text was shown
  // whole.
  std::vector<bool> ends_;
};

// The text not yet typed stays in the string inside a fully transparent colour tag. Its own colour
// tags are stripped by RemoveColorStr, which leaves the opening tag's ">" behind, hence "b>cde" in
// the first step.
TEST_F(CountTextTest, TypesOverColourMarkupKeepingTheRestTransparent) {
  count_->interval = 0.09f;  // a step every six frames
  count_->SetContent("ab<color=#ff0000>cd</color>e");
  EXPECT_EQ(text_->text(), "");
  // Five visible characters take six steps: a, b, c together with its opening tag, d, the closing
  // tag on its own, then e.
  const char* steps[] = {
      "a<color=#FFFFFF00>b>cde</color>",
      "ab<color=#FFFFFF00>>cde</color>",
      "ab<color=#ff0000>c</color><color=#FFFFFF00><color=#FFFFFF00>d</color>e</color>",
      "ab<color=#ff0000>cd</color><color=#FFFFFF00><color=#FFFFFF00></color>e</color>",
      "ab<color=#ff0000>cd</color><color=#FFFFFF00>e</color>",
      "ab<color=#ff0000>cd</color>e<color=#FFFFFF00></color>",
  };
  // The first step is taken on the frame after SetContent, and each pass of the loop then waits
  // one more step.
  Frames(1);
  for (const char* s : steps) {
    EXPECT_EQ(text_->text(), s);
    EXPECT_TRUE(ends_.empty());
    Frames(6);
  }
  // The end is reported one step after the last character: the loop still found ends_ empty when
  // the whole text was already visible.
  EXPECT_EQ(ends_, std::vector<bool>{false});
  EXPECT_EQ(count_->index, -1);
  Frames(12);
  EXPECT_EQ(ends_.size(), 1u) << "told once";
}

TEST_F(CountTextTest, MarkupHelpersAndSizeSpans) {
  // The tag is returned up to and including its ">", or the rest of the string when there is no
  // ">".
  EXPECT_EQ(CountText::GetRiceStr("<size=20>x", "<size="), "<size=20>");
  EXPECT_EQ(CountText::GetRiceStr("<size=20", "<size="), "<size=20");
  EXPECT_EQ(CountText::RemoveColorStr("a<color=#00ff00>b</color>c"), "a>bc");
  // Without a closing tag nothing is removed, not even the opening one.
  EXPECT_EQ(CountText::RemoveColorStr("<color=#00ff00>b"), "<color=#00ff00>b");

  struct Case {
    const char* content;
    std::vector<int> indices;  // after each step
  };
  // Indices are byte offsets. In the first case the 9-byte opening tag goes with x, giving 10; y
  // gives 11, the 7-byte closing tag is a step of its own up to 18, and z ends at 19.
  const Case cases[] = {
      {"<size=30>xy</size>z", {10, 11, 18, 19}},
      {"a<b>c", {1, 2, 3, 4, 5}},            // other markup is typed through
      {"x<color=#12", {1, 11}},              // a tag that never closes ends typing
      {"\xE4\xB8\xAD\xE6\x96\x87", {3, 6}},  // whole UTF-8 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    count_->content = c.content;
    count_->index = 0;
    // An open span left by the previous case would make the next one start inside it.
    count_->beginstr.clear();
    count_->endstr.clear();
    std::vector<int> got;
    // The limit of 16 turns an index that stops advancing into a failed comparison instead of an
    // endless loop.
    for (int i = 0; i < 16 && count_->index < static_cast<int>(count_->content.size()); ++i) {
      count_->GetNextText();
      got.push_back(count_->index);
    }
    EXPECT_EQ(got, c.indices);
  }
  // After one step the position is inside the span, so both tags are held ready to wrap what has
  // been typed so far.
  count_->content = "<size=30>xy</size>z";
  count_->index = 0;
  count_->GetNextText();
  EXPECT_EQ(count_->beginstr, "<size=30>");
  EXPECT_EQ(count_->endstr, "</size>");
}

TEST_F(CountTextTest, ShowAllClearAndZeroInterval) {
  EXPECT_FALSE(count_->ShowAll()) << "idle";

  count_->SetContent("hello");
  // True means that typing is under way, not that the text was shown: here the widget stays empty
  // and no end is reported.
  EXPECT_TRUE(count_->ShowAll()) << "too early: nothing happens";
  EXPECT_EQ(text_->text(), "");
  EXPECT_TRUE(ends_.empty());
  Frames(1);
  EXPECT_TRUE(count_->ShowAll());
  EXPECT_EQ(text_->text(), "hello");
  EXPECT_EQ(ends_, std::vector<bool>{true});
  EXPECT_EQ(count_->index, -1);

  count_->interval = 0;
  count_->SetContent("now");
  // With a zero interval SetContent shows everything before it returns, without a frame, and
  // reports the end as whole.
  EXPECT_EQ(text_->text(), "now");
  EXPECT_EQ(ends_, (std::vector<bool>{true, true}));

  count_->interval = 0.1f;
  count_->SetContent("again");
  Frames(8);
  // Clear arrives in the middle of typing. It empties the widget, drops the callback and stops the
  // steps, so 60 more frames add neither text nor a call.
  count_->Clear();
  EXPECT_EQ(text_->text(), "");
  EXPECT_FALSE(count_->endCall);
  Frames(60);
  EXPECT_EQ(text_->text(), "");
  EXPECT_EQ(ends_.size(), 2u);
}

TEST_F(CountTextTest, ScriptsTypeAndHearTheEnd) {
  lua::LuaState lua;
  // Assigning Content acts like SetContent. With interval 0 the callback has already run by the
  // next line; with minCountShowAll at 3 and nothing typed, ShowAll returns true but shows
  // nothing.
  auto err = lua.Run(R"LUA(
    local go = GameObject.New("typed")
    local text = go:AddComponent("Text")
    local c = CountText.Get(go)
    assert(CountText.Get(go) == c)
    c.interval = 0
    c.endCall = function(whole) WHOLE = whole end
    c.Content = "at once"
    assert(WHOLE == true and text.text == "at once")
    c.minCountShowAll = 3
    c.interval = 0.5
    c.Content = "slow"
    assert(c:ShowAll() == true and text.text == "")
  )LUA",
                     "=count");
  EXPECT_FALSE(err) << *err;
}

TEST_F(CountTextTest, GradientColoursEachCharacterOrTheWholeWidget) {
  auto* rt = static_cast<RectTransform*>(text_->transform());
  rt->SetSizeDelta({200, 200});
  text_->SetFontSize(20);
  text_->SetText("ab\ncd");
  auto* g = text_->gameObject()->AddComponent<Gradient>();
  // Red and alpha both run from 1 at the top to 0 at the bottom, so they must be equal at every
  // vertex, whatever the blend.
  g->topColor = {1, 0, 0, 1};
  g->bottomColor = {0, 0, 1, 0};
  for (auto style : {Gradient::Style::Every, Gradient::Style::Whole}) {
    SCOPED_TRACE(static_cast<int>(style));
    g->m_Style = style;
    // m_Style is written as a plain field, so the mesh has to be marked dirty by hand before the
    // next frame rebuilds it.
    text_->SetVerticesDirty();
    Frames(1);
    // The effect hands the mesh back as a triangle list: six corners per character.
    const auto& verts = text_->mesh().vertices;
    ASSERT_EQ(verts.size(), 24u);
    float top = verts[0].position.y, bottom = top;
    for (const UIVertex& v : verts) {
      top = std::max(top, v.position.y);
      bottom = std::min(bottom, v.position.y);
    }
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 0};
    int reds = 0, blues = 0, between = 0;
    for (size_t i = 0; i < verts.size(); ++i) {
      const UIVertex& v = verts[i];
      EXPECT_FLOAT_EQ(v.color.g, 0);
      EXPECT_FLOAT_EQ(v.color.r, v.color.a) << "red and alpha blend alike";
      reds += v.color == red;
      blues += v.color == blue;
      between += v.color != red && v.color != blue;
      if (style == Gradient::Style::Whole) {
        const float t = (v.position.y - bottom) / (top - bottom);
        // The blend is cut down to whole 255ths: at t = 0.5 it is int(127.5) = 127, so red is
        // 127/255.
        EXPECT_EQ(v.color.r, static_cast<float>(static_cast<int>(t * 255)) / 255);
      }
    }
    if (style == Gradient::Style::Every) {
      // Each character is two triangles with three of their six corners on top, so four characters
      // give 4 * 3 = 12 red corners and as many blue ones.
      EXPECT_EQ(reds, 12);  // each character's top corners
      EXPECT_EQ(blues, 12);
    } else {
      // One range over both lines: only the highest corners are red, only the lowest blue,
      // and the first line's bottoms and the second's tops lie between.
      for (const UIVertex& v : verts) {
        if (v.position.y == top) {
          EXPECT_EQ(v.color, red);
        }
        if (v.position.y == bottom) {
          EXPECT_EQ(v.color, blue);
        }
      }
      // Six corners from the first line's bottoms and six from the second line's tops make 12;
      // shorter letters can add more.
      EXPECT_GE(between, 12);
    }
  }
}

}  // namespace
