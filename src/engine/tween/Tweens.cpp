#include "engine/tween/Tweens.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/object/Object.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine::tween {
namespace {

// A tween or chain placed on a chain's timeline. `last` is the local time it was last
// driven to (-1: never), so a step writes only the children whose time moved.
struct Child {
  uint32_t slot;
  double at;
  double last = -1;
  bool fired = false;
};

// The fields every step reads come first, so a step touches one cache line of its node.
struct Node {
  std::unique_ptr<Track> track;  // null for a chain
  double elapsed = 0;
  float duration = 0;
  float delay = 0;
  int loops = 1;  // -1: for ever
  LoopMode mode = LoopMode::Restart;
  EaseCurve ease = EaseCurve::Unset;
  EaseShape shape;
  bool used = false;
  bool isChain = false;
  bool unscaled = false;
  bool paused = false;
  bool started = false;
  bool dead = false;  // completed or killed; freed by the next sweep
  bool inChain = false;
  bool finishing = false;  // inside Complete: its own callbacks cannot complete it again
  bool hasStep = false;
  uint32_t generation = 1;
  uint32_t parent = 0;
  std::vector<Child> children;
  double chainLength = 0;
  double lastAt = 0;  // where the child placed last starts (Join places beside it)
  Handle<Object> target;
  std::function<void()> onComplete;
  std::function<void()> onStep;
};

struct State {
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<uint32_t> free;
  std::vector<uint32_t> running;  // slots of tweens and chains not inside a chain
  bool ended = false;             // a node has died since the last sweep
  int busy = 0;                   // steps or completions under way: nothing is freed until they end
  int systemId = -1;
};

State& S() {
  static State s;
  return s;
}

// Callbacks may kill, complete or start tweens; the nodes they run in stay in place until the
// outermost step or completion is over.
struct Busy {
  Busy() { ++S().busy; }
  ~Busy() { --S().busy; }
};

Node& At(uint32_t slot) { return *S().nodes[slot - 1]; }

void End(Node& n) {
  n.dead = true;
  S().ended = true;
}

Node* Find(TweenId id) {
  State& s = S();
  if (id.slot == 0 || id.slot > s.nodes.size()) return nullptr;
  Node& n = At(id.slot);
  return n.used && !n.dead && n.generation == id.generation ? &n : nullptr;
}

void Fire(const std::function<void()>& fn, const char* where) {
  if (!fn) return;
  try {
    fn();
  } catch (...) {  // a failing callback costs its own call, never the other tweens
    Log::CaughtError(where);
  }
}

void CheckTime(float seconds, const char* what) {
  if (!std::isfinite(seconds) || seconds < 0)
    throw std::invalid_argument(std::string(what) +
                                " must be a finite number of seconds not below 0");
}

double CycleLength(const Node& n) { return n.isChain ? n.chainLength : n.duration; }

// Delay plus every cycle; infinite when looping for ever.
double FullLength(const Node& n) {
  if (n.loops < 0) return std::numeric_limits<double>::infinity();
  return n.delay + CycleLength(n) * n.loops;
}

void EnsureAttached() {
  State& s = S();
  if (!FrameLoop::HasSystem(s.systemId))
    s.systemId = FrameLoop::AddSystem(FramePhase::Tween, "tween", [] { Tweens::Update(); });
}

TweenId Allocate() {
  State& s = S();
  uint32_t slot;
  if (!s.free.empty()) {
    slot = s.free.back();
    s.free.pop_back();
  } else {
    s.nodes.push_back(std::make_unique<Node>());
    slot = static_cast<uint32_t>(s.nodes.size());
  }
  Node& n = At(slot);
  n.used = true;
  s.running.push_back(slot);
  EnsureAttached();
  return {slot, n.generation};
}

void Free(uint32_t slot) {
  Node& n = At(slot);
  for (const Child& c : n.children) Free(c.slot);
  const uint32_t generation = n.generation + 1;
  std::vector<Child> children = std::move(n.children);
  children.clear();
  n = Node{};
  n.children = std::move(children);  // keeps its room for the next chain in this slot
  n.generation = generation;
  S().free.push_back(slot);
}

void Sweep() {
  State& s = S();
  if (!s.ended) return;
  s.ended = false;
  size_t kept = 0;
  for (uint32_t slot : s.running) {
    Node& n = At(slot);
    if (!n.used || n.inChain) continue;  // freed with its chain, or run by it now
    if (n.dead)
      Free(slot);
    else
      s.running[kept++] = slot;
  }
  s.running.resize(kept);
}

bool Advance(Node& n, double t);

// A getter or setter that throws ends its own tween (logged), never the others'.
template <class F>
bool Guarded(Node& n, F&& f) {
  try {
    f();
    return true;
  } catch (...) {
    Log::CaughtError("Tween.Step");
    End(n);
    return false;
  }
}

// Drives a chain's children to `time` on its timeline: the ones moving back first, the last
// placed first, so the earliest tween of a property is the one that writes last; then the ones
// moving on, in the order placed.
void StepChain(Node& chain, double time) {
  std::vector<Child>& kids = chain.children;
  for (size_t i = kids.size(); i-- > 0;) {
    Child& c = kids[i];
    Node& k = At(c.slot);
    if (k.dead) continue;
    const double local = std::clamp(time - c.at, 0.0, FullLength(k));
    if (!(local < c.last)) continue;
    c.last = local;
    c.fired = false;
    Advance(k, local);
    if (chain.dead) return;
  }
  for (Child& c : kids) {
    Node& k = At(c.slot);
    if (k.dead) continue;
    const double raw = time - c.at;
    if (raw < 0 && !k.started) continue;
    const double local = std::clamp(raw, 0.0, FullLength(k));
    if (!(local > c.last)) continue;
    c.last = local;
    const bool done = Advance(k, local);
    if (chain.dead) return;
    if (done && !k.dead && !c.fired) {
      c.fired = true;
      Fire(k.onComplete, "Tween.OnComplete");
      if (chain.dead) return;
    }
  }
}

void BeginChain(Node& chain) {
  for (const Child& c : chain.children) {
    Node& k = At(c.slot);
    if (k.loops < 0) k.loops = 1;  // a timeline has an end
    chain.chainLength = std::max(chain.chainLength, c.at + FullLength(k));
  }
}

// Drives n to time t since it started (its delay included). True when that is its end.
bool Advance(Node& n, double t) {
  if (t < n.delay) {
    if (!n.started) return false;
    t = n.delay;  // driven back into its delay: it shows its start
  }
  const double local = t - n.delay;
  if (!n.started) {
    n.started = true;
    if (n.track) {
      if (!n.track->Alive()) {
        End(n);
        return false;
      }
      if (!Guarded(n, [&] { n.track->Begin(); })) return false;
    } else {
      BeginChain(n);
    }
  }
  const double length = CycleLength(n);
  int64_t cycle = 0;
  double p = 1;
  bool done = false;
  if (length <= 0) {
    cycle = n.loops > 0 ? n.loops - 1 : 0;
    done = true;
  } else {
    double c = std::floor(local / length);
    if (n.loops > 0 && c >= n.loops) {
      cycle = n.loops - 1;
      done = true;
    } else {
      c = std::min(c, 1e15);
      cycle = static_cast<int64_t>(c);
      p = std::min(1.0, (local - c * length) / length);
    }
  }
  if (n.mode == LoopMode::Yoyo && (cycle & 1)) p = 1 - p;
  const double e = Evaluate(n.ease, p, n.shape);
  if (n.track) {
    if (!n.track->Alive()) {
      End(n);
      return false;
    }
    const int64_t k = n.mode == LoopMode::Incremental ? cycle : 0;
    if (!Guarded(n, [&] { n.track->Apply(e, k); })) return false;
  } else {
    StepChain(n, e * length);
  }
  if (n.dead) return false;
  if (n.hasStep) Fire(n.onStep, "Tween.OnStep");
  return done && !n.dead;
}

void Finish(Node& n) {
  End(n);
  Fire(n.onComplete, "Tween.OnComplete");
}

Node& ChainOf(TweenId id) {
  Node* n = Find(id);
  if (!n || !n->isChain) throw std::invalid_argument("not a running chain");
  if (n->started) throw std::logic_error("a chain cannot be changed once it has started");
  return *n;
}

void Place(TweenId chainId, TweenId childId, std::optional<double> at) {
  Node& chain = ChainOf(chainId);
  Node* child = Find(childId);
  if (!child) throw std::invalid_argument("the tween to place has ended");
  if (child == &chain) throw std::invalid_argument("a chain cannot hold itself");
  if (child->inChain) throw std::logic_error("the tween is already in a chain");
  if (child->started || child->elapsed > 0)
    throw std::logic_error("a tween that has started cannot join a chain");
  if (child->loops < 0)
    throw std::invalid_argument("a tween that loops for ever cannot join a chain");
  for (uint32_t p = chain.parent; p; p = At(p).parent)
    if (p == childId.slot) throw std::invalid_argument("a chain cannot hold its own chain");
  const double start = at ? *at : chain.chainLength;
  chain.children.push_back({childId.slot, start});
  chain.lastAt = start;
  chain.chainLength = std::max(chain.chainLength, start + FullLength(*child));
  child->inChain = true;
  child->parent = chainId.slot;
  S().ended = true;  // the next sweep takes it off the running list
}

}  // namespace

