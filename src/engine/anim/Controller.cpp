/*
 * Turns a JSON controller into layers whose transitions refer to states by index, and finds a
 * state's clip on request. Parse hands each layer to ReadLayer, which reads all its states before
 * the default and the transitions, because those name states that Find must already see. The first
 * value that does not fit ends the read with an error naming its place. Clips are not looked up
 * while parsing: ClipOf does that when asked and keeps the result in the state's handle.
 */
#include "engine/anim/Controller.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/anim/JsonRead.h"
#include "engine/assets/AssetBundle.h"

namespace engine::anim {

namespace {

// Needs l's states complete, since both ends of the transition are stored as indices into them. t
// may be half filled after a failure, and ReadLayer then drops it.
Result<bool> ReadTransition(const rapidjson::Value& v, const std::string& at, const AnimLayer& l,
                            Transition& t) {
  using R = Result<bool>;
  if (!v.IsObject()) return R::Fail(at + ": a transition is an object");
  auto from = json::OptString(v, "from", "any", at);
  auto to = json::OptString(v, "to", "", at);
  if (!from) return R::Fail(from.error());
  if (!to) return R::Fail(to.error());
  // "any" is tested before the lookup, so it means every state even if one bears that name.
  // Leaving "from" out means the same.
  t.from = *from == "any" ? -1 : l.Find(*from);
  if (*from != "any" && t.from < 0) return R::Fail(at + ".from: no state \"" + *from + "\"");
  // A missing "to" becomes "", which matches nothing because ReadLayer refuses empty state names,
  // so it fails here as well.
  t.to = l.Find(*to);
  if (t.to < 0) return R::Fail(at + ".to: no state \"" + *to + "\"");
  auto trigger = json::OptString(v, "trigger", "", at);
  if (!trigger) return R::Fail(trigger.error());
  if (!trigger->empty()) t.conditions.push_back({Condition::Kind::Trigger, *trigger, true});
  // A trigger and a bool may both be given; each adds a condition of its own, the bool waiting for
  // true unless "is" says otherwise.
  auto boolName = json::OptString(v, "bool", "", at);
  if (!boolName) return R::Fail(boolName.error());
  if (!boolName->empty()) {
    auto is = json::OptBool(v, "is", true, at);
    if (!is) return R::Fail(is.error());
    t.conditions.push_back({Condition::Kind::Bool, *boolName, *is});
  }
  if (v.HasMember("exitTime")) {
    auto e = json::Float(v["exitTime"], at + ".exitTime");
    if (!e) return R::Fail(e.error());
    // A negative exitTime is the mark for having none, so it cannot be taken as a value. 0 is
    // accepted and counts as an exit time in the test below.
    if (*e < 0) return R::Fail(at + ".exitTime: not below 0");
    t.exitTime = *e;
  }
  if (t.conditions.empty() && t.exitTime < 0)
    return R::Fail(at + ": a transition waits for a trigger, a bool or an exit time");
  return true;
}

Result<bool> ReadLayer(const rapidjson::Value& v, const std::string& at, AnimLayer& l) {
  using R = Result<bool>;
  if (!v.IsObject()) return R::Fail(at + ": a layer is an object");
  auto name = json::OptString(v, "name", "", at);
  if (!name) return R::Fail(name.error());
  l.name = *name;
  auto states = json::Member(v, "states", at);
  if (!states) return R::Fail(states.error());
  if (!(*states)->IsArray() || (*states)->Empty())
    return R::Fail(at + ".states: a list of one state or more");
  unsigned i = 0;
  for (const auto& sv : (*states)->GetArray()) {
    std::string sat = at + ".states[" + std::to_string(i++) + "]";
    if (!sv.IsObject()) return R::Fail(sat + ": a state is an object");
    AnimState s;
    auto sn = json::OptString(sv, "name", "", sat);
    auto clip = json::OptString(sv, "clip", "", sat);
    if (!sn) return R::Fail(sn.error());
    if (!clip) return R::Fail(clip.error());
    if (sn->empty()) return R::Fail(sat + ".name: a state has a name");
    // Find sees the states added so far, so the second of two equal names is refused. It returns
    // the first match, which would leave a twin out of reach by name.
    if (l.Find(*sn) >= 0) return R::Fail(sat + ".name: \"" + *sn + "\" is named twice");
    s.name = *sn;
    // An empty clip name is accepted: ClipOf then gives null unless a clip was set in code.
    s.clipName = *clip;
    if (sv.HasMember("speed")) {
      auto sp = json::Float(sv["speed"], sat + ".speed");
      if (!sp) return R::Fail(sp.error());
      if (*sp < 0) return R::Fail(sat + ".speed: not below 0");
      s.speed = *sp;
    }
    l.states.push_back(std::move(s));
  }
  // The first state is the default when none is named; front() is valid because an empty list was
  // refused above.
  auto dflt = json::OptString(v, "default", l.states.front().name.c_str(), at);
  if (!dflt) return R::Fail(dflt.error());
  l.defaultState = l.Find(*dflt);
  if (l.defaultState < 0) return R::Fail(at + ".default: no state \"" + *dflt + "\"");
  if (v.HasMember("transitions")) {
    const auto& ts = v["transitions"];
    if (!ts.IsArray()) return R::Fail(at + ".transitions: a list of transitions");
    unsigned j = 0;
    for (const auto& tv : ts.GetArray()) {
      Transition t;
      auto ok = ReadTransition(tv, at + ".transitions[" + std::to_string(j++) + "]", l, t);
      if (!ok) return ok;
      l.transitions.push_back(std::move(t));
    }
  }
  return true;
}

}  // namespace

// Compares names exactly, including case, and scans from the front. Callers must test for -1
// before using the result as an index.
int AnimLayer::Find(std::string_view state) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return int(i);
  return -1;
}

