/*
 * Plays a controller's animation states on an object and the parts below it. One frame system
 * steps the enabled animators; a step takes the layers in order, and for each it advances the
 * time, queues the clip events passed, writes the curves' values, sends the events and then tries
 * a transition. Changing state only resets the layer: its targets are looked up at the next
 * sampling. Event receivers may destroy, disable or re-control the animator, so a step checks for
 * that after each delivery and ends at once. Layers that write the same property overwrite each
 * other, the later one winning.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Messages.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/reflect/Convert.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine::anim {

namespace {

// A frame that spans more cycles than this of a short looping clip fires each event this many
// times at most: a stalled frame must not turn into a flood of calls.
constexpr int64_t kMaxCyclesPerStep = 4;

struct Registry {
  SteppedList<Animator> all;
  int systemId = -1;
};

// Never destroyed: the world's objects may outlive any static at exit.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// Asks the loop whether it still has the system instead of keeping a flag, so a loop that has lost
// it gets it again, and repeated calls add no second one.
void EnsureAttached() {
  Registry& r = R();
  if (!FrameLoop::HasSystem(r.systemId))
    r.systemId = FrameLoop::AddSystem(FramePhase::Tween, "animators", [] { Animator::StepAll(); });
}

// Zero is allowed and holds the animation still. A negative speed would run time backwards, which
// FireEvents does not handle: it queues nothing when the end lies before the start.
void CheckSpeed(float s) {
  if (!std::isfinite(s) || s < 0)
    throw std::invalid_argument("an animator's speed must be a finite number not below 0");
}

// Fits the typed parser to the signature that RegisterDecodedKind takes: the parser's error text
// is passed on, and ownership moves into the base pointer.
Result<std::unique_ptr<Asset>> DecodeClip(std::string_view payload) {
  auto c = AnimationClip::Parse(payload);
  if (!c) return Result<std::unique_ptr<Asset>>::Fail(c.error());
  return std::unique_ptr<Asset>(std::move(*c));
}

Result<std::unique_ptr<Asset>> DecodeController(std::string_view payload) {
  auto c = AnimatorController::Parse(payload);
  if (!c) return Result<std::unique_ptr<Asset>>::Fail(c.error());
  return std::unique_ptr<Asset>(std::move(*c));
}

}  // namespace

// One curve tied to what it writes; the handles make a destroyed target a skipped write.
struct Animator::Binding {
  // Points into the clip's own curve list, so it may be read only while the clip lives; Sample
  // resolves the clip's handle before it touches any binding.
  const Curve* curve = nullptr;
  // Set for every channel, also those that write to a component: once it is gone the whole binding
  // is skipped.
  Handle<Transform> transform;
  Handle<Graphic> graphic;
  Handle<SpriteRenderer> spriteRenderer;
  Handle<Image> image;
  Handle<Component> component;
  const reflect::FieldInfo* field = nullptr;
  // One entry per sprite name of the curve, in the same order, because the curve's value is an
  // index into it.
  std::vector<Handle<Sprite>> sprites;
};

struct Animator::Layer {
  // Below 0 the layer has no state and Step passes over it.
  int state = -1;
  // Not wrapped when the clip loops: Sample wraps a copy, while events, exit times and
  // NormalizedTime need the full count of cycles.
  double time = 0;  // seconds of the state's clip played
  Handle<AnimationClip> clip;
  bool fresh = true;   // entered and not stepped yet: events at the entry time fire
  bool bound = false;  // bindings are found at the first step, once a layout has built the parts
  std::vector<Binding> bindings;
};

Animator::Animator() : stepped_(R().all, this) { EnsureAttached(); }

Animator::~Animator() = default;

void Animator::OnEnable() { EnsureAttached(); }

void Animator::StepAll() {
  // Read once, so all animators in this pass advance by the same time.
  const float dt = Time::deltaTime();
  // Animators made by an event during the step start next frame.
  R().all.StepAll([dt](Animator& a) {
    if (!a.isActiveAndEnabled()) return;
    try {
      // Caught for each animator, so one that throws does not keep the others from stepping.
      a.Step(dt);
    } catch (...) {
      Log::CaughtError("Animator.Step");
    }
  });
}

size_t Animator::Count() { return R().all.Count(); }

// Setting a controller, even the same one again, rebuilds the layers and restarts their default
// states. Triggers and bools are kept, so a trigger set beforehand can still be used by the new
// controller.
void Animator::SetController(AnimatorController* c) {
  controller_ = c;
  layers_.clear();
  if (!c) return;
  for (size_t i = 0; i < c->layers.size(); ++i) {
    layers_.push_back(std::make_unique<Layer>());
    Enter(i, c->layers[i].defaultState, 0);
  }
}

void Animator::SetSpeed(float s) {
  CheckSpeed(s);
  speed_ = s;
}

// The one place where a layer changes state. It writes nothing to the object: the next Sample
// binds the new clip and shows it. The layer object is reused, so references to it stay good.
void Animator::Enter(size_t li, int state, double time) {
  Layer& l = *layers_[li];
  l.state = state;
  l.time = time;
  AnimatorController* c = controller_.Get();
  l.clip = c ? c->ClipOf(int(li), state) : nullptr;
  l.fresh = true;
  l.bound = false;
  l.bindings.clear();
}

// Looks up each curve's target once per state entered, sparing Sample the search every frame. A
// curve with nothing to write to gets no binding, and a part or component added later is noticed
// only after the next Enter.
void Animator::Bind(Layer& l) {
  l.bindings.clear();
  AnimationClip* clip = l.clip.Get();
  if (!clip) return;
  std::shared_ptr<AssetBundle> bundle;
  // Only a bundle that is already loaded is used; without one, every sprite of the clip is bound
  // as null.
  if (!clip->bundleName().empty())
    bundle = AssetBundle::FindLoaded(AssetBundle::ResolveName(clip->bundleName()));
  for (const Curve& c : clip->curves()) {
    Transform* t = c.path.empty() ? transform() : transform()->Find(c.path);
    if (!t) continue;  // a missing part of the object is not animated
    Binding b;
    b.curve = &c;
    b.transform = t;
    GameObject* go = t->gameObject();
    switch (c.channel) {
      case Channel::ColorR:
      case Channel::ColorG:
      case Channel::ColorB:
      case Channel::ColorA:
        // For colours a Graphic is preferred to a SpriteRenderer; for sprites, below, the
        // SpriteRenderer comes before the Image.
        b.graphic = go->GetComponent<Graphic>();
        if (!b.graphic) b.spriteRenderer = go->GetComponent<SpriteRenderer>();
        if (!b.graphic && !b.spriteRenderer) continue;
        break;
      case Channel::Sprite:
        b.spriteRenderer = go->GetComponent<SpriteRenderer>();
        if (!b.spriteRenderer) b.image = go->GetComponent<Image>();
        if (!b.spriteRenderer && !b.image) continue;
        // A null is stored for a missing sprite to keep the positions: with the second of three
        // missing, the value 2 still picks the third.
        for (const std::string& name : c.sprites)
          b.sprites.push_back(
              bundle ? static_cast<Sprite*>(bundle->LoadAsset(name, AssetKind::Sprite)) : nullptr);
        break;
      case Channel::Field: {
        const reflect::TypeInfo* type = reflect::Registry::Instance().Find(c.component);
        if (!type) continue;
        auto comps = go->GetComponents(*type);
        if (comps.empty()) continue;
        const reflect::FieldInfo* f = type->FindField(c.field);
        // A curve yields a number, so only fields of kind Float or Double with a setter can be
        // driven.
        if (!f || !f->set ||
            (f->type.kind != reflect::Kind::Float && f->type.kind != reflect::Kind::Double))
          continue;
        b.component = comps.front();
        b.field = f;
        break;
      }
      // Position, rotation, scale and Active need only the transform bound above.
      default: break;
    }
    l.bindings.push_back(std::move(b));
  }
}

void Animator::Sample(Layer& l) {
  AnimationClip* clip = l.clip.Get();
  if (!clip) return;
  if (!l.bound) {
    Bind(l);
    l.bound = true;
  }
  // Maps the played time into the clip. With a length of 2 and 5 seconds played, a looping clip is
  // read at 1 and any other holds its end at 2. A length of 0 is handled first, since fmod by zero
  // gives NaN.
  double len = clip->length();
  double t = l.time;
  if (len <= 0)
    t = 0;
  else if (clip->loop)
    t = std::fmod(t, len);
  else
    t = std::min(t, len);
  for (const Binding& b : l.bindings) {
    float v = b.curve->Evaluate(float(t));
    Transform* tr = b.transform.Get();
    if (!tr) continue;
    switch (b.curve->channel) {
      case Channel::PositionX:
      case Channel::PositionY:
      case Channel::PositionZ: {
        // The whole vector is read and one part replaced, so axes without a curve keep their
        // values. The channel's distance from PositionX picks the part (PositionY gives 1, the y),
        // which requires the channels to stay in x, y, z order; rotation and scale below work
        // alike.
        Vector3 p = tr->localPosition;
        (&p.x)[int(b.curve->channel) - int(Channel::PositionX)] = v;
        tr->SetLocalPosition(p);
        break;
      }
      case Channel::RotationX:
      case Channel::RotationY:
      case Channel::RotationZ: {
        Vector3 e = tr->localEulerAngles();
        (&e.x)[int(b.curve->channel) - int(Channel::RotationX)] = v;
        tr->SetLocalEulerAngles(e);
        break;
      }
      case Channel::ScaleX:
      case Channel::ScaleY:
      case Channel::ScaleZ: {
        Vector3 s = tr->localScale;
        (&s.x)[int(b.curve->channel) - int(Channel::ScaleX)] = v;
        tr->SetLocalScale(s);
        break;
      }
      case Channel::ColorR:
      case Channel::ColorG:
      case Channel::ColorB:
      case Channel::ColorA: {
        // 0 to 3 for r, g, b and a, so the channels must keep the order of Color's members.
        int ch = int(b.curve->channel) - int(Channel::ColorR);
        if (Graphic* g = b.graphic.Get()) {
          Color c = g->color();
          (&c.r)[ch] = v;
          g->SetColor(c);
        } else if (SpriteRenderer* s = b.spriteRenderer.Get()) {
          (&s->color.r)[ch] = v;
        }
        break;
      }
      case Channel::Active: {
        // The curve is a number, so 0.5 and above counts as on; SetActive is called only when the
        // state really changes.
        bool on = v >= 0.5f;
        GameObject* go = tr->gameObject();
        if (go->activeSelf() != on) go->SetActive(on);
        break;
      }
      case Channel::Sprite: {
        // Negative values count as 0 and fractions are cut, so 1.9 picks sprite 1. An index past
        // the list, or a sprite that is gone, clears the picture.
        size_t i = size_t(std::max(0.0f, v));
        Sprite* sp = i < b.sprites.size() ? b.sprites[i].Get() : nullptr;
        if (SpriteRenderer* s = b.spriteRenderer.Get()) {
          if (s->sprite() != sp) s->SetSprite(sp);
        } else if (Image* im = b.image.Get()) {
          if (im->sprite() != sp) im->SetSprite(sp);
        }
        break;
      }
      case Channel::Field:
        if (Component* c = b.component.Get())
          b.field->set(static_cast<Object*>(c), b.field->type.kind == reflect::Kind::Float
                                                    ? reflect::Value(v)
                                                    : reflect::Value(double(v)));
        break;
    }
  }
}

// Queues the events after from and up to to, with from itself included only when inclusive is set.
// Leaving out the start means an event exactly on a frame's edge fires once, not in both frames.
// Nothing is sent here; DeliverPending does that.
void Animator::FireEvents(Layer& l, double from, double to, bool inclusive) {
  AnimationClip* clip = l.clip.Get();
  if (!clip || clip->events().empty() || to < from) return;
  const auto& events = clip->events();
  double len = clip->length();
  // Stopping at the first event past hi relies on the clip's events being sorted by time.
  auto window = [&](double lo, double hi, bool withLo) {
    for (const ClipEvent& e : events) {
      if (e.time > hi) break;
      if (e.time > lo || (withLo && e.time == lo)) pending_.emplace_back(e.method, e.argument);
    }
  };
  if (!clip->loop || len <= 0) {
    // Without looping the time simply runs on past the end, so events already passed are not met
    // again.
    window(from, to, inclusive);
    return;
  }
  // Cycle numbers in double: a tiny length over a long time stays defined.
  double c0 = std::floor(from / len), c1 = std::floor(to / len);
  // Keeps the latest cycles and drops the earlier ones: going from cycle 2 to cycle 10, c0 becomes
  // 6.
  if (c1 - c0 > double(kMaxCyclesPerStep)) c0 = c1 - double(kMaxCyclesPerStep);
  int cycles = int(std::clamp(c1 - c0, 0.0, double(kMaxCyclesPerStep)));
  // With a length of 1, going from 0.8 to 2.3 gives three windows: after 0.8 up to 1, then 0 to 1,
  // then 0 to 0.3, the last two with their starts included.
  for (int k = 0; k <= cycles; ++k) {
    double base = (c0 + k) * len;
    bool first = k == 0;
    double lo = first ? std::max(0.0, from - base) : 0.0;
    double hi = k == cycles ? to - base : len;
    // Later cycles begin at their start: an event at 0 fires on every wrap.
    window(lo, hi, first ? inclusive || from < base : true);
  }
}

// Name and kind together identify a parameter, so a trigger and a bool may share a name. The
// pointer goes into params_ and is good only until a parameter is added.
Animator::Param* Animator::FindParam(const std::string& name, bool trigger) {
  for (Param& p : params_)
    if (p.name == name && p.trigger == trigger) return &p;
  return nullptr;
}

// Takes the first transition in the list that fits, so their order is their priority. At most one
// is taken per call; a chain of states needs a frame for each link.
bool Animator::TryTransition(size_t li) {
  AnimatorController* c = controller_.Get();
  Layer& l = *layers_[li];
  const AnimLayer& al = c->layers[li];
  float norm = NormalizedTime(int(li));
  for (const Transition& t : al.transitions) {
    // A negative from means any state; such a transition is skipped when its target is already
    // playing, or it would restart that state every frame.
    if (t.from >= 0 ? t.from != l.state : t.to == l.state) continue;
    // Counted in cycles and not wrapped: 1.5 waits until half way through the second cycle. A
    // negative exit time means no waiting.
    if (t.exitTime >= 0 && norm < t.exitTime) continue;
    bool ok = true;
    for (const Condition& cond : t.conditions) {
      Param* p = FindParam(cond.parameter, cond.kind == Condition::Kind::Trigger);
      // A parameter never set counts as false, so a condition that wants a bool to be false holds
      // from the start.
      bool v = p && p->value;
      if (cond.kind == Condition::Kind::Trigger ? !v : v != cond.value) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    // Triggers are used up only once all the conditions hold, so a transition that fails leaves
    // them set for another. The lookup cannot return null here, as the check above found each
    // trigger set.
    for (const Condition& cond : t.conditions)
      if (cond.kind == Condition::Kind::Trigger) FindParam(cond.parameter, true)->value = false;
    Enter(li, t.to, 0);
    return true;
  }
  return false;
}

// Sends the queued events in order. False means the step must return without touching this object
// again, as it may be destroyed; events not yet sent are then dropped.
bool Animator::DeliverPending() {
  if (pending_.empty()) return true;
  // Moved into a local list, which stays intact if a receiver destroys this animator or causes new
  // events to be queued.
  auto events = std::move(pending_);
  pending_.clear();
  // Turns null when the animator is destroyed, so it has to be tested before any member is used.
  Handle<Animator> self(this);
  for (const auto& [method, arg] : events) {
    GameObject* go = gameObject();
    SendMessage(go, method, arg);
    // A receiver may destroy, disable or re-control this animator: the step ends there.
    if (!self || !isActiveAndEnabled()) return false;
  }
  return true;
}

void Animator::Step(float dt) {
  AnimatorController* c = controller_.Get();
  if (!c) return;
  // The controller this step began with; a receiver that swaps it ends the step.
  Handle<AnimatorController> stepping(c);
  for (size_t li = 0; li < layers_.size(); ++li) {
    Layer& l = *layers_[li];
    if (l.state < 0) continue;
    const AnimState& st = c->layers[li].states[size_t(l.state)];
    double from = l.time;
    double advance = double(dt) * speed_ * st.speed;
    l.time += advance;
    // Queued before sampling but sent after it, so receivers see the object already posed for the
    // new time.
    FireEvents(l, from, l.time, l.fresh);
    // Cleared before the events go out: a receiver that calls Play sets it again through Enter,
    // and that must last until the next step.
    l.fresh = false;
    Sample(l);
    // A swapped controller has rebuilt layers_, so neither l nor c may be used after that.
    if (!DeliverPending() || controller_.Get() != stepping.Get()) return;
    if (TryTransition(li)) {
      Layer& nl = *layers_[li];
      // The state entered shows its first pose in this same frame, and its events at time 0 fire
      // now. Clearing fresh keeps the next step from firing them again.
      FireEvents(nl, 0, 0, true);
      nl.fresh = false;
      Sample(nl);
      if (!DeliverPending() || controller_.Get() != stepping.Get()) return;
    }
  }
}

// Switches at once, without conditions or exit times, but the object changes only at the next
// step. An unknown layer or state returns false and leaves everything as it was; naming the state
// already playing restarts it.
bool Animator::Play(const std::string& state, int layer, float normalizedTime) {
  if (!std::isfinite(normalizedTime))
    throw std::invalid_argument("Play: the normalized time must be a finite number");
  AnimatorController* c = controller_.Get();
  if (!c || layer < 0 || size_t(layer) >= layers_.size()) return false;
  int s = c->layers[size_t(layer)].Find(state);
  if (s < 0) return false;
  AnimationClip* clip = c->ClipOf(layer, s);
  double len = clip ? clip->length() : 0;
  // For a clip of 2 seconds, 1.5 starts at 3 seconds. Negative times start at 0, as does a state
  // without a clip.
  Enter(size_t(layer), s, std::max(0.0, double(normalizedTime) * len));
  return true;
}

// The parameter is created on first use and its name is not checked against the controller, so a
// misspelt one just stays set.
void Animator::SetTrigger(const std::string& name) {
  if (Param* p = FindParam(name, true))
    p->value = true;
  else
    params_.push_back({name, true, true});
}

void Animator::ResetTrigger(const std::string& name) {
  if (Param* p = FindParam(name, true)) p->value = false;
}

void Animator::SetBool(const std::string& name, bool value) {
  if (Param* p = FindParam(name, false))
    p->value = value;
  else
    params_.push_back({name, value, false});
}

bool Animator::GetBool(const std::string& name) const {
  for (const Param& p : params_)
    if (p.name == name && !p.trigger) return p.value;
  return false;
}

// Passes 1 even for a clip that does not loop: 3 seconds of a 2 second clip give 1.5. Without a
// clip or a length it jumps from 0 to 1 as soon as time has passed, so exit times up to 1 are then
// met.
float Animator::NormalizedTime(int layer) const {
  if (layer < 0 || size_t(layer) >= layers_.size()) return 0;
  const Layer& l = *layers_[size_t(layer)];
  if (l.state < 0) return 0;
  AnimationClip* clip = l.clip.Get();
  if (!clip || clip->length() <= 0) return l.time > 0 ? 1.0f : 0.0f;
  return float(l.time / clip->length());
}

std::string Animator::StateName(int layer) const {
  AnimatorController* c = controller_.Get();
  if (!c || layer < 0 || size_t(layer) >= layers_.size()) return {};
  const Layer& l = *layers_[size_t(layer)];
  return l.state < 0 ? std::string() : c->layers[size_t(layer)].states[size_t(l.state)].name;
}

// Ties the two asset kinds to their decoders and describes the classes for reflection. The speed
// property is set through SetSpeed, so a bad value is refused there too.
GS_REGISTRATION {
  RegisterDecodedKind(AssetKind::Clip, reflect::TypeOf<AnimationClip>(), DecodeClip);
  RegisterDecodedKind(AssetKind::Controller, reflect::TypeOf<AnimatorController>(),
                      DecodeController);
  reflect::ClassBuilder<AnimationClip>("AnimationClip")
      .Doc("Keyframe curves and timed events, loaded from a bundle")
      .Property("length", &AnimationClip::length)
      .Doc("Seconds one cycle lasts")
      .Field("loop", &AnimationClip::loop)
      .NotSerialized()
      .Doc("Whether the clip starts over at its end");
  reflect::ClassBuilder<AnimatorController>("AnimatorController")
      .Doc("Layers of animation states and the transitions between them, loaded from a bundle");
  reflect::ClassBuilder<Animator>("Animator")
      .Doc("Plays the states of a controller on its object and the objects below it")
      .Property("controller", &Animator::controller, &Animator::SetController)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The controller played; every layer starts in its default state (nil: none)")
      .Property("speed", &Animator::speed, &Animator::SetSpeed)
      .Serialized()
      .Doc("Multiplies the time every state advances by; not below 0")
      .Method("Play", &Animator::Play, {"stateName", {"layer", 0}, {"normalizedTime", 0.0f}})
      .ReachesScripts()
      .Doc(
          "Switches a layer to the named state at a normalized time; false when the state is "
          "not there")
      .Method("SetTrigger", &Animator::SetTrigger, {"name"})
      .Doc("Sets a trigger: it stays set until a transition waiting for it is taken")
      .Method("ResetTrigger", &Animator::ResetTrigger, {"name"})
      .Doc("Clears a trigger no transition has used")
      .Method("SetBool", &Animator::SetBool, {"name", "value"})
      .Doc("Sets a bool that transitions wait for")
      .Method("GetBool", &Animator::GetBool, {"name"})
      .Doc("A bool's value (false when never set)")
      .Method("NormalizedTime", &Animator::NormalizedTime, {{"layer", 0}})
      .Doc("Cycles played of the layer's state (1.5: half way through the second)")
      .Method("StateName", &Animator::StateName, {{"layer", 0}})
      .Doc("The name of the layer's state (\"\" without one)")
      .Property("layerCount", &Animator::layerCount)
      .Doc("How many layers the controller has");
}

}  // namespace engine::anim
