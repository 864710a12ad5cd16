/*
 * Edits a line of text held as UTF-8, with the caret always at the end. Typed text, Return and
 * text set by scripts go through Append, which applies the limit, the content type's filter and
 * the validation handler to one character at a time. UpdateLabel then copies the result to the
 * text component and toggles the placeholder. Focus runs from ActivateInputField, which remembers
 * the text for Escape, to DeactivateInputField, which raises onEndEdit. Before the field is awake
 * the setters only store their values, and OnEnable filters the stored text.
 */
#include "engine/ui/widgets/InputField.h"

#include "engine/input/Input.h"
#include "engine/text/Utf8.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/widgets/ListenerListBinding.h"

namespace engine {

namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Any code point outside ASCII counts as a letter, so accented and non-Latin names pass.
bool IsLetter(char32_t c) { return IsAsciiLetter(c) || c >= 0x80; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return out;
}

}  // namespace

// The value arrives as a copy, so callers can pass text_ itself even though it is cleared before
// being rebuilt.
void InputField::SetTextInternal(std::string value, bool notify) {
  if (!awake()) {
    text_ = std::move(value);  // limits and filters apply once every field is set
    return;
  }
  // Built up as if typed, so the content type's filter and the limit hold for any text.
  std::string before = text_;
  text_.clear();
  Append(value);
  if (text_ == before) {
    // The label may be stale even when the text is not: switching to Password keeps the characters
    // but must mask them.
    UpdateLabel();
    return;
  }
  UpdateLabel();
  if (notify) onValueChanged_->Invoke(text_);
}

void InputField::SetCharacterLimit(int n) {
  characterLimit_ = n < 0 ? 0 : n;
  // Runs the current text through the filter again, so lowering the limit to 3 turns "hello" into
  // "hel" and raises onValueChanged.
  if (awake()) SetTextInternal(text_, true);
}

void InputField::SetContentType(ContentType t) {
  contentType_ = t;
  // The new type must be stored first, because Append filters by it: "a1b2" becomes "12" on a
  // switch to IntegerNumber.
  if (awake()) SetTextInternal(text_, true);
}

void InputField::SetTextComponent(Text* t) {
  textComponent_ = t;
  if (awake()) UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* g) {
  placeholder_ = g;
  if (awake()) UpdateLabel();
}

int InputField::caretPosition() const { return int(text::CountCodePoints(text_)); }

bool InputField::Accepts(char32_t c) const {
  // Decided before the control characters are refused and before the content type is looked at, so
  // with MultiLineNewline even a Pin field takes a line break.
  if (c == '\n') return lineType == LineType::MultiLineNewline;
  // Refuses control characters, tab and carriage return among them, and U+FFFD, the Unicode
  // replacement character.
  if (c < 0x20 || c == 0x7f || c == 0xfffd) return false;
  // Byte checks suffice: ASCII never occurs inside a multi-byte UTF-8 sequence.
  const bool empty = text_.empty();
  const char last = empty ? '\0' : text_.back();
  auto has = [&](char ch) { return text_.find(ch) != std::string::npos; };
  switch (contentType_) {
    case ContentType::Standard:
    case ContentType::Autocorrected:
    case ContentType::Password:
    case ContentType::Custom: return true;
    case ContentType::IntegerNumber: return IsDigit(c) || (c == '-' && empty);
    case ContentType::DecimalNumber:
      // The answer depends on the text so far, so each character must be stored before the next is
      // tested: "1.2.3" comes out as "1.23".
      return IsDigit(c) || (c == '-' && empty) || (c == '.' && !has('.'));
    case ContentType::Pin: return IsDigit(c);
    case ContentType::Alphanumeric: return IsDigit(c) || IsAsciiLetter(c);
    case ContentType::Name:
      // Letters, and single spaces or apostrophes between them.
      if (IsLetter(c)) return true;
      if (c == ' ' || c == '\'') return !empty && last != ' ' && last != '\'';
      return false;
    case ContentType::EmailAddress:
      if (IsDigit(c) || IsAsciiLetter(c)) return true;
      if (c == '@') return !empty && !has('@');
      if (c == '.') return !empty && last != '.' && last != '@';
      return std::u32string_view(U"!#$%&'*+-/=?^_`{|}~").find(c) != std::u32string_view::npos;
  }
  // Reached only by a value outside the enum, which lets nothing in.
  return false;
}

