#include "engine/ui/MovedCulling.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine::moved_culling {

namespace {

// Smaller subtrees are walked: an index would cost more than it saves.
constexpr size_t kMinIndexed = 64;
constexpr size_t kMaxIndexes = 8;
constexpr uint32_t kInExtra = 0x80000000u;

struct Box {
  float x0, y0, x1, y1;
};

struct Entry {
  Handle<Graphic> graphic;
  Box box;
  bool alive = true;
};

bool Unrotated(const Transform* t) { return t->localRotation == Quaternion{}; }

// Carries a graphic's rectangle up to the root's space by the steps WorldRect takes, so going
// on from the root gives its numbers. False where the index cannot describe the chain (a
// rotation or a plain Transform, whose moves nobody lists).
bool BoxInRoot(const Graphic* g, const Transform* root, Box& out) {
  const RectTransform* rt = g->rectTransform();
  if (!rt || rt == root) return false;
  const Rect r = rt->rect();
  Vector3 lo{r.xMin(), r.yMin(), 0}, hi{r.xMax(), r.yMax(), 0};
  for (const Transform* t = rt; t != root; t = t->parent()) {
    if (!t || !Unrotated(t) || !As<RectTransform>(t)) return false;
    lo = t->localPosition + t->localScale.Scale(lo);
    hi = t->localPosition + t->localScale.Scale(hi);
  }
  out = {std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
  return true;
}

// An object the index can hold the graphics of: placed by an unrotated rectangle, clipping
// nothing below it itself.
bool Describable(const GameObject* go) {
  const Transform* t = go->transform();
  if (!As<RectTransform>(t) || !Unrotated(t)) return false;
  for (const auto& c : go->components())
    if (As<RectMask2D>(c.get())) return false;
  return true;
}

// The root's space to the world, one axis at a time (no rotation on the way up).
struct RootMap {
  double ax = 1, bx = 0, ay = 1, by = 0;
  double magnitude = 0;  // of the positions on the way: the scale of the rounding
};

bool MapOf(const Transform* root, RootMap& m) {
  for (const Transform* t = root; t; t = t->parent()) {
    if (!Unrotated(t)) return false;
    m.ax *= t->localScale.x;
    m.bx = t->localPosition.x + t->localScale.x * m.bx;
    m.ay *= t->localScale.y;
    m.by = t->localPosition.y + t->localScale.y * m.by;
    m.magnitude += std::abs(t->localPosition.x) + std::abs(t->localPosition.y);
  }
  return m.ax != 0 && m.ay != 0 && std::isfinite(m.bx) && std::isfinite(m.by);
}

// The graphics below one root, by their rectangles in the root's space: sorted by their
// lower edge on the axis they spread along, with the running highest upper edge, so the ones
// meeting an interval are found by one binary search. Boxes that changed go to a short
// unsorted tail until the next compaction.
class Index {
 public:
  Index(RectTransform* root, std::vector<Entry> entries) : root_(root) {
    Build(std::move(entries));
  }

  RectTransform* root() const { return root_.Get(); }
  const Transform* rawRoot() const { return root_.Raw(); }
  uint64_t used = 0;

  // The graphic's box again (it moved, resized, or was registered); false: not describable.
  bool Refresh(Graphic* g) {
    Box b;
    if (!BoxInRoot(g, root_.Raw(), b)) return false;
    if (auto it = where_.find(g); it != where_.end()) {
      Entry& old = it->second & kInExtra ? extra_[it->second & ~kInExtra] : sorted_[it->second];
      if (old.alive) ++dead_;
      old.alive = false;
    }
    where_[g] = uint32_t(extra_.size()) | kInExtra;
    extra_.push_back({Handle<Graphic>(g), b});
    Grow(b);
    if (extra_.size() > 64 + sorted_.size() / 8 || dead_ > 64 + sorted_.size() / 2) Compact();
    return true;
  }

  // Every graphic whose box may meet q (a superset of those that do).
  template <class F>
  void Query(const Box& q, F&& f) const {
    const float lo = axis_ ? q.y0 : q.x0, hi = axis_ ? q.y1 : q.x1;
    auto first = std::lower_bound(reach_.begin(), reach_.end(), lo);
    for (size_t i = size_t(first - reach_.begin()); i < sorted_.size(); ++i) {
      const Entry& e = sorted_[i];
      if ((axis_ ? e.box.y0 : e.box.x0) > hi) break;
      Offer(e, q, f);
    }
    for (const Entry& e : extra_) Offer(e, q, f);
  }

  template <class F>
  void ForEach(F&& f) const {
    for (const auto* list : {&sorted_, &extra_})
      for (const Entry& e : *list)
        if (Graphic* g = e.alive ? e.graphic.Get() : nullptr) f(g);
  }

  // The largest coordinate held, for the rounding margin.
  float extent() const { return extent_; }

 private:
  template <class F>
  static void Offer(const Entry& e, const Box& q, F& f) {
    if (!e.alive || e.box.x1 < q.x0 || e.box.x0 > q.x1 || e.box.y1 < q.y0 || e.box.y0 > q.y1)
      return;
    if (Graphic* g = e.graphic.Get()) f(g);
  }

  void Grow(const Box& b) {
    extent_ = std::max({extent_, std::abs(b.x0), std::abs(b.x1), std::abs(b.y0), std::abs(b.y1)});
  }

  void Compact() {
    std::vector<Entry> all;
    all.reserve(sorted_.size() + extra_.size() - std::min(dead_, sorted_.size() + extra_.size()));
    for (auto* list : {&sorted_, &extra_})
      for (Entry& e : *list)
        if (e.alive && e.graphic) all.push_back(std::move(e));
    Build(std::move(all));
  }

  void Build(std::vector<Entry> entries) {
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const Entry& e : entries) {
      x0 = std::min(x0, e.box.x0 + e.box.x1);
      x1 = std::max(x1, e.box.x0 + e.box.x1);
      y0 = std::min(y0, e.box.y0 + e.box.y1);
      y1 = std::max(y1, e.box.y0 + e.box.y1);
    }
    axis_ = entries.empty() || y1 - y0 >= x1 - x0 ? 1 : 0;
    const int axis = axis_;
    std::sort(entries.begin(), entries.end(), [axis](const Entry& a, const Entry& b) {
      return axis ? a.box.y0 < b.box.y0 : a.box.x0 < b.box.x0;
    });
    sorted_ = std::move(entries);
    extra_.clear();
    dead_ = 0;
    reach_.resize(sorted_.size());
    where_.clear();
    where_.reserve(sorted_.size());
    float reach = -INFINITY;
    extent_ = 0;
    for (size_t i = 0; i < sorted_.size(); ++i) {
      const Box& b = sorted_[i].box;
      reach = std::max(reach, axis ? b.y1 : b.x1);
      reach_[i] = reach;
      where_[sorted_[i].graphic.Raw()] = uint32_t(i);
      Grow(b);
    }
  }

  Handle<RectTransform> root_;
  int axis_ = 1;
  std::vector<Entry> sorted_;
  std::vector<float> reach_;
  std::vector<Entry> extra_;
  std::unordered_map<const Graphic*, uint32_t> where_;
  size_t dead_ = 0;
  float extent_ = 0;
};

struct State {
  std::vector<std::unique_ptr<Index>> indexes;
  uint64_t pass = 0;
};

State& S() {
  static State s;
  return s;
}

Index* IndexOf(const Transform* t) {
  for (auto& ix : S().indexes)
    if (ix->rawRoot() == t && ix->root()) return ix.get();
  return nullptr;
}

void Drop(const Index* ix) {
  std::erase_if(S().indexes, [ix](const std::unique_ptr<Index>& i) { return i.get() == ix; });
}

void Queue(Graphic* g) {
  if (RectMask2D* m = RectMask2D::ClipperOf(g)) m->QueueCull(g);
}

// The root's own components: its graphics are culled again, its mask recomputes its clip.
void QueueOwn(GameObject* go) {
  for (const auto& c : go->components()) {
    if (auto* g = As<Graphic>(c.get()))
      Queue(g);
    else if (auto* m = As<RectMask2D>(c.get()))
      m->MarkClipChanged();
  }
}

// A moved rectangle inside an indexed subtree: the boxes below it again. False: the index can
// no longer describe the subtree.
bool RefreshBelow(Index* ix, RectTransform* rt) {
  std::vector<GameObject*> stack{rt->gameObject()};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    if (!Describable(go)) return false;
    for (const auto& c : go->components())
      if (auto* g = As<Graphic>(c.get()); g && !ix->Refresh(g)) return false;
    const Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i)->gameObject());
  }
  return true;
}

