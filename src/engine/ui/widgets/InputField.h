// InputField: a one-line (or multi-line) text entry. A click focuses it; while focused it
// takes the frame's typed text and keys (Backspace deletes the last character, Return ends
// the edit, Escape ends it restoring the text it started with). The text shows through
// textComponent, the placeholder while the text is empty.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/ui/Text.h"
#include "engine/ui/widgets/ListenerList.h"
#include "engine/ui/widgets/Selectable.h"

namespace engine {

class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
  GS_OBJECT(InputField, Selectable)

 public:
  // What may be typed: Standard takes anything; the others filter characters as typed.
  enum class ContentType {
    Standard = 0,
    Autocorrected = 1,
    IntegerNumber = 2,
    DecimalNumber = 3,
    Alphanumeric = 4,
    Name = 5,
    EmailAddress = 6,
    Password = 7,
    Pin = 8,
    Custom = 9
  };
  enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
  class OnChangeEvent : public ListenerList<std::string> {};
  class SubmitEvent : public ListenerList<std::string> {};

  InputField() = default;

  const std::string& text() const { return text_; }
  // Sets the text (cut to characterLimit) and raises onValueChanged when it changed.
  void SetText(std::string value) { SetTextInternal(std::move(value), true); }
  void SetTextWithoutNotify(std::string value) { SetTextInternal(std::move(value), false); }

  // The most characters (code points) the text may hold; 0: no limit.
  int characterLimit() const { return characterLimit_; }
  void SetCharacterLimit(int n);
  ContentType contentType() const { return contentType_; }
  void SetContentType(ContentType t);
  LineType lineType = LineType::SingleLine;
  bool readOnly = false;
  // What a password shows for each character.
  std::string asteriskChar = "*";
  // Asked about each typed character that the content type lets in, with the text so far,
  // the character's index and the character: it answers with the character to add (its
  // first character counts), or an empty text to leave it out.
  std::function<std::string(const std::string& text, int charIndex, const std::string& addedChar)>
      onValidateInput;

  Text* textComponent() const { return textComponent_.Get(); }
  void SetTextComponent(Text* t);
  // Shown while the text is empty.
  Graphic* placeholder() const { return placeholder_.Get(); }
  void SetPlaceholder(Graphic* g);

  bool isFocused() const { return focused_; }
  // Caret position in characters (the caret is not drawn; typing inserts at the end).
  int caretPosition() const;

  void ActivateInputField();
  // Ends the edit: raises onEndEdit with the text when the field was focused.
  void DeactivateInputField();

  OnChangeEvent& onValueChanged() { return *onValueChanged_; }
  SubmitEvent& onEndEdit() { return *onEndEdit_; }
  const std::shared_ptr<OnChangeEvent>& onValueChangedShared() const { return onValueChanged_; }
  const std::shared_ptr<SubmitEvent>& onEndEditShared() const { return onEndEdit_; }

  void OnPointerClick(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnUpdateSelected(BaseEventData& e) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void SetTextInternal(std::string value, bool notify);
  // Whether a typed character may go in at the end of the current text.
  bool Accepts(char32_t c) const;
  void Append(std::string_view utf8);
  void Backspace();
  void UpdateLabel();

  std::string text_;
  std::string original_;  // the text when the edit began (Escape restores it)
  int characterLimit_ = 0;
  ContentType contentType_ = ContentType::Standard;
  Handle<Text> textComponent_;
  Handle<Graphic> placeholder_;
  bool focused_ = false;
  std::shared_ptr<OnChangeEvent> onValueChanged_ = std::make_shared<OnChangeEvent>();
  std::shared_ptr<SubmitEvent> onEndEdit_ = std::make_shared<SubmitEvent>();
};

}  // namespace engine