void InputField::Append(std::string_view utf8) {
  size_t count = text::CountCodePoints(text_);
  for (char32_t c : text::DecodeUtf8(utf8)) {
    // Counts code points and stops at the limit. Refused characters use none of it: with a limit
    // of 3, an IntegerNumber field turns "1a2b3c4" into "123".
    if (characterLimit_ > 0 && count >= size_t(characterLimit_)) break;
    if (!Accepts(c)) continue;
    // Names start their words with capitals.
    if (contentType_ == ContentType::Name && c >= 'a' && c <= 'z' &&
        (text_.empty() || text_.back() == ' '))
      c = c - 'a' + 'A';
    if (onValidateInput) {
      std::string added;
      text::AppendUtf8(c, added);
      // The handler may replace itself or drop the field's text; copy what it needs.
      auto validate = onValidateInput;
      Handle<InputField> self(this);
      const std::u32string answer = text::DecodeUtf8(validate(text_, int(count), added));
      if (!self) return;
      if (answer.empty()) continue;
      // The handler's character goes in as it is, without another pass through Accepts or the
      // capital rule.
      c = answer[0];
    }
    text::AppendUtf8(c, text_);
    ++count;
  }
}

void InputField::Backspace() {
  if (text_.empty()) return;
  size_t n = text::CountCodePoints(text_);
  // Cuts at the start of the last code point, not the last byte: "né" is three bytes long and is
  // resized to one, leaving "n".
  text_.resize(text::ByteOffsetOfCodePoint(text_, n - 1));
}

void InputField::UpdateLabel() {
  if (Text* t = textComponent_.Get()) {
    std::string shown;
    if (contentType_ == ContentType::Password || contentType_ == ContentType::Pin) {
      size_t n = text::CountCodePoints(text_);
      // One mask per code point, so "é1" shows two marks although it is three bytes long.
      for (size_t i = 0; i < n; ++i) shown += asteriskChar;
    } else {
      shown = text_;
    }
    if (t->text() != shown) t->SetText(std::move(shown));
  }
  if (Graphic* p = placeholder_.Get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
  if (focused_ || !IsActive()) return;
  // Set before the object is selected below, so that an OnSelect arriving from that selection
  // returns at the check above and does not begin a second edit.
  focused_ = true;
  // Taken once per edit: activating a field that is already focused leaves it alone, so Escape
  // goes back to the true start.
  original_ = text_;
  UpdateLabel();
  // Keys reach the selected object only: a field focused by a script selects itself.
  EventSystem* es = EventSystem::EnsureCurrent();
  // When OnSelect led here the selection is already under way and must not be requested again.
  if (es && !es->alreadySelecting() && es->currentSelectedGameObject() != gameObject())
    es->SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the listeners run, so a listener that ends the edit again, directly or by
  // moving the selection, does not raise onEndEdit twice.
  focused_ = false;
  UpdateLabel();
  onEndEdit_->Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerEventData::InputButton::Left) return;
  if (IsActive() && IsInteractable()) ActivateInputField();
}

void InputField::OnSelect(BaseEventData& e) {
  Selectable::OnSelect(e);
  if (IsInteractable()) ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
  DeactivateInputField();
  Selectable::OnDeselect(e);
}

void InputField::OnUpdateSelected(BaseEventData& e) {
  if (!focused_) return;
  // Compared after all of the frame's input, so onValueChanged is raised at most once here, and a
  // character typed and erased within one frame raises nothing.
  std::string before = text_;
  // Typed text first, then the keys: within one frame a Backspace after typing removes
  // what was just typed.
  if (!readOnly && !input::Input::textThisFrame().empty()) Append(input::Input::textThisFrame());
  bool end = false, cancel = false;
  for (const input::KeyEvent& k : input::Input::keyEvents()) {
    if (k.phase != input::KeyPhase::Down) continue;
    std::string key = LowerAscii(k.key);
    if (key == "backspace") {
      // A read-only field ignores Backspace but still reacts to Return and Escape.
      if (!readOnly) Backspace();
    } else if (key == "return" || key == "enter" || key == "keypad enter" || key == "kp enter") {
      if (lineType == LineType::MultiLineNewline) {
        // Goes through Append, so the line break counts toward the limit and is shown to the
        // validation handler.
        if (!readOnly) Append("\n");
      } else {
        end = true;
        break;
      }
    } else if (key == "escape") {
      cancel = true;
      break;
    }
  }
  // Also throws away what was typed this frame. If the edit began with "abc" and stood at "abcd",
  // listeners get "abc" from onValueChanged and then from onEndEdit.
  if (cancel) text_ = original_;
  if (text_ != before) {
    UpdateLabel();
    onValueChanged_->Invoke(text_);
  }
  if (end || cancel) {
    DeactivateInputField();
    e.Use();
  }
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  // Text stored before the field was awake has not been filtered yet. It is rebuilt here on every
  // enable, without raising onValueChanged.
  std::string raw = std::move(text_);
  text_.clear();
  Append(raw);
  UpdateLabel();
}

