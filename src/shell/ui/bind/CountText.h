// CountText: types a string into the text widget on its object one character at a time
// (dialogue and story text). The untyped rest stays present in transparent colour, so the
// layout does not move while it types; colour and size markup is stepped over as a unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/object/Component.h"
#include "engine/object/Handle.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

class CountText : public engine::Component {
  GS_OBJECT(CountText, engine::Component)

 public:
  // Told when typing ends: true when shown whole (at once or by ShowAll), false when typing
  // ran to the end by itself.
  using EndCall = std::function<void(bool)>;

  // The component on go, added when absent.
  static CountText* Get(engine::GameObject* go);

  // The text widget on the same object, found on first use.
  engine::Text* Text();
  // Starts typing value (at once when interval is 0).
  void SetContent(std::string value);
  void Clear();
  // Shows the whole string now; false when not typing, true (and nothing else) while fewer
  // than minCountShowAll characters are typed.
  bool ShowAll();

  // One typing step from index over content: over a whole markup tag, a closing tag, or one
  // character (a whole UTF-8 sequence).
  void GetNextText();
  // fstr plus what follows it in str up to and including the first ">"; without a ">", what
  // was gathered.
  static std::string GetRiceStr(std::string_view str, std::string fstr);
  // Takes each "<color=#RRGGBB" and the first "</color>" after out, pair by pair.
  static std::string RemoveColorStr(std::string str);

  engine::Handle<engine::Text> text;
  std::string content;
  int32_t index = -1;  // -1: not typing
  int32_t minCountShowAll = 1;
  float interval = 0.1f;
  float lastTime = 0;  // real time of the last step; 0: none yet
  std::string beginstr;
  std::string endstr;  // empty: not inside a span
  EndCall endCall;

 protected:
  void Update() override;

 private:
  void Show(const std::string& s);
};
