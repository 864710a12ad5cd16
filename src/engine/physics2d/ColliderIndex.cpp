/*
 * Answers point and ray queries from a table of slots, each caching one collider's world shape,
 * order of joining and chain key. Colliders join and leave through Add and Remove, and a changed
 * shape only queues its slot through MarkDirty. The queries call Sync before they read a shape: it
 * finds moved transforms, then either places the queued slots again or has Rebuild choose a new
 * cell size. Point queries read one hashed cell plus the list of oversized colliders, while rays
 * walk the whole table.
 */
#include "engine/physics2d/ColliderIndex.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace engine {

namespace {

// A collider whose bounds would cover more cells than this is tested by every query instead.
constexpr int64_t kMaxCellsPerCollider = 64;
// The grid is laid out again when the number of colliders doubled or halved since.
constexpr int kRebuildMinimum = 32;

// The shifted copies of h make the result depend on order, so the same transforms chained in
// another order give another key.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// What a collider's world placement depends on: each transform up the chain and how often
// it changed. Reparenting changes the chain, a move a revision.
uint64_t ChainKey(const Transform* t) {
  // Starts at the collider's own transform and ends at the root; a null transform gives 0.
  uint64_t h = 0;
  for (; t; t = t->parent()) {
    h = Mix(h, reinterpret_cast<uintptr_t>(t));
    h = Mix(h, t->placementRevision());
  }
  return h;
}

// False for NaN as well as infinity in any of the four numbers.
bool Finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

}  // namespace

ColliderIndex& ColliderIndex::Get() {
  static ColliderIndex index;
  return index;
}

uint64_t ColliderIndex::CellKey(int cx, int cy) {
  // Going through uint32_t keeps a negative cy from sign-extending over the half that holds cx:
  // (-1, 0) becomes 0xffffffff00000000.
  return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy);
}

int ColliderIndex::CellOf(float v) const {
  // Floor, not truncation, so cells keep one width across zero: with cell_ 2, v = -0.5 lies in
  // cell -1 and v = 0.5 in cell 0.
  const float c = std::floor(v / cell_);
  // The clamp keeps the conversion to int in range for huge or infinite quotients. NaN would pass
  // through it, so callers check for finite values first.
  return int(std::clamp(c, -1e9f, 1e9f));
}

