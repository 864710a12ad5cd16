// Position, rotation and scale of a GameObject, and the hierarchy: a Transform owns its
// children's GameObjects.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class Transform : public Component {
  GS_OBJECT(Transform, Component)

 public:
  // Out of line: the children it owns are GameObjects, which this header only declares.
  ~Transform() override;
  Transform* parent() const { return parent_; }
  // Moves this object under p (null: to the root of its scene). With worldPositionStays the
  // world position, rotation and scale are kept by adjusting the local ones.
  void SetParent(Transform* p, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  // 0-based; null when out of range.
  Transform* GetChild(int index) const;
  // A child by name, or a "/"-separated path of names below this transform.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  bool IsChildOf(const Transform* other) const;
  Transform* root();

  // Written freely; C++ that writes them outside the setters below calls PlacementChanged()
  // after, so what caches world placement (interface culling, drawn frames) sees the move.
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale = Vector3::One();

  Vector3 localEulerAngles() const { return localRotation.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) {
    localRotation = Quaternion::Euler(e);
    PlacementChanged();
  }
  void SetLocalPosition(Vector3 p) {
    localPosition = p;
    PlacementChanged();
  }
  void SetLocalRotation(Quaternion q) {
    localRotation = q;
    PlacementChanged();
  }
  void SetLocalScale(Vector3 s) {
    localScale = s;
    PlacementChanged();
  }
  // The local position, rotation or scale was written, or the place among the siblings
  // changed (scripts and the setters call it).
  void PlacementChanged() {
    ++placementRevision_;
    ++placementEpoch_;
    OnPlacementChanged();
  }
  // How often this transform's placement changed; a cache of a world placement compares the
  // counts along the parent chain.
  uint32_t placementRevision() const { return placementRevision_; }
  // Moves with every transform's placement change: while it stands, no cached world
  // placement is stale.
  static uint64_t placementEpoch() { return placementEpoch_; }
  Vector3 position() const;
  void SetPosition(Vector3 world);
  Quaternion rotation() const;
  void SetRotation(Quaternion world);
  Vector3 lossyScale() const;
  Vector3 TransformPoint(Vector3 localPoint) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

 protected:
  // Plain transforms keep no cache of their placement.
  virtual void OnPlacementChanged() {}
  // Transforms cannot be disabled or destroyed on their own.
  friend class GameObject;
  friend class World;

 private:
  static void NotifyParentChanged(GameObject* go);
  // Tells this object's components that its children changed (nothing while it is built).
  void NotifyChildrenChanged();
  Transform* parent_ = nullptr;
  uint32_t placementRevision_ = 0;
  inline static uint64_t placementEpoch_ = 0;
  std::vector<std::unique_ptr<GameObject>> children_;
};

}  // namespace engine