void InputField::OnDisable() {
  // Disabling a focused field ends its edit, so onEndEdit is still raised.
  DeactivateInputField();
  Selectable::OnDisable();
}

void InputField::OnDestroy() {
  // The events are shared with scripts and may outlive the field, so their listeners are dropped
  // explicitly.
  onValueChanged_->RemoveAllListeners();
  onEndEdit_->RemoveAllListeners();
}

// While the field is not awake, text, characterLimit and contentType may be set in any order,
// since their setters leave the filtering to OnEnable.
GS_REGISTRATION {
  using IF = InputField;
  RegisterListenerList<IF::OnChangeEvent, IF, std::string>(
      "OnChangeEvent", "The listeners an input field calls with its text when it changes",
      {"text"});
  RegisterListenerList<IF::SubmitEvent, IF, std::string>(
      "SubmitEvent", "The listeners an input field calls with its text when an edit ends",
      {"text"});
  reflect::ClassBuilder<IF::ContentType>("ContentType")
      .Outer<IF>()
      .Doc("What may be typed: Standard takes anything, the others filter characters as typed")
      .Enum("Standard", IF::ContentType::Standard)
      .Enum("Autocorrected", IF::ContentType::Autocorrected)
      .Enum("IntegerNumber", IF::ContentType::IntegerNumber)
      .Enum("DecimalNumber", IF::ContentType::DecimalNumber)
      .Enum("Alphanumeric", IF::ContentType::Alphanumeric)
      .Enum("Name", IF::ContentType::Name)
      .Enum("EmailAddress", IF::ContentType::EmailAddress)
      .Enum("Password", IF::ContentType::Password)
      .Enum("Pin", IF::ContentType::Pin)
      .Enum("Custom", IF::ContentType::Custom);
  reflect::ClassBuilder<IF::LineType>("LineType")
      .Outer<IF>()
      .Doc("Whether Return ends the edit (SingleLine, MultiLineSubmit) or types a new line")
      .Enum("SingleLine", IF::LineType::SingleLine)
      .Enum("MultiLineSubmit", IF::LineType::MultiLineSubmit)
      .Enum("MultiLineNewline", IF::LineType::MultiLineNewline);
  reflect::ClassBuilder<IF>("InputField")
      .Doc("A text entry: a click focuses it, and while focused it takes the typed text and keys")
      .Field("onValidateInput", &IF::onValidateInput)
      .NotSerialized()
      .Doc(
          "Called with (text, charIndex, addedChar) for each typed character the content type "
          "lets in; returns the character to add, or \"\" to leave it out")
      .Property("textComponent", &IF::textComponent, &IF::SetTextComponent)
      .Serialized()
      .Doc("The Text that shows what was typed")
      .Property("placeholder", &IF::placeholder, &IF::SetPlaceholder)
      .Serialized()
      .Doc("The graphic shown while the text is empty")
      .Property("characterLimit", &IF::characterLimit, &IF::SetCharacterLimit)
      .Serialized()
      .Doc("The most characters (code points) the text may hold; 0: no limit")
      .Property("contentType", &IF::contentType, &IF::SetContentType)
      .Serialized()
      .Doc("Which characters typing may add")
      .Field("lineType", &IF::lineType)
      .Doc("Whether Return ends the edit or types a new line")
      .Field("readOnly", &IF::readOnly)
      .Doc("When set, typing and Backspace change nothing")
      .Field("asteriskChar", &IF::asteriskChar)
      .Doc("What a password field shows for each character")
      .Property("text", &IF::text, &IF::SetText)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The text; setting it cuts it to characterLimit and raises onValueChanged on a change")
      .Property("isFocused", &IF::isFocused)
      .Doc("Whether the field is taking typed text now")
      .Property("caretPosition", &IF::caretPosition)
      .Doc("The caret position in characters (typing inserts at the end)")
      .Property("onValueChanged", &IF::onValueChangedShared)
      .Doc("Raised with the text when it changes")
      .Property("onEndEdit", &IF::onEndEditShared)
      .Doc("Raised with the text when an edit of the focused field ends")
      .Method("ActivateInputField", &IF::ActivateInputField)
      .Doc("Focuses the field (when active) so it takes typed text")
      .Method("DeactivateInputField", &IF::DeactivateInputField)
      .Doc("Ends the edit, raising onEndEdit with the text when the field was focused")
      .Method("SetTextWithoutNotify", &IF::SetTextWithoutNotify, {"value"})
      .Doc("Sets the text (cut to characterLimit) without raising onValueChanged");
}

}  // namespace engine
