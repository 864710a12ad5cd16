/*
 * Reads keyframe clips from JSON, builds them through calls, and works out a curve's value at a
 * given time. Parse hands each curve to ReadCurve, which hands each key to ReadKey; the first
 * value that does not fit ends the whole read with a failed Result naming its place, while the
 * building calls throw instead. Both routes keep a curve's keys and a clip's events in time order,
 * because Evaluate finds its key by binary search. Parsed curves and added events raise the clip's
 * length, and SetLength cannot put it below them.
 */
#include "engine/anim/Clip.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/anim/JsonRead.h"

namespace engine::anim {

namespace {

// Must run before a range test such as time < 0: a NaN compares false there and would slip in
// among the sorted keys or events.
void CheckFinite(float v, const char* what) {
  if (!std::isfinite(v))
    throw std::invalid_argument(std::string(what) + " must be a finite number");
}

struct ChannelName {
  const char* name;
  Channel channel;
};

// The names a curve's "property" may take; "color.a" and "alpha" both select ColorA.
// Channel::Field has no entry, since ReadCurve picks it when "property" is empty.
constexpr ChannelName kChannels[] = {
    {"position.x", Channel::PositionX}, {"position.y", Channel::PositionY},
    {"position.z", Channel::PositionZ}, {"rotation.x", Channel::RotationX},
    {"rotation.y", Channel::RotationY}, {"rotation.z", Channel::RotationZ},
    {"scale.x", Channel::ScaleX},       {"scale.y", Channel::ScaleY},
    {"scale.z", Channel::ScaleZ},       {"color.r", Channel::ColorR},
    {"color.g", Channel::ColorG},       {"color.b", Channel::ColorB},
    {"color.a", Channel::ColorA},       {"alpha", Channel::ColorA},
    {"active", Channel::Active},        {"sprite", Channel::Sprite},
};

// Takes a key in two forms: [0.5, 2] is time 0.5 and value 2 with the default linear
// interpolation, while an object with "t" and "v" can also choose "interp". Time order and the
// channel's own rules need the curve, so ReadCurve checks those.
Result<Key> ReadKey(const rapidjson::Value& v, const std::string& at) {
  using R = Result<Key>;
  Key k;
  if (v.IsArray()) {
    if (v.Size() != 2) return R::Fail(at + ": a key is [time, value]");
    auto t = json::Float(v[0], at + "[0]");
    auto x = json::Float(v[1], at + "[1]");
    if (!t) return R::Fail(t.error());
    if (!x) return R::Fail(x.error());
    k.time = *t;
    k.value = *x;
    return k;
  }
  if (!v.IsObject()) return R::Fail(at + ": a key is [time, value] or an object");
  auto t = json::Member(v, "t", at);
  auto x = json::Member(v, "v", at);
  if (!t) return R::Fail(t.error());
  if (!x) return R::Fail(x.error());
  auto tf = json::Float(**t, at + ".t");
  auto xf = json::Float(**x, at + ".v");
  if (!tf) return R::Fail(tf.error());
  if (!xf) return R::Fail(xf.error());
  k.time = *tf;
  k.value = *xf;
  auto interp = json::OptString(v, "interp", "linear", at);
  if (!interp) return R::Fail(interp.error());
  if (*interp == "linear") {
    k.interp = Interp::Linear;
  } else if (*interp == "constant") {
    k.interp = Interp::Constant;
  } else if (*interp == "bezier") {
    k.interp = Interp::Bezier;
    auto c = json::Member(v, "bezier", at);
    if (!c) return R::Fail(c.error());
    if (!(*c)->IsArray() || (*c)->Size() != 4)
      return R::Fail(at + ".bezier: four numbers x1, y1, x2, y2");
    for (unsigned i = 0; i < 4; ++i) {
      auto f = json::Float((**c)[i], at + ".bezier[" + std::to_string(i) + "]");
      if (!f) return R::Fail(f.error());
      k.bezier[i] = *f;
    }
    // BezierAt's search relies on this bound. y1 and y2 are left free, so a curve may overshoot
    // its keys' values, as with [0.3, -0.5, 0.7, 1.5].
    if (k.bezier[0] < 0 || k.bezier[0] > 1 || k.bezier[2] < 0 || k.bezier[2] > 1)
      return R::Fail(at + ".bezier: x1 and x2 lie within 0 and 1");
  } else {
    return R::Fail(at + ".interp: \"linear\", \"constant\" or \"bezier\", not \"" + *interp + "\"");
  }
  return k;
}

// Fills c in place; the returned true only signals success. After a failure c may be half filled,
// so Parse drops it instead of adding it to the clip.
Result<bool> ReadCurve(const rapidjson::Value& v, const std::string& at, Curve& c) {
  using R = Result<bool>;
  if (!v.IsObject()) return R::Fail(at + ": a curve is an object");
  auto path = json::OptString(v, "path", "", at);
  if (!path) return R::Fail(path.error());
  c.path = *path;
  auto property = json::OptString(v, "property", "", at);
  if (!property) return R::Fail(property.error());
  // A "property" wins: "component" and "field" are then not read. Without one both are required,
  // but their names are stored unchecked, so a misspelt field still parses.
  if (property->empty()) {
    auto comp = json::OptString(v, "component", "", at);
    auto field = json::OptString(v, "field", "", at);
    if (!comp) return R::Fail(comp.error());
    if (!field) return R::Fail(field.error());
    if (comp->empty() || field->empty())
      return R::Fail(at + ": a curve names a \"property\", or a \"component\" and its \"field\"");
    c.channel = Channel::Field;
    c.component = *comp;
    c.field = *field;
  } else {
    auto it = std::find_if(std::begin(kChannels), std::end(kChannels),
                           [&](const ChannelName& n) { return *property == n.name; });
    if (it == std::end(kChannels)) return R::Fail(at + ".property: unknown \"" + *property + "\"");
    c.channel = it->channel;
  }
  // The sprite names are read before the keys because each sprite key is checked against their
  // count.
  if (c.channel == Channel::Sprite) {
    auto s = json::Member(v, "sprites", at);
    if (!s) return R::Fail(s.error());
    if (!(*s)->IsArray()) return R::Fail(at + ".sprites: a list of sprite names");
    for (const auto& n : (*s)->GetArray()) {
      if (!n.IsString()) return R::Fail(at + ".sprites: a list of sprite names");
      c.sprites.emplace_back(n.GetString(), n.GetStringLength());
    }
  }
  auto keys = json::Member(v, "keys", at);
  if (!keys) return R::Fail(keys.error());
  if (!(*keys)->IsArray()) return R::Fail(at + ".keys: a list of keys");
  unsigned i = 0;
  for (const auto& kv : (*keys)->GetArray()) {
    std::string kat = at + ".keys[" + std::to_string(i++) + "]";
    auto k = ReadKey(kv, kat);
    if (!k) return R::Fail(k.error());
    if (k->time < 0) return R::Fail(kat + ": a key's time is not below 0");
    // Equal times are allowed and make a jump: with keys [0, 0], [1, 0] and [1, 5], Evaluate gives
    // 0 just before time 1 and 5 from there on.
    if (!c.keys.empty() && k->time < c.keys.back().time)
      return R::Fail(kat + ": keys run in time order");
    // Switches and frame indices never blend.
    if (c.channel == Channel::Sprite || c.channel == Channel::Active) k->interp = Interp::Constant;
    // With three sprites the values 0, 1 and 2 pass, while 3, -1 and 1.5 fail. An empty list lets
    // no key pass.
    if (c.channel == Channel::Sprite &&
        (k->value < 0 || k->value >= float(c.sprites.size()) || k->value != std::floor(k->value)))
      return R::Fail(kat + ": a sprite key's value is an index into \"sprites\"");
    c.keys.push_back(*k);
  }
  return true;
}

}  // namespace

// Solves x(s) = x for the parameter s, then returns y at that s. With the default points {0, 0, 1,
// 1} both coordinates follow the same formula, so the result is x itself, to within the search's
// precision.
float BezierAt(const float (&c)[4], float x) {
  // x(s) = 3(1-s)^2 s x1 + 3(1-s) s^2 x2 + s^3 rises monotonically for x1, x2 in [0, 1]:
  // bisection finds s in a fixed number of steps.
  auto coord = [](float p1, float p2, float s) {
    float u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
  };
  x = std::clamp(x, 0.0f, 1.0f);
  float lo = 0, hi = 1;
  // Each turn halves the interval holding s, so 24 turns narrow it to 2^-24, about 6e-8, which is
  // near a float's own precision.
  for (int i = 0; i < 24; ++i) {
    float mid = 0.5f * (lo + hi);
    if (coord(c[0], c[2], mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  return coord(c[1], c[3], 0.5f * (lo + hi));
}

float Curve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  // A NaN would pass both clamps and send upper_bound to end(), where reading *it is undefined, so
  // it gets the first key's value instead.
  if (std::isnan(t) || t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // The first key after t.
  auto it = std::upper_bound(keys.begin(), keys.end(), t,
                             [](float x, const Key& k) { return x < k.time; });
  // The clamps leave t strictly between the first and last key times, so both neighbours exist,
  // with a.time <= t < b.time. Keys (1, 10) and (3, 20) at t = 1.5 give x = 0.25 and, when linear,
  // the value 12.5.
  const Key& b = *it;
  const Key& a = *(it - 1);
  float span = b.time - a.time;
  if (span <= 0) return b.value;
  double x = double(t - a.time) / span;
  // In double and clamped to a float's range: huge keys or Bézier overshoots stay finite.
  double change = double(b.value) - double(a.value), v = a.value;
  // The earlier key's interp shapes the whole stretch up to b, so the last key's interp has no
  // effect.
  switch (a.interp) {
    case Interp::Constant: return a.value;
    case Interp::Linear: v = a.value + change * x; break;
    case Interp::Bezier: v = a.value + change * double(BezierAt(a.bezier, float(x))); break;
  }
  constexpr double kMax = std::numeric_limits<float>::max();
  return float(std::clamp(v, -kMax, kMax));
}

std::string PlaceOf(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The reference points into curves_, and the next AddCurve may move its elements. Add all of a
// curve's keys before adding another curve, or fetch the curve again.
Curve& AnimationClip::AddCurve(std::string path, Channel channel) {
  Curve& c = curves_.emplace_back();
  c.path = std::move(path);
  c.channel = channel;
  return c;
}

// Being static, this has no clip whose length it could raise: keys added here count towards
// length() at the next SetLength. The checks come before the push, so a refused key leaves the
// curve as it was.
void AnimationClip::AddKey(Curve& curve, float time, float value, Interp interp) {
  CheckFinite(time, "a key's time");
  CheckFinite(value, "a key's value");
  if (time < 0) throw std::invalid_argument("a key's time must not be below 0");
  if (!curve.keys.empty() && time < curve.keys.back().time)
    throw std::invalid_argument("keys must be added in time order");
  Key k;
  k.time = time;
  k.value = value;
  k.interp = interp;
  curve.keys.push_back(k);
}

void AnimationClip::AddEvent(float time, std::string method, std::string argument) {
  CheckFinite(time, "an event's time");
  if (time < 0) throw std::invalid_argument("an event's time must not be below 0");
  ClipEvent e{time, std::move(method), std::move(argument)};
  // Events may arrive in any order. upper_bound puts a new one behind those at the same time, so
  // events sharing a time keep the order they were added in.
  auto it = std::upper_bound(events_.begin(), events_.end(), time,
                             [](float x, const ClipEvent& ev) { return x < ev.time; });
  events_.insert(it, std::move(e));
  Grow(time);
}

void AnimationClip::SetLength(float seconds) {
  CheckFinite(seconds, "a clip's length");
  if (seconds < 0) throw std::invalid_argument("a clip's length must not be below 0");
  // Set first, then raised where needed: a length of 1 with a last key at 2.5 ends as 2.5, and 0
  // trims the clip to its last key or event.
  length_ = seconds;
  for (const Curve& c : curves_)
    if (!c.keys.empty()) Grow(c.keys.back().time);
  for (const ClipEvent& e : events_) Grow(e.time);
}

// The clip is built in a local unique_ptr and handed over only at the end, so a failure at any
// point discards the half-built clip.
Result<std::unique_ptr<AnimationClip>> AnimationClip::Parse(std::string_view text) {
  using R = Result<std::unique_ptr<AnimationClip>>;
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError())
    return R::Fail(PlaceOf(text, doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject()) return R::Fail("a clip is a JSON object");
  auto clip = std::make_unique<AnimationClip>();
  auto loop = json::OptBool(doc, "loop", true, "clip");
  if (!loop) return R::Fail(loop.error());
  clip->loop = *loop;
  if (doc.HasMember("curves")) {
    const auto& cs = doc["curves"];
    if (!cs.IsArray()) return R::Fail("curves: a list of curves");
    // Places count from 0, so an error in the third curve starts with "curves[2]".
    unsigned i = 0;
    for (const auto& cv : cs.GetArray()) {
      Curve c;
      auto ok = ReadCurve(cv, "curves[" + std::to_string(i++) + "]", c);
      if (!ok) return R::Fail(ok.error());
      // The keys are known to be in time order here, so the last one marks the curve's end. A
      // curve without keys is kept but adds no length.
      if (!c.keys.empty()) clip->Grow(c.keys.back().time);
      clip->curves_.push_back(std::move(c));
    }
  }
  if (doc.HasMember("events")) {
    const auto& es = doc["events"];
    if (!es.IsArray()) return R::Fail("events: a list of events");
    unsigned i = 0;
    for (const auto& ev : es.GetArray()) {
      std::string at = "events[" + std::to_string(i++) + "]";
      if (!ev.IsObject()) return R::Fail(at + ": an event is an object");
      auto t = json::Member(ev, "time", at);
      if (!t) return R::Fail(t.error());
      auto tf = json::Float(**t, at + ".time");
      if (!tf) return R::Fail(tf.error());
      // Tested here because AddEvent would throw for it, while Parse reports bad input through its
      // Result.
      if (*tf < 0) return R::Fail(at + ".time: not below 0");
      auto m = json::OptString(ev, "method", "", at);
      if (!m) return R::Fail(m.error());
      if (m->empty()) return R::Fail(at + ".method: an event names the method it calls");
      auto a = json::OptString(ev, "argument", "", at);
      if (!a) return R::Fail(a.error());
      clip->AddEvent(*tf, *m, *a);
    }
  }
  if (doc.HasMember("length")) {
    auto l = json::Float(doc["length"], "length");
    if (!l) return R::Fail(l.error());
    if (*l < 0) return R::Fail("length: not below 0");
    clip->SetLength(*l);
  }
  return R(std::move(clip));
}

}  // namespace engine::anim
