/*
 * Collects pointer, key and text events in one queue and turns them, once per frame, into state
 * that other code polls. The step that Install puts into the frame loop runs the BeforeApply
 * hooks, then ApplyQueued, then the AfterApply hooks. ApplyQueued first ages the previous frame's
 * state with BeginFrame and then replays the queue in arrival order, so edges and deltas cover one
 * frame. A single function-local State holds all this; the hooks live apart from it, which lets
 * Reset replace the State and leave them registered.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <variant>

#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Text.h"

namespace engine::input {

namespace {

constexpr int kMouseButtons = 3;

struct TouchState {
  Touch touch;
  Vector2 frameStart;  // position when this frame's events began
  // A finger lifted in the frame it went down: pollers see it begin this frame and end the
  // next, or a quick tap would never show its Began.
  bool endPending = false;
  TouchPhase pendingPhase = TouchPhase::Ended;
  // Where the finger was lifted; BeginFrame moves the touch here when it delivers the pending end.
  Vector2 pendingAt;
};

struct Hook {
  int id;
  InputHookStage stage;
  std::function<void()> fn;
};

struct TextChunk {
  std::string utf8;
};

using Queued = std::variant<PointerEvent, KeyEvent, TextChunk>;

struct State {
  // Waits for the next ApplyQueued; BeginFrame clears the per-frame lists below but leaves this
  // alone.
  std::vector<Queued> queue;

  std::vector<PointerEvent> pointerEvents;
  std::vector<KeyEvent> keyEvents;
  std::string text;

  Vector2 mouse;
  bool held[kMouseButtons] = {};
  bool down[kMouseButtons] = {};
  bool up[kMouseButtons] = {};
  // Button 0 is also held by the first finger; kept apart so a mouse release does not
  // lift a finger's simulated press and the other way round.
  bool mouseHolds0 = false;
  bool fingerHolds0 = false;
  int mouseFinger = -1;  // the finger the mouse follows

  // A key pressed and released within one frame is in keysDown and keysUp but not in keysHeld.
  std::vector<std::string> keysHeld, keysDown, keysUp;  // lower-cased names
  std::vector<TouchState> touches;
};

State& S() {
  static State s;
  return s;
}

struct Hooks {
  std::vector<Hook> list;
  int nextId = 1;
};

Hooks& H() {
  static Hooks h;
  return h;
}

// The frame loop drops its systems on reset; the token dies with the system's closure, so an
// expired token tells that the step must be added again.
std::weak_ptr<int>& InstalledToken() {
  static std::weak_ptr<int> token;
  return token;
}

bool Contains(const std::vector<std::string>& v, const std::string& k) {
  return std::find(v.begin(), v.end(), k) != v.end();
}

void RunHooks(InputHookStage stage) {
  // By index and by id: a hook may add or remove hooks while they run.
  std::vector<int> ids;
  // The ids are taken first, so a hook added during this pass waits for the stage's next run, and
  // one removed before its turn is not found below and is skipped.
  for (const Hook& h : H().list)
    if (h.stage == stage) ids.push_back(h.id);
  for (int id : ids) {
    auto it =
        std::find_if(H().list.begin(), H().list.end(), [id](const Hook& h) { return h.id == id; });
    if (it == H().list.end()) continue;
    // Run from a copy: the hook may remove itself or make the list grow, which would destroy or
    // move the function while it executes.
    auto fn = it->fn;
    fn();
  }
}

// Only the finger the mouse follows counts. A tap with a pending end still has phase Began, so it
// holds the button until BeginFrame delivers the end.
bool AnyFingerHolds0(const State& s) {
  for (const TouchState& t : s.touches)
    if (t.touch.fingerId == s.mouseFinger && t.touch.phase != TouchPhase::Ended &&
        t.touch.phase != TouchPhase::Canceled)
      return true;
  return false;
}

// Derives the edges from both holders together: while the mouse holds the button, a finger going
// down makes no edge, and the up edge comes when the last of the two lets go. Edges add up within
// a frame, so a mouse press and release in one frame set both down and up.
void SetButton0Held(State& s, bool mouseHeld, bool fingerHeld) {
  bool before = s.held[0];
  s.mouseHolds0 = mouseHeld;
  s.fingerHolds0 = fingerHeld;
  bool after = mouseHeld || fingerHeld;
  if (after && !before) s.down[0] = true;
  if (!after && before) s.up[0] = true;
  s.held[0] = after;
}

void ApplyMouse(State& s, const PointerEvent& e) {
  s.mouse = e.position;
  if (e.button < 0 || e.button >= kMouseButtons) return;
  // These events carry a button too (0 by default); without this return a plain move would count
  // as a release below.
  if (e.phase == PointerPhase::Move || e.phase == PointerPhase::Scroll) return;
  bool press = e.phase == PointerPhase::Down;
  if (e.button == 0) {
    SetButton0Held(s, press, s.fingerHolds0);
    return;
  }
  // An edge needs a real change, so a repeated Down or an Up without a press sets none. Cancel
  // counts as a release.
  if (press && !s.held[e.button]) s.down[e.button] = true;
  if (!press && s.held[e.button]) s.up[e.button] = true;
  s.held[e.button] = press;
}

void ApplyTouch(State& s, const PointerEvent& e) {
  if (e.phase == PointerPhase::Scroll) return;  // fingers do not turn wheels
  auto it = std::find_if(s.touches.begin(), s.touches.end(),
                         [&](const TouchState& t) { return t.touch.fingerId == e.pointerId; });
  if (e.phase == PointerPhase::Down) {
    if (it == s.touches.end()) {
      TouchState t;
      t.touch.fingerId = e.pointerId;
      t.frameStart = e.position;
      s.touches.push_back(t);
      // push_back may have moved the elements, so the iterator is taken afresh.
      it = s.touches.end() - 1;
    } else {
      // A finger reported down twice without an up in between starts over.
      it->frameStart = e.position;
    }
    // Otherwise an end left pending by an earlier tap in this frame would finish the new touch in
    // the next one.
    it->endPending = false;
    it->touch.phase = TouchPhase::Began;
    it->touch.position = e.position;
    it->touch.rawPosition = e.position;
    it->touch.deltaPosition = {};
  } else {
    if (it == s.touches.end()) return;  // a finger that never went down
    TouchPhase& ph = it->touch.phase;
    // An ended touch stays listed until the next BeginFrame; further events for it are ignored
    // until a new Down.
    if (ph == TouchPhase::Ended || ph == TouchPhase::Canceled || it->endPending) return;
    if (ph == TouchPhase::Began &&
        (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel)) {
      // For the followed finger, button 0 stays held as well, because the return skips the update
      // at the end. BeginFrame releases it, so a tap gives its down edge in one frame and its up
      // edge in the next.
      it->endPending = true;
      it->pendingPhase = e.phase == PointerPhase::Up ? TouchPhase::Ended : TouchPhase::Canceled;
      it->pendingAt = e.position;
      if (s.mouseFinger == e.pointerId) s.mouse = e.position;
      return;
    }
    it->touch.position = e.position;
    // Measured from the frame's start, not from the last event: moves from x 10 to 12 and then to
    // 15 in one frame give a delta of 5.
    it->touch.deltaPosition = e.position - it->frameStart;
    // A move in the frame the finger went down matches no branch here and leaves Began in place,
    // which pollers would otherwise miss.
    if (e.phase == PointerPhase::Up)
      ph = TouchPhase::Ended;
    else if (e.phase == PointerPhase::Cancel)
      ph = TouchPhase::Canceled;
    else if (ph != TouchPhase::Began)
      ph = TouchPhase::Moved;
  }
  // The mouse follows the first finger down.
  if (s.mouseFinger < 0 && e.phase == PointerPhase::Down) s.mouseFinger = e.pointerId;
  if (s.mouseFinger == e.pointerId) {
    s.mouse = e.position;
    // The mouse's own hold passes through unchanged; the finger's is worked out again from the
    // phase set above.
    SetButton0Held(s, s.mouseHolds0, AnyFingerHolds0(s));
  }
}

// A repeated Down for a held key adds nothing to keysDown, and an Up for a key that is not held
// adds nothing to keysUp.
void ApplyKey(State& s, const KeyEvent& e) {
  std::string k = AsciiLower(e.key);
  bool held = Contains(s.keysHeld, k);
  if (e.phase == KeyPhase::Down) {
    if (!held) {
      s.keysHeld.push_back(k);
      if (!Contains(s.keysDown, k)) s.keysDown.push_back(k);
    }
  } else if (held) {
    std::erase(s.keysHeld, k);
    if (!Contains(s.keysUp, k)) s.keysUp.push_back(k);
  }
  // Kept as it arrived, with repeats and original case, whatever the held state made of it.
  s.keyEvents.push_back(e);
}

// The order matters: touches that ended last frame are removed before pending ends are delivered,
// so a delivered end stays visible for its own frame.
void BeginFrame(State& s) {
  s.pointerEvents.clear();
  s.keyEvents.clear();
  s.text.clear();
  std::fill(std::begin(s.down), std::end(s.down), false);
  std::fill(std::begin(s.up), std::end(s.up), false);
  s.keysDown.clear();
  s.keysUp.clear();
  std::erase_if(s.touches, [](const TouchState& t) {
    return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
  });
  for (TouchState& t : s.touches) {
    t.touch.phase = TouchPhase::Stationary;
    t.touch.deltaPosition = {};
    t.frameStart = t.touch.position;
    // A tap that went down at x 10 and was lifted at x 12 shows Began at 10 in its first frame,
    // then Ended at 12 with a delta of 2 here.
    if (t.endPending) {
      t.endPending = false;
      t.touch.phase = t.pendingPhase;
      t.touch.position = t.pendingAt;
      t.touch.deltaPosition = t.pendingAt - t.frameStart;
      t.frameStart = t.pendingAt;
    }
  }
  // Releases button 0 for a tap whose end was just delivered. The edge flags were cleared above,
  // so the up edge belongs to this frame; it has to come before mouseFinger is dropped below.
  if (s.mouseFinger >= 0) SetButton0Held(s, s.mouseHolds0, AnyFingerHolds0(s));
  // Once the followed finger is gone, the next finger to go down leads the mouse.
  if (s.mouseFinger >= 0 &&
      std::none_of(s.touches.begin(), s.touches.end(),
                   [&](const TouchState& t) { return t.touch.fingerId == s.mouseFinger; }))
    s.mouseFinger = -1;
}

}  // namespace

void Input::Inject(const PointerEvent& e) {
  S().queue.emplace_back(e);
  Install();
}

void Input::Inject(const KeyEvent& e) {
  S().queue.emplace_back(e);
  Install();
}

void Input::InjectText(std::string utf8) {
  S().queue.emplace_back(TextChunk{std::move(utf8)});
  Install();
}

void Input::ApplyQueued() {
  State& s = S();
  BeginFrame(s);
  std::vector<Queued> queue;
  // What a BeforeApply hook injected is already in the queue taken here; events injected later, as
  // by an AfterApply hook, wait for the next frame.
  queue.swap(s.queue);
  for (const Queued& q : queue) {
    if (auto* p = std::get_if<PointerEvent>(&q)) {
      s.pointerEvents.push_back(*p);
      if (p->pointerId < 0)
        ApplyMouse(s, *p);
      else
        ApplyTouch(s, *p);
    } else if (auto* k = std::get_if<KeyEvent>(&q)) {
      ApplyKey(s, *k);
    } else {
      s.text += std::get<TextChunk>(q).utf8;
    }
  }
}

void Input::Install() {
  if (!InstalledToken().expired()) return;
  auto token = std::make_shared<int>(0);
  // Only a weak reference is kept. Once this function returns, the closure holds the token, so it
  // lives as long as the registered system does.
  InstalledToken() = token;
  FrameLoop::AddSystem(FramePhase::Input, "input", [token] {
    RunHooks(InputHookStage::BeforeApply);
    ApplyQueued();
    RunHooks(InputHookStage::AfterApply);
  });
}

Vector2 Input::mousePosition() { return S().mouse; }

bool Input::GetMouseButton(int button) {
  // Button numbers outside 0..2 read as not held instead of reaching past the array.
  return button >= 0 && button < kMouseButtons && S().held[button];
}
bool Input::GetMouseButtonDown(int button) {
  return button >= 0 && button < kMouseButtons && S().down[button];
}
bool Input::GetMouseButtonUp(int button) {
  return button >= 0 && button < kMouseButtons && S().up[button];
}

bool Input::GetKey(const std::string& key) { return Contains(S().keysHeld, AsciiLower(key)); }
bool Input::GetKeyDown(const std::string& key) { return Contains(S().keysDown, AsciiLower(key)); }
bool Input::GetKeyUp(const std::string& key) { return Contains(S().keysUp, AsciiLower(key)); }

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

// Returns a copy. Indexes shift when BeginFrame removes an ended touch, so a caller that follows
// one finger over several frames must match fingerId.
Touch Input::GetTouch(int index) {
  const State& s = S();
  if (index < 0 || index >= static_cast<int>(s.touches.size()))
    throw std::runtime_error("Input.GetTouch: index " + std::to_string(index) +
                             " out of range (touchCount " + std::to_string(s.touches.size()) + ")");
  return s.touches[size_t(index)].touch;
}

// These three return references to the live data, which the next BeginFrame clears; copy what must
// outlast the frame.
const std::vector<PointerEvent>& Input::pointerEvents() { return S().pointerEvents; }
const std::vector<KeyEvent>& Input::keyEvents() { return S().keyEvents; }
const std::string& Input::textThisFrame() { return S().text; }

// Ids count up from 1 and are not handed out again, so a stale id cannot remove a later hook.
int Input::AddHook(InputHookStage stage, std::function<void()> fn) {
  int id = H().nextId++;
  H().list.push_back({id, stage, std::move(fn)});
  return id;
}

void Input::RemoveHook(int id) {
  std::erase_if(H().list, [id](const Hook& h) { return h.id == id; });
}

// Held keys and buttons vanish without an up edge. The step in the frame loop stays, since its
// token is not part of State.
void Input::Reset() { S() = State{}; }

}  // namespace engine::input

#include "engine/reflect/Bind.h"

namespace engine::input {

// Registers the polling side only: queueing events, raw event lists and hooks are not bound here.
GS_REGISTRATION {
  using reflect::ClassBuilder;
  ClassBuilder<TouchPhase>("TouchPhase")
      .Doc("What a finger did this frame")
      .Enum("Began", TouchPhase::Began)
      .Enum("Moved", TouchPhase::Moved)
      .Enum("Stationary", TouchPhase::Stationary)
      .Enum("Ended", TouchPhase::Ended)
      .Enum("Canceled", TouchPhase::Canceled);
  ClassBuilder<Touch>("Touch")
      .Doc("A finger as this frame sees it; one that ended is reported for that frame only")
      .Field("fingerId", &Touch::fingerId)
      .ReadOnly()
      .NotSerialized()
      .Doc("Identifies the finger while it stays down")
      .Field("position", &Touch::position)
      .ReadOnly()
      .NotSerialized()
      .Doc("Where the finger is, in screen pixels from the bottom-left")
      .Field("rawPosition", &Touch::rawPosition)
      .ReadOnly()
      .NotSerialized()
      .Doc("Where the finger went down")
      .Field("deltaPosition", &Touch::deltaPosition)
      .ReadOnly()
      .NotSerialized()
      .Doc("Movement since the previous frame")
      .Field("phase", &Touch::phase)
      .ReadOnly()
      .NotSerialized()
      .Doc("What the finger did this frame");
  // Scripts see the mouse position as a 3-vector, as they pass it on to cameras.
  ClassBuilder<Input>("Input")
      .Doc("Pointer, touch and key state after this frame's events")
      .StaticProperty("mousePosition",
                      [] {
                        Vector2 p = Input::mousePosition();
                        return Vector3{p.x, p.y, 0};
                      })
      .Doc("The pointer in screen pixels from the bottom-left (z is 0); follows the first finger")
      .StaticProperty("touchCount", [] { return Input::touchCount(); })
      .Doc("Fingers down, and those lifted this frame")
      .Method("GetTouch",
              +[](int index) { return std::make_shared<Touch>(Input::GetTouch(index)); }, {"index"})
      .Doc("The finger at index (0..touchCount-1, in the order they went down); an error otherwise")
      .Method("GetMouseButton", &Input::GetMouseButton, {"button"})
      .Doc("Whether the button (0 left, 1 right, 2 middle) is held")
      .Method("GetMouseButtonDown", &Input::GetMouseButtonDown, {"button"})
      .Doc("Whether the button (0 left, 1 right, 2 middle) went down this frame")
      .Method("GetMouseButtonUp", &Input::GetMouseButtonUp, {"button"})
      .Doc("Whether the button (0 left, 1 right, 2 middle) went up this frame")
      .Method("GetKey", &Input::GetKey, {"key"})
      .Doc("Whether the key (by name: \"Return\", \"Escape\", \"A\"...) is held")
      .Method("GetKeyDown", &Input::GetKeyDown, {"key"})
      .Doc("Whether the key went down this frame")
      .Method("GetKeyUp", &Input::GetKeyUp, {"key"})
      .Doc("Whether the key went up this frame");
}

}  // namespace engine::input