// The whole subtree queued, the way every moved subtree is without an index; an index is made
// for it when it can describe it and it is large enough to pay.
void WalkAll(RectTransform* rt) {
  std::vector<Entry> entries;
  bool describable = true;
  std::vector<GameObject*> stack{rt->gameObject()};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    const bool below = go != rt->gameObject();
    if (below && describable && !Describable(go)) describable = false;
    for (const auto& c : go->components()) {
      if (auto* g = As<Graphic>(c.get())) {
        Queue(g);
        if (below && describable) {
          Entry e{Handle<Graphic>(g), {}};
          if (BoxInRoot(g, rt, e.box))
            entries.push_back(std::move(e));
          else
            describable = false;
        }
      } else if (auto* m = As<RectMask2D>(c.get())) {
        m->MarkClipChanged();
      }
    }
    const Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) stack.push_back(t->GetChild(i)->gameObject());
  }
  if (!describable || entries.size() < kMinIndexed) return;
  State& s = S();
  if (s.indexes.size() >= kMaxIndexes) {
    // The least recently moved one gives way; none that this pass still uses.
    auto oldest = std::min_element(s.indexes.begin(), s.indexes.end(),
                                   [](const auto& a, const auto& b) { return a->used < b->used; });
    if ((*oldest)->used == s.pass) return;
    s.indexes.erase(oldest);
  }
  s.indexes.push_back(std::make_unique<Index>(rt, std::move(entries)));
  s.indexes.back()->used = s.pass;
}

