// Where the colliders taking part in queries are: each one's world shape and a uniform grid
// of square cells over their bounds, so a point query looks only at the colliders whose
// bounds cover the point's cell.
//
// Kept current lazily: a query first syncs. Nothing is redone while no transform's placement
// changed anywhere (`Transform::placementEpoch`) and no shape field was written; otherwise
// each collider's parent chain is compared with the one its shape was placed for (each
// transform's placement revision), and only the colliders that moved are placed again.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/physics2d/Collider2D.h"

namespace engine {

struct ColliderHit2D {
  Collider2D* collider = nullptr;
  Vector2 point;
  float distance = 0;
  explicit operator bool() const { return collider != nullptr; }
};

class ColliderIndex {
 public:
  static ColliderIndex& Get();

  // Of the colliders on layers in layerMask that contain the point: the one nearest the
  // camera (smallest world z), of equal z the one that joined the queries last.
  Collider2D* OverlapPoint(Vector2 point, int layerMask = -1);
  // The same answer by testing every collider, not the grid.
  Collider2D* OverlapPointByWalk(Vector2 point, int layerMask = -1);
  // Every collider containing the point, in the order OverlapPoint prefers them.
  std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = -1);
  // The first collider the segment from origin along direction (normalised) for up to
  // distance enters; one that contains the origin is hit at distance 0. A zero direction
  // asks for the collider at the origin.
  ColliderHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask = -1);

  // The cached shape of a collider taking part in queries (synced first); null otherwise.
  const WorldShape2D* ShapeOf(Collider2D* c);
  int count() const { return live_; }
  float cellSize() const { return cell_; }
  // Places again whatever moved or changed shape since the last sync.
  void Sync();

 private:
  friend class Collider2D;
  struct Entry {
    Collider2D* collider = nullptr;
    uint64_t order = 0;  // when it joined
    uint64_t chainKey = 0;
    bool dirty = true;
    bool inGrid = false;
    bool big = false;  // covers too many cells: kept in bigList_ instead
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    WorldShape2D shape;
  };

  void Add(Collider2D* c);
  void Remove(Collider2D* c);
  void MarkDirty(Collider2D* c);
  void Place(int slot);
  void Unplace(int slot);
  void Rebuild();
  bool Better(const Entry& a, const Entry& b) const;
  bool Accepts(const Entry& e, int layerMask) const;
  static uint64_t CellKey(int cx, int cy);
  int CellOf(float v) const;

  std::vector<Entry> entries_;
  std::vector<int> freeSlots_;
  std::vector<int> dirtySlots_;
  std::vector<int> bigList_;
  std::unordered_map<uint64_t, std::vector<int>> cells_;
  float cell_ = 0;  // 0 until the first rebuild
  int live_ = 0;
  int liveAtRebuild_ = 0;
  uint64_t nextOrder_ = 1;
  uint64_t syncedEpoch_ = ~uint64_t(0);
};

}  // namespace engine