Result<std::unique_ptr<AnimatorController>> AnimatorController::Parse(std::string_view text) {
  using R = Result<std::unique_ptr<AnimatorController>>;
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError())
    return R::Fail(PlaceOf(text, doc.GetErrorOffset()) + ": " +
                   rapidjson::GetParseError_En(doc.GetParseError()));
  if (!doc.IsObject()) return R::Fail("a controller is a JSON object");
  auto layers = json::Member(doc, "layers", "controller");
  if (!layers) return R::Fail(layers.error());
  if (!(*layers)->IsArray() || (*layers)->Empty())
    return R::Fail("layers: a list of one layer or more");
  auto c = std::make_unique<AnimatorController>();
  unsigned i = 0;
  for (const auto& lv : (*layers)->GetArray()) {
    AnimLayer l;
    auto ok = ReadLayer(lv, "layers[" + std::to_string(i++) + "]", l);
    if (!ok) return R::Fail(ok.error());
    c->layers.push_back(std::move(l));
  }
  return R(std::move(c));
}

// Any index out of range gives null, so callers may pass -1 for no state. The test for below 0
// comes before the cast to size_t, which would turn -1 into a huge number.
AnimationClip* AnimatorController::ClipOf(int layer, int state) {
  if (layer < 0 || size_t(layer) >= layers.size()) return nullptr;
  AnimLayer& l = layers[size_t(layer)];
  if (state < 0 || size_t(state) >= l.states.size()) return nullptr;
  AnimState& s = l.states[size_t(state)];
  // A clip already in the handle wins over clipName, so one set in code is used even when the
  // state also names a clip.
  if (AnimationClip* c = s.clip.Get()) return c;
  if (s.clipName.empty() || bundleName().empty()) return nullptr;
  // With no such bundle found the answer is null and nothing is stored, so a later call looks
  // again.
  auto ab = AssetBundle::FindLoaded(AssetBundle::ResolveName(bundleName()));
  if (!ab) return nullptr;
  // The cast rests on asking for AssetKind::Clip, the kind that AnimationClip reports.
  auto* clip = static_cast<AnimationClip*>(ab->LoadAsset(s.clipName, AssetKind::Clip));
  s.clip = clip;
  return clip;
}

}  // namespace engine::anim
