/*
 * Reads a text script of timed input events and replays it through Input. Parse checks the script
 * line by line, stops at the first bad line with its name and number, and keeps the events in file
 * order. InputReplay then hooks in before the queue is applied, and its Feed injects what is due
 * each frame. Event times count from origin_, which starts over whenever a wait is met. next_ is
 * the cursor into the script, and ArmNext must follow each change of it, so that log lines are
 * being captured while a log wait is next.
 */
#include "engine/input/InputScript.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <utility>

#include "engine/object/GameObject.h"
#include "engine/runtime/Files.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::input {

namespace {

constexpr double kMaxTime = 1e7;        // seconds; far beyond any run, far below overflow
constexpr double kMaxCoordinate = 1e6;  // pixels
constexpr int kMaxFinger = 65535;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first whitespace-separated token; `rest` keeps exactly what follows it.
std::string_view NextToken(std::string_view& rest) {
  // From " 1.5 text  hi" this takes "1.5" and leaves " text  hi". The blank stays in front of the
  // rest, which the text command relies on. An empty token means the line is used up.
  rest = TrimLeft(rest);
  size_t end = 0;
  while (end < rest.size() && !IsSpace(rest[end])) ++end;
  std::string_view tok = rest.substr(0, end);
  rest.remove_prefix(end);
  return tok;
}

// The whole token must be a number: "1.5x" fails because parsing stops before the x. from_chars
// also accepts "inf" and "nan", which isfinite turns away.
bool ParseNumber(std::string_view tok, double& out) {
  if (tok.empty()) return false;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
  return r.ec == std::errc() && r.ptr == tok.data() + tok.size() && std::isfinite(out);
}

// A value too big for int is reported by from_chars as an error, and "1.5" fails because parsing
// stops at the point.
bool ParseInt(std::string_view tok, int& out) {
  if (tok.empty()) return false;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), out);
  return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
}

// Well-formed UTF-8 without control characters (tab aside): shortest forms only, no
// surrogates, nothing past U+10FFFF.
bool IsCleanUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    // 0xc0 and 0xc1 could only start overlong forms of ASCII. Leaving them out here is why the
    // check after the loop has no case for two-byte forms.
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The remaining size counts the lead byte too, so it must exceed the number of continuation
    // bytes; this keeps the loop below inside the text.
    if (s.size() - i <= size_t(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
      cp = (cp << 6) | (d & 0x3f);
    }
    // The lead byte alone does not settle these: e0 can still start an overlong form, ed a
    // surrogate, and f4 can reach 0x13ffff.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += size_t(extra) + 1;
  }
  return true;
}

// Reports errors for one line as "name:line: message". It only views the name, so it must not
// outlive the string behind it.
class LineParser {
 public:
  LineParser(std::string_view name, int line) : name_(name), line_(line) {}

  std::string Error(const std::string& what) const {
    return std::string(name_) + ":" + std::to_string(line_) + ": " + what;
  }

  // Parses "X Y [finger N | button B]" into e; empty on success, else the message.
  std::string PointerArgs(std::string_view command, std::string_view rest, PointerEvent& e) {
    double xy[2];
    for (double& v : xy) {
      std::string_view tok = NextToken(rest);
      // Appended, not prepended: GCC 12 takes "'" + std::string(...) for an overlapping copy.
      if (tok.empty()) return Error(std::string("'").append(command).append("' needs X Y"));
      if (!ParseNumber(tok, v) || std::fabs(v) > kMaxCoordinate)
        return Error("bad coordinate '" + std::string(tok) + "'");
    }
    e.position = {static_cast<float>(xy[0]), static_cast<float>(xy[1])};
    // The target is optional; without one the event keeps its defaults, the mouse with button 0.
    std::string_view which = NextToken(rest);
    if (!which.empty()) {
      std::string_view num = NextToken(rest);
      int n = 0;
      if (which == "finger") {
        if (!ParseInt(num, n) || n < 0 || n > kMaxFinger)
          return Error("bad finger '" + std::string(num) + "' (0.." + std::to_string(kMaxFinger) +
                       ")");
        e.pointerId = n;
        e.button = 0;
      } else if (which == "button") {
        if (!ParseInt(num, n) || n < 0 || n > 2)
          return Error("bad button '" + std::string(num) + "' (0, 1 or 2)");
        e.pointerId = -1;
        e.button = n;
      } else {
        return Error("unexpected '" + std::string(which) + "' (finger N or button B)");
      }
    }
    // Only one target is allowed: "10 20 finger 1 button 2" fails at "button".
    if (std::string_view extra = NextToken(rest); !extra.empty())
      return Error("unexpected '" + std::string(extra) + "'");
    return {};
  }

 private:
  std::string_view name_;
  int line_;
};

}  // namespace

