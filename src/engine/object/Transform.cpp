/*
 * Implements the transform hierarchy and the conversions between local and world placement. World
 * values are not stored here: they are computed by walking up the parents on each call, and world
 * setters convert back to local fields. Each GameObject is owned by exactly one list, its parent's
 * children or its scene's roots, and SetParent moves it between them before it updates activity
 * and notifies components. Placement changes raise the counters that caches compare.
 */
#include "engine/object/Transform.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/object/Scene.h"
#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"

namespace engine {

Transform::~Transform() = default;

namespace {
// Divides by component and gives 0 where the divisor is 0, so a flattened axis yields no
// infinities or NaNs.
Vector3 Div(Vector3 a, Vector3 b) {
  auto d = [](float x, float y) { return y == 0 ? 0.0f : x / y; };
  return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}

}  // namespace

// Reaches the components of the whole subtree, inactive objects included. They are collected as
// handles before the first callback, since a callback may change the hierarchy or destroy
// components still waiting for their turn.
void Transform::NotifyParentChanged(GameObject* go) {
  std::vector<Handle<Component>> comps;
  std::vector<GameObject*> stack{go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    for (const auto& c : g->components()) comps.emplace_back(c.get());
    for (int i = 0; i < g->transform()->childCount(); ++i)
      stack.push_back(g->transform()->GetChild(i)->gameObject());
  }
  for (auto& h : comps)
    if (Component* c = h.Get()) c->OnTransformParentChanged();
}

void Transform::NotifyChildrenChanged() {
  GameObject* go = gameObject();
  // Objects still being built or already marked for destruction are not told about changes to
  // their children.
  if (!go || go->deferred_ || go->IsDestroyPending()) return;
  std::vector<Handle<Component>> comps;
  for (const auto& c : go->components())
    if (c.get() != this) comps.emplace_back(c.get());
  for (auto& h : comps)
    if (Component* c = h.Get()) c->OnTransformChildrenChanged();
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  // Setting the same parent again keeps the sibling position and sends no notifications.
  if (p == parent_) return;
  // Without this check the subtree would own itself, and each walk up the parents would loop
  // forever.
  if (p && (p == this || p->IsChildOf(this))) {
    Log::Error("Cannot make a transform a child of itself or of one of its children");
    return;
  }
  GameObject* go = gameObject();
  // World placement and activity depend on the parent chain, so they have to be read before
  // parent_ changes.
  Vector3 wpos = position();
  Quaternion wrot = rotation();
  Vector3 wscale = lossyScale();
  bool wasActive = go->activeInHierarchy();

  // Also read before the move, so that an object detached from a parent can become a root of the
  // scene it was in.
  Scene* scene = go->scene();
  std::unique_ptr<GameObject> owned;
  if (parent_) {
    owned = TakeOwned(parent_->children_, go);
  } else if (go->rootScene_) {
    owned = TakeOwned(go->rootScene_->roots_, go);
  }
  // Nothing has been changed up to here, so leaving now keeps the old parent and placement.
  if (!owned) return;  // not attached anywhere we know: leave it be

  Transform* oldParent = parent_;
  parent_ = p;
  // A new parent chain is a new world placement even when the local one is kept.
  ++placementRevision_;
  ++placementEpoch_;
  if (p) {
    // Only roots carry a scene pointer; a child has none, and the two cases have to stay exclusive
    // because the removal above picks the owning list by them.
    go->rootScene_ = nullptr;
    // A moved object becomes the last sibling.
    p->children_.push_back(std::move(owned));
  } else {
    go->rootScene_ = scene ? scene : &World::Get().ActiveScene();
    go->rootScene_->roots_.push_back(std::move(owned));
  }

  // These setters convert through the new parent, which is why they run after parent_ is set.
  if (worldPositionStays) {
    SetPosition(wpos);
    SetRotation(wrot);
    // World scale 6 under a parent of scale 2 gives local scale 3. The field is written directly,
    // so the change has to be announced by hand.
    localScale = p ? Div(wscale, p->lossyScale()) : wscale;
    PlacementChanged();
  }

  // Activity can change merely through the new ancestors; lifecycle steps run only when it did,
  // and before the components hear of the new parent.
  bool nowActive = go->activeInHierarchy();
  if (!go->deferred_) {
    if (wasActive && !nowActive) World::Get().DeactivateTree(go);
    if (!wasActive && nowActive) World::Get().ActivateTree(go);
    NotifyParentChanged(go);
  } else {
    // The transform itself has no lifecycle to wait for: one that places itself from its
    // parent (a RectTransform) must see its new parent while the tree is being built.
    OnTransformParentChanged();
  }
  // Both parents are told last, when the move is complete and their child lists are final.
  if (oldParent) oldParent->NotifyChildrenChanged();
  if (p) p->NotifyChildrenChanged();
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index]->transform();
}