TweenId Tweens::Start(std::unique_ptr<Track> track, float duration, Handle<Object> target) {
  CheckTime(duration, "a tween's duration");
  if (!track) throw std::invalid_argument("a tween needs a track");
  TweenId id = Allocate();
  Node& n = At(id.slot);
  n.track = std::move(track);
  n.duration = duration;
  n.target = target;
  return id;
}

TweenId Tweens::Chain(Handle<Object> target) {
  TweenId id = Allocate();
  Node& n = At(id.slot);
  n.isChain = true;
  n.target = target;
  return id;
}

void Tweens::Append(TweenId chain, TweenId child) { Place(chain, child, std::nullopt); }

void Tweens::Join(TweenId chain, TweenId child) {
  const double at = ChainOf(chain).lastAt;
  Place(chain, child, at);
}

void Tweens::Insert(TweenId chain, float at, TweenId child) {
  CheckTime(at, "a chain's insert time");
  Place(chain, child, at);
}

void Tweens::AppendInterval(TweenId chain, float seconds) {
  CheckTime(seconds, "an interval");
  ChainOf(chain).chainLength += seconds;
}

void Tweens::SetDelay(TweenId id, float seconds) {
  CheckTime(seconds, "a delay");
  if (Node* n = Find(id)) n->delay = seconds;
}

