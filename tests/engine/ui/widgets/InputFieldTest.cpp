// Text fields: focus, typing from a replayed input script, content types and limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/InputScript.h"
#include "engine/ui/Text.h"
#include "engine/ui/widgets/InputField.h"
#include "engine/ui/widgets/WidgetTestSupport.h"

using namespace engine;

namespace {

// Types into a text field through injected or replayed input and checks the text, the shown label
// and the events raised. MakeField builds the field with a label and a placeholder, and its
// listeners append to changes and ended. Those two lists let a test check the order and content of
// the notifications as well as the final text. Input takes effect when a frame runs, so tests
// inject first, then call Frames, then look.
class InputFieldTest : public wtest::WidgetTest {
 protected:
  InputField* MakeField() {
    RectTransform* rt = Rect("Field", 100, 100, 300, 40);
    GameObject* label = RectTransform::CreateUIObject("Text", rt);
    GameObject* hint = RectTransform::CreateUIObject("Placeholder", rt);
    auto* f = rt->gameObject()->AddComponent<InputField>();
    f->SetTextComponent(label->AddComponent<Text>());
    auto* hintText = hint->AddComponent<Text>();
    hintText->SetText("Enter name...");
    f->SetPlaceholder(hintText);
    f->onValueChanged().AddListener([this](std::string s) { changes.push_back(s); });
    f->onEndEdit().AddListener([this](std::string s) { ended.push_back(s); });
    Frames(1);
    return f;
  }
  std::vector<std::string> changes, ended;
};

TEST_F(InputFieldTest, AClickFocusesAndTheReplayedKeysAndTextEditUntilReturn) {
  InputField* f = MakeField();
  EXPECT_TRUE(f->placeholder()->enabled());
  auto script = input::InputScript::Parse(
      "0.2 click 150 120\n"
      "0.4 text hello\n"
      "0.5 key Backspace\n"
      "0.6 text 你好\n"
      "0.7 key Return\n"
      "0.8 text ignored\n",
      "typing.txt");
  ASSERT_TRUE(script) << script.error();
  input::InputReplay replay(std::move(script.value()));
  // Thirteen frames are about 0.217 s, enough to pass the click at 0.2 s but not the text at 0.4
  // s.
  Frames(13);  // to 0.2 s at 1/60 s
  EXPECT_TRUE(f->isFocused()) << "focused by the press";
  Frames(48);  // to 1.0 s
  EXPECT_TRUE(replay.finished());
  // Each text entry arrives as one change, Backspace takes the "o", and the text sent after Return
  // adds nothing because the edit is over.
  EXPECT_EQ(changes, (std::vector<std::string>{"hello", "hell", "hell你好"}));
  EXPECT_EQ(ended, (std::vector<std::string>{"hell你好"}));
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(f->text(), "hell你好");
  EXPECT_EQ(f->textComponent()->text(), "hell你好");
  // The caret counts characters, not bytes: four letters and two Chinese characters give 6, though
  // they take 10 bytes in UTF-8.
  EXPECT_EQ(f->caretPosition(), 6);
  EXPECT_FALSE(f->placeholder()->enabled());
}

TEST_F(InputFieldTest, EscapeRestoresTheTextTheEditStartedWith) {
  InputField* f = MakeField();
  f->SetText("keep");
  // Leaves just the changes made by the edit itself in the list.
  changes.clear();
  Tap(150, 120);
  input::Input::InjectText("!!");
  Frames(1);
  EXPECT_EQ(f->text(), "keep!!");
  input::Input::Inject(input::KeyEvent{"Escape", input::KeyPhase::Down});
  Frames(1);
  EXPECT_EQ(f->text(), "keep");
  // Escape reports the restored text as a change too, and onEndEdit receives that text rather than
  // the abandoned "keep!!".
  EXPECT_EQ(changes, (std::vector<std::string>{"keep!!", "keep"}));
  EXPECT_EQ(ended, (std::vector<std::string>{"keep"}));
  // Clicking elsewhere ends an edit too.
  Tap(150, 120);
  EXPECT_TRUE(f->isFocused());
  Tap(700, 500);
  EXPECT_FALSE(f->isFocused());
  // The second edit typed nothing, yet ending it still raises onEndEdit.
  EXPECT_EQ(ended.size(), 2u);
}

TEST_F(InputFieldTest, ContentTypesAndTheLimitFilterWhatGoesIn) {
  struct Case {
    InputField::ContentType type;
    int limit;
    const char* typed;
    const char* text;
    const char* shown;
  };
  using CT = InputField::ContentType;
  // A character that breaks the rule is dropped and the rest go on: in "-12a3-4" the letter and
  // the second minus vanish, leaving "-1234". Names also get capitals at word starts and lose the
  // doubled space. The limit counts characters, so 3 keeps three Chinese ones. Pin and Password
  // keep the real text and mask just what is shown.
  const Case cases[] = {
      {CT::Standard, 0, "a b\tc", "a bc", "a bc"},
      {CT::Standard, 3, "你好吗呀", "你好吗", "你好吗"},
      {CT::IntegerNumber, 0, "-12a3-4", "-1234", "-1234"},
      {CT::DecimalNumber, 0, "1.2.3", "1.23", "1.23"},
      {CT::Alphanumeric, 0, "ab-c 9", "abc9", "abc9"},
      {CT::Name, 0, "john  o'neil", "John O'neil", "John O'neil"},
      {CT::EmailAddress, 0, "a@b@c..d", "a@bc.d", "a@bc.d"},
      {CT::Pin, 0, "12ab34", "1234", "****"},
      {CT::Password, 4, "secret", "secr", "****"},
  };
  InputField* f = MakeField();
  for (const Case& c : cases) {
    // Empties the field before the rules change, so text from the last case is not carried into
    // the next one.
    f->SetText("");
    f->SetContentType(c.type);
    f->SetCharacterLimit(c.limit);
    f->SetText(c.typed);
    EXPECT_EQ(f->text(), c.text) << c.typed;
    EXPECT_EQ(f->textComponent()->text(), c.shown) << c.typed;
  }
  // Typed text goes through the same filter; a field a script focuses takes keys too.
  f->SetText("");
  f->SetContentType(CT::IntegerNumber);
  f->SetCharacterLimit(0);
  // No pointer has been used in this test, so there is no event system yet; after the activation
  // and a frame there is one, with the field selected.
  ASSERT_EQ(EventSystem::current(), nullptr);
  f->ActivateInputField();
  input::Input::InjectText("4x2");
  Frames(1);
  EXPECT_EQ(f->text(), "42");
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), f->gameObject());
}

}  // namespace