// Descends one level for each path part and takes the first child with that name. An empty path
// gives this transform itself, and a trailing slash is ignored: "a/" finds the same child as "a".
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const auto& c : cur->children_)
      if (c->GetName() == part) {
        next = c->transform();
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

int Transform::GetSiblingIndex() const {
  GameObject* go = gameObject();
  // Siblings of a transform without a parent are the root objects of its scene.
  const auto& list = parent_ ? parent_->children_ : go->scene()->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == go) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  GameObject* go = gameObject();
  auto& list = parent_ ? parent_->children_ : go->scene()->roots_;
  int cur = GetSiblingIndex();
  // Clamping lets callers pass any large index to mean the last place, as SetAsLastSibling does.
  int target = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (cur == target) return;
  std::unique_ptr<GameObject> owned = std::move(list[cur]);
  // The target counts positions after the removal: moving A to 2 in A, B, C, D leaves B, C, D and
  // then gives B, C, A, D.
  list.erase(list.begin() + cur);
  list.insert(list.begin() + target, std::move(owned));
  PlacementChanged();  // drawing order follows sibling order
  if (parent_) parent_->NotifyChildrenChanged();
}

// A transform counts as a child of itself, and a null argument gives false.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Vector3 Transform::TransformPoint(Vector3 v) const {
  // Scale applies first, then rotation, then the offset: with position 1, scale 2 and no rotation,
  // local x 3 becomes 7. The parent then treats the result as a point in its own space.
  Vector3 p = localPosition + localRotation * localScale.Scale(v);
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Undoes the steps in reverse order, starting from the outermost parent: world x 7 with position
  // 1 and scale 2 gives back 3. An axis with scale 0 cannot be undone and gives 0.
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  return Div(localRotation.Inverse() * (inParent - localPosition), localScale);
}

Vector3 Transform::position() const {
  // Starts at the parent because a transform's own rotation and scale do not move its origin.
  return parent_ ? parent_->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vector3 world) {
  localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
  PlacementChanged();
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quaternion world) {
  // World rotation is the parent's times the local one, so the parent's inverse has to stand on
  // the left.
  localRotation = parent_ ? parent_->rotation().Inverse() * world : world;
  PlacementChanged();
}

Vector3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale().Scale(localScale) : localScale;
}

// Only the local position, rotation and scale are marked as serialized; the world values follow
// from them and the parent chain.
GS_REGISTRATION {
  reflect::ClassBuilder<Transform>("Transform")
      .Doc("Position, rotation and scale of a GameObject, and its place in the hierarchy")
      .Property(
          "parent", [](Transform& t) { return t.parent(); },
          [](Transform& t, Transform* p) { t.SetParent(p, true); })
      .SetterReachesScripts()
      .Doc("The parent transform (nil at a scene root); setting it keeps the world placement")
      .Method("SetParent", &Transform::SetParent, {"p", {"worldPositionStays", true}})
      .ReachesScripts()
      .Doc("Moves the object under p (nil: the scene root), keeping the world placement if asked")
      .Property("childCount", &Transform::childCount)
      .Doc("The number of direct children")
      .Method("GetChild", &Transform::GetChild, {"index"})
      .Doc("The child at a 0-based index, nil when out of range")
      .InstanceMethod("Find", [](Transform& t, std::string path) { return t.Find(path); }, {"path"})
      .Doc("A child by name, or by a \"/\"-separated path of names below this transform")
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Doc("The 0-based position among the parent's children (or the scene's roots)")
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex, {"index"})
      .Doc("Moves the object to a 0-based position among its siblings (clamped to the last)")
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Doc("Moves the object before its siblings")
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Doc("Moves the object after its siblings")
      // Properties, not fields: a write must reach PlacementChanged.
      .Property(
          "localPosition", [](Transform& t) { return t.localPosition; },
          &Transform::SetLocalPosition)
      .Serialized()
      .Doc("Position relative to the parent")
      .Property(
          "localRotation", [](Transform& t) { return t.localRotation; },
          &Transform::SetLocalRotation)
      .Serialized()
      .Doc("Rotation relative to the parent")
      .Property(
          "localScale", [](Transform& t) { return t.localScale; }, &Transform::SetLocalScale)
      .Serialized()
      .Doc("Scale relative to the parent")
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
      .Doc("The local rotation as Euler angles in degrees")
      .Property("position", &Transform::position, &Transform::SetPosition)
      .Doc("Position in world space")
      .Property("rotation", &Transform::rotation, &Transform::SetRotation)
      .Doc("Rotation in world space")
      .Property("lossyScale", &Transform::lossyScale)
      .Doc("The scales multiplied up the hierarchy (rotations not taken into account)")
      .Method("TransformPoint", &Transform::TransformPoint, {"localPoint"})
      .Doc("A point from this transform's local space to world space")
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint, {"world"})
      .Doc("A point from world space to this transform's local space");
}

}  // namespace engine