Result<InputScript> InputScript::Parse(std::string_view text, std::string_view name) {
  InputScript script;
  script.name_ = std::string(name);
  if (text.size() > kMaxBytes)
    return Result<InputScript>::Fail(std::string(name) + ": larger than " +
                                     std::to_string(kMaxBytes >> 20) + " MiB");
  int lineNo = 0;
  double lastTime = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view raw = text.substr(pos, eol - pos);
    // Steps over the newline. After a last line without one, pos ends up past the text and the
    // loop stops; a final newline adds no empty line.
    pos = eol + 1;
    ++lineNo;
    LineParser lp(name, lineNo);
    auto fail = [&](const std::string& what) { return Result<InputScript>::Fail(lp.Error(what)); };

    // Takes the line ending of CRLF files, which would otherwise fail the control character check.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kMaxLineBytes)
      return fail("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    // Trimmed on the left only, since the text command keeps trailing blanks.
    std::string_view rest = TrimLeft(raw);
    // Skipped lines still count in lineNo. Comments are passed over before the UTF-8 check, so
    // their bytes are not checked.
    if (Trim(rest).empty() || rest.front() == '#') continue;
    if (!IsCleanUtf8(rest)) return fail("not valid UTF-8 text or holds control characters");

    std::string_view timeTok = NextToken(rest);
    if (timeTok == "wait") {
      // "wait log TEXT" | "wait active PATH": no time of its own; the next times count
      // from the frame the condition is seen in.
      std::string_view what = NextToken(rest);
      std::string_view arg = Trim(rest);
      ScriptEvent ev;
      ev.line = lineNo;
      if (what == "log")
        ev.kind = ScriptEvent::Kind::WaitLog;
      else if (what == "active")
        ev.kind = ScriptEvent::Kind::WaitActive;
      else
        return fail("'wait' needs 'log TEXT' or 'active PATH'");
      if (arg.empty())
        return fail(what == "log" ? "'wait log' needs the text of a log line"
                                  : "'wait active' needs an object's path");
      ev.text = std::string(arg);
      script.events_.push_back(std::move(ev));
      // Times may start low again after a wait: a line at 2, a wait, then a line at 0.5 is in
      // order.
      lastTime = 0;
      continue;
    }
    double t;
    if (!ParseNumber(timeTok, t) || t < 0 || t > kMaxTime)
      return fail("bad time '" + std::string(timeTok) + "' (seconds, 0 or more)");
    // Equal times are fine and keep file order. Feed depends on this order, because it stops at
    // the first event that is not due.
    if (t < lastTime) return fail("time " + std::string(timeTok) + " is before the line above");
    lastTime = t;

    std::string_view command = NextToken(rest);
    if (command.empty()) return fail("a command must follow the time");
    ScriptEvent ev;
    ev.time = t;
    ev.line = lineNo;
    // Takes a copy, so ev can be changed and pushed again for the second half of a click or key.
    auto push = [&](ScriptEvent e) { script.events_.push_back(std::move(e)); };

    if (command == "down" || command == "move" || command == "up" || command == "cancel" ||
        command == "click") {
      ev.kind = ScriptEvent::Kind::Pointer;
      if (std::string err = lp.PointerArgs(command, rest, ev.pointer); !err.empty())
        return Result<InputScript>::Fail(err);
      if (command == "click") {
        ev.pointer.phase = PointerPhase::Down;
        // Both halves get the same time; Feed holds the Up back until the frame after the Down.
        push(ev);
        ev.pointer.phase = PointerPhase::Up;
      } else {
        ev.pointer.phase = command == "down"   ? PointerPhase::Down
                           : command == "move" ? PointerPhase::Move
                           : command == "up"   ? PointerPhase::Up
                                               : PointerPhase::Cancel;
      }
      push(ev);
    } else if (command == "scroll") {
      ev.kind = ScriptEvent::Kind::Pointer;
      ev.pointer.phase = PointerPhase::Scroll;
      double v[4];
      for (double& x : v) {
        std::string_view tok = NextToken(rest);
        if (tok.empty()) return fail("'scroll' needs X Y DX DY");
        if (!ParseNumber(tok, x) || std::fabs(x) > kMaxCoordinate)
          return fail("bad number '" + std::string(tok) + "'");
      }
      if (std::string_view extra = NextToken(rest); !extra.empty())
        return fail("unexpected '" + std::string(extra) + "'");
      ev.pointer.position = {float(v[0]), float(v[1])};
      ev.pointer.scrollDelta = {float(v[2]), float(v[3])};
      push(ev);
    } else if (command == "key" || command == "keydown" || command == "keyup") {
      // The key name is the whole rest of the line, so it may hold inner blanks.
      std::string_view key = Trim(rest);
      if (key.empty()) return fail("'" + std::string(command) + "' needs a key name");
      ev.kind = ScriptEvent::Kind::Key;
      ev.key.key = std::string(key);
      ev.key.phase = command == "keyup" ? KeyPhase::Up : KeyPhase::Down;
      push(ev);
      if (command == "key") {
        ev.key.phase = KeyPhase::Up;
        push(ev);
      }
    } else if (command == "text") {
      // Everything after the one separating blank, inner and trailing blanks included.
      std::string_view body = rest;
      // "1 text  hi " types " hi ": one blank separates, the others are typed.
      if (!body.empty()) body.remove_prefix(1);
      if (body.empty()) return fail("'text' needs the text to type");
      ev.kind = ScriptEvent::Kind::Text;
      ev.text = std::string(body);
      push(ev);
    } else {
      return fail("unknown command '" + std::string(command) +
                  "' (down, move, up, cancel, click, scroll, key, keydown, keyup, text; or a "
                  "line 'wait log TEXT' or 'wait active PATH')");
    }
  }
  return script;
}