// The clip (screen pixels) in the root's space, widened by more than the rounding of either
// side's arithmetic: the index only narrows the candidates, Graphic::Cull decides.
Box ClipInRoot(const Rect& clip, const RootMap& m, float extent) {
  const double slack = 1e-5 * (m.magnitude + std::abs(clip.x) + std::abs(clip.y) + clip.width +
                               clip.height + extent * std::max(std::abs(m.ax), std::abs(m.ay))) +
                       1e-3;
  double x0 = (clip.xMin() - slack - m.bx) / m.ax, x1 = (clip.xMax() + slack - m.bx) / m.ax;
  double y0 = (clip.yMin() - slack - m.by) / m.ay, y1 = (clip.yMax() + slack - m.by) / m.ay;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return {float(x0), float(y0), float(x1), float(y1)};
}

}  // namespace

void Run() {
  State& s = S();
  ++s.pass;
  std::erase_if(s.indexes, [](const std::unique_ptr<Index>& ix) { return !ix->root(); });
  std::vector<Handle<RectTransform>> moved = RectTransform::TakeMoved();
  if (moved.empty()) return;
  UISystem::NoteVisualChange();
  std::unordered_set<const Transform*> movedSet;
  std::vector<RectTransform*> live;
  live.reserve(moved.size());
  for (auto& h : moved)
    if (RectTransform* rt = h.Get(); rt && movedSet.insert(rt).second) live.push_back(rt);
  // Whether a rectangle strictly between t and stop (exclusive) moved too.
  auto movedBetween = [&movedSet](const Transform* t, const Transform* stop) {
    for (const Transform* p = t->parent(); p && p != stop; p = p->parent())
      if (movedSet.count(p)) return true;
    return false;
  };

  // What moved inside an indexed subtree changes its boxes (the topmost moved one of each
  // part is enough: the refresh takes everything below it).
  if (!s.indexes.empty()) {
    std::vector<const Index*> broken;
    for (RectTransform* rt : live)
      for (const Transform* p = rt->parent(); p; p = p->parent()) {
        Index* ix = IndexOf(p);
        if (!ix || std::find(broken.begin(), broken.end(), ix) != broken.end()) continue;
        if (!movedBetween(rt, p) && !RefreshBelow(ix, rt)) broken.push_back(ix);
      }
    for (const Index* ix : broken) Drop(ix);
  }

  // Each moved subtree once, however many of its rectangles moved.
  std::vector<Index*> indexed;
  for (RectTransform* rt : live) {
    if (movedBetween(rt, nullptr)) continue;
    if (Index* ix = IndexOf(rt)) {
      ix->used = s.pass;
      QueueOwn(rt->gameObject());
      indexed.push_back(ix);
      continue;
    }
    WalkAll(rt);
  }
  if (indexed.empty()) return;

  // An indexed subtree that moved: what is in view now, for every mask whose clip stands
  // (a mask whose clip changes culls all of its graphics anyway) ...
  std::vector<std::pair<const Index*, RootMap>> maps;
  for (Index* ix : indexed) {
    RootMap m;
    if (MapOf(ix->root(), m))
      maps.emplace_back(ix, m);
    else
      ix->ForEach(Queue);  // turned or flattened above: no shortcut
  }
  const std::vector<RectMask2D*> masks = RectMask2D::Active();
  for (RectMask2D* mask : masks) {
    if (mask->clipChangePending()) continue;
    bool valid = false;
    const Rect clip = mask->lastClip(&valid);
    if (!valid) continue;  // nothing below it is in view
    for (const auto& [ix, map] : maps)
      ix->Query(ClipInRoot(clip, map, ix->extent()), [mask](Graphic* g) {
        if (RectMask2D::ClipperOf(g) == mask) mask->QueueCull(g);
      });
  }
  // ... and what was in view before. The rest was culled and stays outside.
  for (RectMask2D* mask : masks) {
    if (mask->clipChangePending()) continue;
    for (Graphic* g : mask->unculled())
      for (const Transform* t = g->transform(); t; t = t->parent())
        if (std::any_of(indexed.begin(), indexed.end(),
                        [t](const Index* ix) { return ix->rawRoot() == t; })) {
          mask->QueueCull(g);
          break;
        }
  }
}

void NoteClippableAdded(Graphic* g) {
  State& s = S();
  if (s.indexes.empty() || !g->gameObject()) return;
  for (const Transform* p = g->transform()->parent(); p; p = p->parent())
    if (Index* ix = IndexOf(p); ix && !ix->Refresh(g)) Drop(ix);
}

size_t IndexCount() {
  std::erase_if(S().indexes, [](const std::unique_ptr<Index>& ix) { return !ix->root(); });
  return S().indexes.size();
}

void Clear() { S().indexes.clear(); }

}  // namespace engine::moved_culling