void ColliderIndex::Add(Collider2D* c) {
  if (c->slot_ >= 0) return;
  int slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = int(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[slot];
  // A reused slot starts from defaults. Entry is born dirty, so the slot is queued directly below:
  // MarkDirty would see the flag and not queue it.
  e = Entry{};
  e.collider = c;
  // Never handed out twice, so a collider that leaves and joins again counts as the newest.
  e.order = nextOrder_++;
  c->slot_ = slot;
  ++live_;
  dirtySlots_.push_back(slot);
}

void ColliderIndex::Remove(Collider2D* c) {
  const int slot = c->slot_;
  if (slot < 0) return;
  // Must come before the entry is reset, since it reads the cell range stored there.
  Unplace(slot);
  entries_[slot] = Entry{};
  c->slot_ = -1;
  freeSlots_.push_back(slot);
  --live_;
  // A dirty slot reused later is placed once more; one left free is skipped by Sync.
}

// The collider must hold a slot, as slot_ indexes entries_ directly. The flag keeps repeated
// writes between two syncs from queuing the slot again.
void ColliderIndex::MarkDirty(Collider2D* c) {
  Entry& e = entries_[c->slot_];
  if (!e.dirty) {
    e.dirty = true;
    dirtySlots_.push_back(c->slot_);
  }
}

void ColliderIndex::Unplace(int slot) {
  Entry& e = entries_[slot];
  if (!e.inGrid) return;
  if (e.big) {
    std::erase(bigList_, slot);
  } else {
    // Walks the range stored when the slot was placed, not the current shape, so it must run
    // before that range or cell_ changes.
    for (int cx = e.x0; cx <= e.x1; ++cx)
      for (int cy = e.y0; cy <= e.y1; ++cy) {
        auto it = cells_.find(CellKey(cx, cy));
        if (it == cells_.end()) continue;
        std::vector<int>& list = it->second;
        auto at = std::find(list.begin(), list.end(), slot);
        if (at != list.end()) {
          *at = list.back();
          // Overwriting with the last element avoids shifting the list; order inside a cell
          // carries no meaning because queries rank hits with Better.
          list.pop_back();
        }
        if (list.empty()) cells_.erase(it);
      }
  }
  e.inGrid = false;
  e.big = false;
}

void ColliderIndex::Place(int slot) {
  Entry& e = entries_[slot];
  Unplace(slot);
  e.shape = e.collider->ComputeWorldShape();
  e.chainKey = ChainKey(e.collider->transform());
  // Cleared even when the bounds turn out not finite, so such a collider is not retried until its
  // chain or shape changes.
  e.dirty = false;
  const Rect& b = e.shape.bounds;
  if (!Finite(b)) return;  // a degenerate placement (infinite scale) is never hit
  e.inGrid = true;
  e.x0 = CellOf(b.x);
  e.y0 = CellOf(b.y);
  e.x1 = CellOf(b.x + b.width);
  e.y1 = CellOf(b.y + b.height);
  // Clamped indices can span about 2e9 cells per axis, whose product of about 4e18 needs 64 bits.
  const int64_t cellsCovered = (int64_t(e.x1) - e.x0 + 1) * (int64_t(e.y1) - e.y0 + 1);
  if (cellsCovered > kMaxCellsPerCollider) {
    e.big = true;
    bigList_.push_back(slot);
    return;
  }
  for (int cx = e.x0; cx <= e.x1; ++cx)
    for (int cy = e.y0; cy <= e.y1; ++cy) cells_[CellKey(cx, cy)].push_back(slot);
}

void ColliderIndex::Rebuild() {
  // Cells about twice the typical collider's size: most colliders then cover one to four
  // cells, and a cell holds a handful.
  std::vector<float> sizes;
  sizes.reserve(size_t(live_));
  for (Entry& e : entries_) {
    if (!e.collider) continue;
    // The sizes below need current bounds, and Place can run only once the cell size is known.
    if (e.dirty) {
      e.shape = e.collider->ComputeWorldShape();
      e.chainKey = ChainKey(e.collider->transform());
    }
    const Rect& b = e.shape.bounds;
    if (Finite(b)) sizes.push_back(std::max(b.width, b.height));
  }
  float cell = 1;
  if (!sizes.empty()) {
    // The median keeps one huge collider from stretching the cells: sizes 1, 1, 2, 3, 50 give 2,
    // so cells of 4. Without a positive median the cell stays 1, as 0 would mean "not built" and
    // divide by zero.
    auto mid = sizes.begin() + sizes.size() / 2;
    std::nth_element(sizes.begin(), mid, sizes.end());
    if (*mid > 0) cell = *mid * 2;
  }
  cells_.clear();
  bigList_.clear();
  cell_ = cell;
  for (Entry& e : entries_) e.inGrid = false;
  for (int slot = 0; slot < int(entries_.size()); ++slot)
    if (entries_[slot].collider) Place(slot);
  dirtySlots_.clear();
  liveAtRebuild_ = live_;
}

void ColliderIndex::Sync() {
  // An unchanged epoch skips the walk over the parent chains; slots queued by Add or MarkDirty are
  // still handled below.
  const uint64_t epoch = Transform::placementEpoch();
  if (epoch != syncedEpoch_) {
    syncedEpoch_ = epoch;
    for (int slot = 0; slot < int(entries_.size()); ++slot) {
      Entry& e = entries_[slot];
      if (e.collider && !e.dirty && ChainKey(e.collider->transform()) != e.chainKey) {
        e.dirty = true;
        dirtySlots_.push_back(slot);
      }
    }
  }
  // With 10 colliders at the last layout the 33rd triggers a new one; with 100 it takes more than
  // 200 or fewer than 50.
  if (cell_ == 0 || live_ > std::max(kRebuildMinimum, liveAtRebuild_ * 2) ||
      (liveAtRebuild_ > kRebuildMinimum && live_ < liveAtRebuild_ / 2)) {
    Rebuild();
    return;
  }
  std::vector<int> dirty;
  dirty.swap(dirtySlots_);
  // A slot freed and reused may be queued twice; the first Place clears dirty, so the second turn
  // does nothing.
  for (int slot : dirty)
    if (entries_[slot].collider && entries_[slot].dirty) Place(slot);
}

const WorldShape2D* ColliderIndex::ShapeOf(Collider2D* c) {
  if (c->slot_ < 0) return nullptr;
  Sync();
  // Points into entries_, so it holds only until a later Add grows the table.
  return &entries_[c->slot_].shape;
}

bool ColliderIndex::Accepts(const Entry& e, int layerMask) const {
  const int layer = e.collider->gameObject()->layer;
  // The range check keeps the shift defined. Mask 5 accepts layers 0 and 2, and -1 accepts 0 to
  // 31.
  return layer >= 0 && layer < 32 && (uint32_t(layerMask) >> layer) & 1u;
}

bool ColliderIndex::Better(const Entry& a, const Entry& b) const {
  if (a.shape.z != b.shape.z) return a.shape.z < b.shape.z;
  return a.order > b.order;
}

Collider2D* ColliderIndex::OverlapPoint(Vector2 point, int layerMask) {
  Sync();
  // NaN must not reach CellOf, where the conversion to int would be undefined.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return nullptr;
  const Entry* best = nullptr;
  auto consider = [&](int slot) {
    const Entry& e = entries_[slot];
    // The exact shape test comes last, after the cheap comparison has ruled out entries that could
    // not win.
    if ((!best || Better(e, *best)) && Accepts(e, layerMask) && e.shape.Contains(point)) best = &e;
  };
  auto it = cells_.find(CellKey(CellOf(point.x), CellOf(point.y)));
  if (it != cells_.end())
    for (int slot : it->second) consider(slot);
  for (int slot : bigList_) consider(slot);
  return best ? best->collider : nullptr;
}

Collider2D* ColliderIndex::OverlapPointByWalk(Vector2 point, int layerMask) {
  Sync();
  const Entry* best = nullptr;
  // inGrid is set for entries in bigList_ too, so only free slots and placements without finite
  // bounds are passed over.
  for (const Entry& e : entries_)
    if (e.collider && e.inGrid && (!best || Better(e, *best)) && Accepts(e, layerMask) &&
        e.shape.Contains(point))
      best = &e;
  return best ? best->collider : nullptr;
}

std::vector<Collider2D*> ColliderIndex::OverlapPointAll(Vector2 point, int layerMask) {
  Sync();
  std::vector<const Entry*> hits;
  if (std::isfinite(point.x) && std::isfinite(point.y)) {
    auto it = cells_.find(CellKey(CellOf(point.x), CellOf(point.y)));
    auto consider = [&](int slot) {
      const Entry& e = entries_[slot];
      if (Accepts(e, layerMask) && e.shape.Contains(point)) hits.push_back(&e);
    };
    if (it != cells_.end())
      for (int slot : it->second) consider(slot);
    for (int slot : bigList_) consider(slot);
  }
  // Cells and bigList_ are unordered, so the preference order is made here.
  std::sort(hits.begin(), hits.end(),
            [this](const Entry* a, const Entry* b) { return Better(*a, *b); });
  std::vector<Collider2D*> out;
  out.reserve(hits.size());
  for (const Entry* e : hits) out.push_back(e->collider);
  return out;
}

ColliderHit2D ColliderIndex::Raycast(Vector2 origin, Vector2 direction, float distance,
                                     int layerMask) {
  const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // Written as a negation so that a NaN length also takes this branch; the hit's distance stays 0.
  if (!(len > 1e-12f)) {
    ColliderHit2D hit;
    hit.collider = OverlapPoint(origin, layerMask);
    hit.point = origin;
    return hit;
  }
  Sync();
  // A ray may cross the whole world: every collider is tested, the grid helps points only.
  const Vector2 dir = direction / len;
  // A negative distance becomes 0, which tests the origin alone; an infinite or NaN one becomes
  // 1e30.
  const float maxT = std::isfinite(distance) ? std::max(distance, 0.0f) : 1e30f;
  const Entry* best = nullptr;
  float bestT = 0;
  for (const Entry& e : entries_) {
    if (!e.collider || !e.inGrid || !Accepts(e, layerMask)) continue;
    const float t = e.shape.Enter(origin, dir, maxT);
    if (t < 0) continue;
    // Ties are common at t = 0, when the origin lies inside several shapes; Better then picks the
    // same collider as OverlapPoint.
    if (!best || t < bestT || (t == bestT && Better(e, *best))) {
      best = &e;
      bestT = t;
    }
  }
  ColliderHit2D hit;
  if (best) {
    hit.collider = best->collider;
    hit.distance = bestT;
    hit.point = origin + dir * bestT;
  }
  return hit;
}

}  // namespace engine
