/*
 * Types content by showing the whole string again at each step, with the part past index inside a
 * transparent colour span. SetContent stores the string and sets index to 0. Update waits for
 * interval, lets GetNextText move index forward and rebuilds the shown string around it. index is
 * a byte offset and also the running flag, since a negative value means idle. beginstr and endstr
 * carry an open markup span from one step to the next, so each way of ending the typing clears
 * them.
 */
#include "shell/ui/bind/CountText.h"

#include <stdexcept>
#include <utility>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

constexpr std::string_view kHidden = "<color=#FFFFFF00>";

// at is clamped because substr throws when it starts past the end.
bool StartsWith(std::string_view s, size_t at, std::string_view prefix) {
  return s.substr(std::min(at, s.size())).starts_with(prefix);
}

// Bytes of the UTF-8 sequence starting at s[at]: a step never splits a character.
size_t CharLength(const std::string& s, size_t at) {
  // Plain char may be signed, and then bytes from 0x80 up would compare as negative numbers.
  const auto lead = static_cast<unsigned char>(s[at]);
  // A lead byte of 0xE4 gives 3. A stray continuation byte (0x80 to 0xBF) counts as 1.
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t end = std::min(s.size(), at + n);
  // The length is at least 1, so typing always moves on. A sequence that is cut short ends at the
  // first byte that does not continue it.
  size_t len = 1;
  while (at + len < end && (static_cast<unsigned char>(s[at + len]) & 0xC0) == 0x80) ++len;
  return len;
}

}  // namespace

CountText* CountText::Get(GameObject* go) {
  if (!go) throw std::invalid_argument("CountText.Get needs an object");
  CountText* c = go->GetComponent<CountText>();
  return c ? c : go->AddComponent<CountText>();
}

Text* CountText::Text() {
  if (!text) text = GetComponent<engine::Text>();
  return text.Get();
}

// Without a text widget nothing is shown, but the typing state still advances.
void CountText::Show(const std::string& s) {
  if (engine::Text* t = Text()) t->SetText(s);
}

void CountText::SetContent(std::string value) {
  content = std::move(value);
  beginstr.clear();
  endstr.clear();
  // Typing starts in the next due Update. A string that replaces a half-typed one keeps lastTime,
  // so its first step still waits out the interval.
  if (interval != 0) {
    Show("");
    index = 0;
    return;
  }
  Show(content);
  index = -1;
  lastTime = 0;
  if (endCall) endCall(true);
}

// endCall is dropped without being called.
void CountText::Clear() {
  content.clear();
  Show("");
  index = -1;
  beginstr.clear();
  endstr.clear();
  endCall = nullptr;
}

bool CountText::ShowAll() {
  if (index < 0) return false;
  // index counts bytes, markup included, so a three-byte character moves it by 3.
  if (index < minCountShowAll) return true;
  Show(content);
  // The state is reset before the callback runs, so a SetContent made inside it is not overwritten
  // afterwards.
  index = -1;
  beginstr.clear();
  endstr.clear();
  lastTime = 0;
  if (endCall) {
    EndCall call = endCall;  // the callback may replace or clear it
    call(true);
  }
  return true;
}

// The first fstr.size() bytes of str are skipped unchecked, so the caller must know that str
// begins with fstr. "<size=30>Hi" with "<size=" gives "<size=30>".
std::string CountText::GetRiceStr(std::string_view str, std::string fstr) {
  for (size_t i = fstr.size(); i < str.size(); ++i) {
    if (str[i] == '>') return fstr + ">";
    fstr += str[i];
  }
  return fstr;
}

std::string CountText::RemoveColorStr(std::string str) {
  // Every pass removes 22 bytes, so the loop ends.
  for (size_t open = str.find("<color="); open != std::string::npos; open = str.find("<color=")) {
    std::string next = str;
    next.erase(open, 14);
    size_t close = next.find("</color>");
    // The opener was erased only from the copy, so one without a closer stays in str.
    if (close == std::string::npos) break;
    next.erase(close, 8);
    str = std::move(next);
  }
  return str;
}