void Tweens::SetLoops(TweenId id, int loops, LoopMode mode) {
  Node* n = Find(id);
  if (!n) return;
  if (loops < 0 && n->inChain)
    throw std::invalid_argument("a tween in a chain cannot loop for ever");
  n->loops = loops < 0 ? -1 : std::max(loops, 1);
  n->mode = mode;
}

void Tweens::SetEase(TweenId id, EaseCurve curve, const EaseShape& shape) {
  if (Node* n = Find(id)) {
    n->ease = curve;
    n->shape = shape;
  }
}

void Tweens::SetUnscaledTime(TweenId id, bool unscaled) {
  if (Node* n = Find(id)) n->unscaled = unscaled;
}

void Tweens::SetTarget(TweenId id, Handle<Object> target) {
  if (Node* n = Find(id)) n->target = target;
}

void Tweens::OnComplete(TweenId id, std::function<void()> fn) {
  if (Node* n = Find(id)) n->onComplete = std::move(fn);
}

void Tweens::OnStep(TweenId id, std::function<void()> fn) {
  if (Node* n = Find(id)) {
    n->hasStep = bool(fn);
    n->onStep = std::move(fn);
  }
}

void Tweens::Kill(TweenId id, bool complete) {
  if (complete) return Complete(id);
  if (Node* n = Find(id)) End(*n);
}

void Tweens::Complete(TweenId id) {
  Node* found = Find(id);
  if (!found) return;
  Node& n = *found;
  if (n.finishing) return;
  n.finishing = true;
  Busy busy;
  if (n.loops < 0) {  // the end of the cycle it is in
    const double length = CycleLength(n);
    const double into = std::max(0.0, n.elapsed - n.delay);
    const double cycle = length > 0 ? std::min(std::floor(into / length), 1e9) : 0;
    n.loops = static_cast<int>(cycle) + 1;
  }
  n.elapsed = FullLength(n);
  Advance(n, n.elapsed);
  if (!n.dead) Finish(n);
}

void Tweens::Pause(TweenId id) {
  if (Node* n = Find(id)) n->paused = true;
}

void Tweens::Play(TweenId id) {
  if (Node* n = Find(id)) n->paused = false;
}

int Tweens::KillTarget(const Object* obj, bool complete) {
  if (!obj) return 0;
  State& s = S();
  const uint64_t key = obj->GetInstanceID();
  int count = 0;
  // By index: a completion may start new tweens.
  for (size_t i = 0; i < s.running.size(); ++i) {
    const uint32_t slot = s.running[i];
    Node& n = At(slot);
    if (n.dead || n.inChain || n.target.Id() != key) continue;
    ++count;
    Kill({slot, n.generation}, complete);
  }
  return count;
}

void Tweens::KillAll() {
  State& s = S();
  for (auto& n : s.nodes)
    if (n->used) End(*n);
  if (!s.busy) Sweep();
}

bool Tweens::IsActive(TweenId id) { return Find(id) != nullptr; }

bool Tweens::IsPlaying(TweenId id) {
  Node* n = Find(id);
  return n && !n->paused;
}

float Tweens::Duration(TweenId id) {
  Node* n = Find(id);
  return n ? static_cast<float>(CycleLength(*n)) : 0.0f;
}

void Tweens::Update() {
  State& s = S();
  if (s.busy) return;
  {
    Busy busy;
    const double game = Time::deltaTime();
    const double real = Time::unscaledDeltaTime();
    // Tweens started by callbacks during this pass take their first step next frame.
    const size_t count = s.running.size();
    for (size_t i = 0; i < count; ++i) {
      Node& n = At(s.running[i]);
      if (n.dead || n.paused || n.inChain) continue;
      n.elapsed += n.unscaled ? real : game;
      if (Advance(n, n.elapsed)) Finish(n);
    }
  }
  Sweep();
}

size_t Tweens::RunningCount() {
  size_t count = 0;
  for (uint32_t slot : S().running) {
    const Node& n = At(slot);
    count += !n.dead && !n.inChain;
  }
  return count;
}

void Tweens::Clear() { KillAll(); }

}  // namespace engine::tween