Result<InputScript> InputScript::Load(const std::string& path) {
  // Sized before it is read: a huge file is refused without being loaded.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // When the size cannot be read, the load goes on: the read below reports a failure, and Parse
  // checks the length again on the bytes it gets.
  if (!ec && size > kMaxBytes)
    return Result<InputScript>::Fail(path + ": larger than " + std::to_string(kMaxBytes >> 20) +
                                     " MiB");
  Result<std::string> text = ReadFileBytes(path);
  if (!text) return Result<InputScript>::Fail(path + ": cannot read the file");
  return Parse(*text, path);
}

InputReplay::InputReplay(InputScript script) : script_(std::move(script)) {
  // Done before the first Feed, so a script that opens with a log wait captures from construction
  // on.
  ArmNext();
  // The hook holds this, so the replay must stay at its address until the destructor removes the
  // hook.
  hook_ = Input::AddHook(InputHookStage::BeforeApply, [this] { Feed(); });
  Input::Install();
}

InputReplay::~InputReplay() { Input::RemoveHook(hook_); }

// Keeps watch_ alive exactly while the next event is a log wait. Two log waits in a row share one
// capture, since an existing one is not replaced.
void InputReplay::ArmNext() {
  const auto& events = script_.events();
  bool logNext = next_ < events.size() && events[next_].kind == ScriptEvent::Kind::WaitLog;
  if (logNext && !watch_) watch_ = std::make_unique<LogCapture>();
  if (!logNext) watch_.reset();
}

bool InputReplay::Met(const ScriptEvent& wait) const {
  if (wait.kind == ScriptEvent::Kind::WaitLog) return watch_ && watch_->Contains(wait.text);
  return GameObject::Find(wait.text) != nullptr;  // Find sees active objects only
}

std::string InputReplay::waitingAt() const {
  // Asked first, before next_ is used as an index. A timed event that is merely not due yet also
  // gives an empty string.
  if (finished()) return "";
  const ScriptEvent& e = script_.events()[next_];
  if (e.kind != ScriptEvent::Kind::WaitLog && e.kind != ScriptEvent::Kind::WaitActive) return "";
  return script_.name() + ":" + std::to_string(e.line) + ": wait " +
         (e.kind == ScriptEvent::Kind::WaitLog ? "log " : "active ") + e.text;
}

void InputReplay::Feed() {
  // A little slack so times written in decimals meet frame times summed in binary.
  const double now = Time::time() + 1e-6;
  // Each pointer and key may change once per frame. Without this, a scripted click would press and
  // release in the same frame, and GetMouseButton would never report it held.
  std::set<int> pointersChanged;
  std::set<std::string> keysChanged;
  const auto& events = script_.events();
  while (next_ < events.size()) {
    const ScriptEvent& e = events[next_];
    if (e.kind == ScriptEvent::Kind::WaitLog || e.kind == ScriptEvent::Kind::WaitActive) {
      if (!Met(e)) break;
      // Later times count from here: with a wait met at 3.2, an event at 0.5 is due at 3.7. The
      // loop carries on, so an event at 0 goes out in this same frame.
      origin_ = Time::time();
      ++next_;
      ArmNext();
      continue;
    }
    // The slack in now matters here: ten steps of 0.1 sum to 0.9999999999999999 in double, which
    // would miss an event at 1.0 by a frame.
    if (origin_ + e.time > now) break;
    if (e.kind == ScriptEvent::Kind::Pointer) {
      bool change = e.pointer.phase != PointerPhase::Move;
      // Mouse buttons and fingers each count apart.
      int who = e.pointer.pointerId >= 0 ? e.pointer.pointerId : -1 - e.pointer.button;
      // Stops instead of skipping: next_ has not moved, so this event and those after it wait for
      // the next frame in file order.
      if (change && !pointersChanged.insert(who).second) break;
      Input::Inject(e.pointer);
    } else if (e.kind == ScriptEvent::Kind::Key) {
      std::string k;
      // Folds case as ApplyKey does, so "A" and "a" count as one key.
      for (char c : e.key.key) k += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
      if (!keysChanged.insert(k).second) break;
      Input::Inject(e.key);
    } else {
      Input::InjectText(e.text);
    }
    ++next_;
    // Injected events are applied only after this hook returns, so a log wait that follows is
    // already capturing when they take effect.
    ArmNext();
  }
}

}  // namespace engine::input