// For "<size=30>Hi</size>!" index goes 0, 10, 11, 18, 19: tag with first letter, second letter,
// closing tag, last character.
void CountText::GetNextText() {
  if (index < 0 || static_cast<size_t>(index) >= content.size()) return;
  const size_t at = static_cast<size_t>(index);
  const std::string_view rest = std::string_view(content).substr(at);
  auto overTag = [&](std::string_view opener) {
    std::string tag = GetRiceStr(rest, std::string(opener));
    // An unfinished tag, or one with nothing after it, ends the typing at once. The false result
    // keeps the caller from opening a span.
    if (!tag.ends_with('>') || at + tag.size() >= content.size()) {
      index = static_cast<int32_t>(content.size());
      return false;
    }
    beginstr = tag;
    // The span's first character shows together with its tag.
    const size_t first = at + tag.size();
    index = static_cast<int32_t>(first + CharLength(content, first));
    return true;
  };
  if (endstr.empty()) {
    if (content[at] == '<' && StartsWith(rest, 0, "<color=#")) {
      if (overTag("<color=#")) {
        // The hidden rest still holds this span's "</color>", so it needs a second transparent
        // opener to pair with. The original colour would make the rest visible.
        beginstr = kHidden;
        endstr = "</color>";
      }
      return;
    }
    if (content[at] == '<' && StartsWith(rest, 0, "<size=")) {
      if (overTag("<size=")) endstr = "</size>";
      return;
    }
  } else if (content[at] == '<' && rest.starts_with(endstr)) {
    // The closing tag takes a step of its own in which no new character appears.
    index = static_cast<int32_t>(at + endstr.size());
    beginstr.clear();
    endstr.clear();
    return;
  }
  index = static_cast<int32_t>(at + CharLength(content, at));
}

void CountText::Update() {
  if (content.empty() || index < 0) return;
  const auto now = static_cast<float>(Time::unscaledTime());
  // A lastTime of 0 lets the first step run without waiting.
  if (lastTime != 0 && now - lastTime < interval) return;
  if (static_cast<size_t>(index) < content.size()) {
    GetNextText();
    const size_t shown = static_cast<size_t>(index);
    std::string typed = content.substr(0, shown);
    std::string hidden = RemoveColorStr(content.substr(shown));
    // Inside a span the typed part is closed with endstr and the span is reopened for the hidden
    // part. "<size=30>Hi</size>" at index 10 shows "<size=30>H</size>", then the transparent
    // opener, "<size=30>i</size>" and "</color>", so the hidden text keeps its size.
    std::string s;
    if (endstr.empty())
      s = typed + std::string(kHidden) + hidden + "</color>";
    else
      s = typed + endstr + std::string(kHidden) + beginstr + hidden + "</color>";
    Show(s);
    lastTime = now;
    return;
  }
  // Reached one interval after the last step, so the full text stands for that long before endCall
  // hears of it.
  index = -1;
  beginstr.clear();
  endstr.clear();
  lastTime = 0;
  if (endCall) {
    EndCall call = endCall;
    call(false);
  }
}

GS_REGISTRATION {
  reflect::ClassBuilder<CountText>("CountText")
      .Doc("Types a string into the text widget on its object, one character per interval")
      .Method("Get", &CountText::Get, {"go"})
      .ReachesScripts()
      .Doc("The CountText on go, added when absent")
      .Property("Content", nullptr, &CountText::SetContent)
      .Doc("Starts typing this string; with interval 0 shows it at once and calls endCall(true)")
      .ReachesScripts()
      .Property("Text", &CountText::Text)
      .NotScripted()
      .Doc("The text widget typed into")
      .Method("Clear", &CountText::Clear)
      .Doc("Stops typing and empties the widget; forgets endCall")
      .Method("ShowAll", &CountText::ShowAll)
      .Doc(
          "Shows the whole string and calls endCall(true); false when not typing, true and "
          "nothing else while fewer than minCountShowAll characters are typed")
      .ReachesScripts()
      .Field("minCountShowAll", &CountText::minCountShowAll)
      .Doc("How far typing must be before ShowAll completes it")
      .Field("interval", &CountText::interval)
      .Doc("Seconds of real time between two typing steps; 0 shows strings at once")
      .Field("endCall", &CountText::endCall)
      .NotSerialized()
      .Doc("Told when typing ends: true when shown whole, false when typed to the end");
}
