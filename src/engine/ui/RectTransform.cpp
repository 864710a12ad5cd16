/*
 * Works out a rectangle's size and pivot position from its parent's rectangle and passes changes
 * down the tree. A setter first absorbs any localPosition written from outside, then changes its
 * field and recomputes; if the rectangle differs, children are carried along before this object's
 * own components are told. synced_ remembers the localPosition last written here, so a difference
 * between the two reveals an outside write. Moves are gathered in one list shared by all instances
 * until TakeMoved drains it. A resize skips children it can't affect, going by the anchor they
 * share.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

namespace {
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
// When a equals b the result is exactly a for any finite t, so with meeting anchors the reference
// point doesn't depend on the pivot. ChildrenToCarry relies on that.
Vector2 Lerp(Vector2 a, Vector2 b, Vector2 t) {
  return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

struct MoveLog {
  std::vector<Handle<RectTransform>> moved;
  bool tracking = false;
};
MoveLog& Moves() {
  static MoveLog log;
  return log;
}
}  // namespace

void RectTransform::MarkMoved() {
  MoveLog& log = Moves();
  // The flag keeps a rectangle in the list once, however often it moves before TakeMoved clears
  // it.
  if (moveListed_ || !log.tracking) return;
  moveListed_ = true;
  log.moved.emplace_back(this);
}

std::vector<Handle<RectTransform>> RectTransform::TakeMoved() {
  std::vector<Handle<RectTransform>> out;
  out.swap(Moves().moved);
  for (auto& h : out)
    if (RectTransform* rt = h.Get()) rt->moveListed_ = false;
  return out;
}

void RectTransform::TrackMoves(bool on) {
  MoveLog& log = Moves();
  log.tracking = on;
  // Drained as well as stopped, so that no entry keeps its flag set or turns up in a later
  // tracking session.
  if (!on) TakeMoved();
}

RectTransform* UIBehaviour::rectTransform() const { return As<RectTransform>(transform()); }

// With a zero rect the reference point is (0, 0), so the anchored position equals localPosition's
// x and y and the size is sizeDelta alone.
Rect RectTransform::ParentRect() const {
  if (auto* p = As<RectTransform>(parent())) return p->rect_;
  return {};
}

// The pivot picks a point between the anchors. With a parent at x -100 and width 200, anchors 0
// and 1 and pivot 0.25, the reference is -100 + 200 * 0.25 = -50.
Vector2 RectTransform::AnchorReference(const Rect& pr) const {
  Vector2 a = Lerp(anchorMin_, anchorMax_, pivot_);
  return {pr.x + pr.width * a.x, pr.y + pr.height * a.y};
}

// A parent 200 wide with anchors 0 and 1 and sizeDelta -20 gives a width of 180; pivot 0.5 then
// puts the left side at -90, since the pivot is the local origin.
Rect RectTransform::ComputeRect(const Rect& pr) const {
  Vector2 size{pr.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
               pr.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

void RectTransform::AbsorbMoved() const {
  Vector2 ref = AnchorReference(ParentRect());
  anchoredPosition_ = Vector2{localPosition.x, localPosition.y} - ref;
  synced_ = {localPosition.x, localPosition.y};
  // Written directly without a word: late, but what caches the placement catches up.
  const_cast<RectTransform*>(this)->MarkMoved();
}

// Overwrites localPosition, so an outside write must be absorbed before this is called or it is
// lost.
void RectTransform::ApplyPosition() {
  Vector2 p = AnchorReference(ParentRect()) + anchoredPosition_;
  if (p.x != localPosition.x || p.y != localPosition.y) MarkMoved();
  localPosition.x = p.x;
  localPosition.y = p.y;
  synced_ = p;
}

void RectTransform::Refresh() {
  Rect old = rect_;
  rect_ = ComputeRect(ParentRect());
  ApplyPosition();
  if (!(rect_ == old)) NotifyDimensionsChanged(old);
}

void RectTransform::NotifyDimensionsChanged(const Rect& oldRect) {
  ++dimensionsRevision_;
  MarkMoved();
  // Gathered as handles before the children are carried, since callbacks further down may destroy
  // components; each is looked up again before its call.
  std::vector<Handle<UIBehaviour>> listeners;
  for (const auto& c : gameObject()->components())
    if (auto* b = As<UIBehaviour>(c.get()); b && b->isActiveAndEnabled()) listeners.emplace_back(b);
  std::vector<RectTransform*> carried;
  // Children go first, so this object's components find them already fitted to the new rect.
  if (ChildrenToCarry(oldRect, rect_, carried)) {
    for (RectTransform* rt : carried) rt->ParentRectChanged(oldRect, rect_);
  } else {
    for (int i = 0; i < childCount(); ++i)
      if (auto* rt = As<RectTransform>(GetChild(i))) rt->ParentRectChanged(oldRect, rect_);
  }
  for (auto& h : listeners)
    if (UIBehaviour* b = h.Get()) b->OnRectTransformDimensionsChange();
}

bool RectTransform::OnSharedAnchor(const RectTransform* c) const {
  return c->anchorMin_ == childAnchors_->at && c->anchorMax_ == childAnchors_->at;
}

// Does nothing until the parent has made its count. The child is added even if it is listed
// already or sits on the shared anchor; ChildrenToCarry sorts both out.
void RectTransform::NoteAnchorsToParent() {
  auto* p = As<RectTransform>(parent());
  ChildAnchors* ca = p ? p->childAnchors_.get() : nullptr;
  if (!ca || !ca->known || ca->mixedAt >= 0) return;
  ca->off.emplace_back(this);
  // With 40 children the limit is 16 + 10 = 26, so the 27th note drops the whole count.
  if (ca->off.size() > 16 + size_t(p->childCount()) / 4) {
    ca->known = false;  // counted again when next needed
    ca->off.clear();
  }
}

// True with an empty list means nobody needs a visit. Take rows anchored at y = 1 in a list with
// its pivot at the top: growing from y -300, height 300 to y -500, height 500 leaves the anchor's
// point at 0, so the rows are skipped.
bool RectTransform::ChildrenToCarry(const Rect& o, const Rect& n,
                                    std::vector<RectTransform*>& out) {
  const int count = childCount();
  if (count == 0) return true;
  if (!childAnchors_) childAnchors_ = std::make_unique<ChildAnchors>();
  ChildAnchors& ca = *childAnchors_;
  if (ca.mixedAt >= 0 && ca.mixedAt != count) {
    ca.mixedAt = -1;
    ca.known = false;
  }
  if (ca.mixedAt >= 0) return false;
  if (!ca.known) {
    ca.off.clear();
    // The anchor most children sit on (a majority vote), then the ones off it.
    int votes = 0;
    // Votes for different anchors cancel: for A, B, B the count goes 1, 0, then 1 for B. Without a
    // true majority ca.at may be a poor choice but not a wrong one, as the second pass lists every
    // child off it.
    for (int i = 0; i < count; ++i)
      if (auto* rt = As<RectTransform>(GetChild(i)); rt && rt->anchorMin_ == rt->anchorMax_) {
        if (votes == 0) ca.at = rt->anchorMin_;
        votes += rt->anchorMin_ == ca.at ? 1 : -1;
      }
    for (int i = 0; i < count; ++i)
      if (auto* rt = As<RectTransform>(GetChild(i)); rt && !OnSharedAnchor(rt))
        ca.off.emplace_back(rt);
    ca.known = true;
    if (ca.off.size() > 16 + size_t(count) / 4) {
      ca.mixedAt = count;
      ca.off.clear();
      return false;
    }
  }
  // A child on anchor a takes its size from its own size delta and its reference point at
  // x + width * a, AnchorReference's numbers exactly: it stays when that point does.
  const float ox[2] = {o.x, o.y}, ow[2] = {o.width, o.height};
  const float nx[2] = {n.x, n.y}, nw[2] = {n.width, n.height};
  const float at[2] = {ca.at.x, ca.at.y};
  for (int a = 0; a < 2; ++a) {
    if (ox[a] == nx[a] && ow[a] == nw[a]) continue;
    // An infinite size is refused even if the sums agree: ComputeRect would multiply it by a zero
    // anchor span and get NaN.
    if (!std::isfinite(ow[a]) || !std::isfinite(nw[a]) ||
        !(ox[a] + ow[a] * at[a] == nx[a] + nw[a] * at[a]))
      return false;
  }
  // The noted ones: those back on the anchor leave the list, the rest are carried, in the
  // order they sit among the children.
  std::erase_if(ca.off, [this](const Handle<RectTransform>& h) {
    const RectTransform* rt = h.Get();
    return !rt || rt->parent() != this || OnSharedAnchor(rt);
  });
  if (ca.off.empty()) return true;
  std::vector<const RectTransform*> wanted;
  // Duplicates are dropped, or found could never reach wanted.size() and the search below would
  // run through every child.
  for (auto& h : ca.off)
    if (std::find(wanted.begin(), wanted.end(), h.Raw()) == wanted.end()) wanted.push_back(h.Raw());
  // Noted children are mostly the newest, at the end: looked for from there.
  size_t found = 0;
  for (int i = count - 1; i >= 0 && found < wanted.size(); --i) {
    auto* rt = As<RectTransform>(GetChild(i));
    if (!rt || std::find(wanted.begin(), wanted.end(), rt) == wanted.end()) continue;
    out.push_back(rt);
    ++found;
  }
  std::reverse(out.begin(), out.end());
  return true;
}

void RectTransform::ParentRectChanged(const Rect& oldParent, const Rect& newParent) {
  // The parent's rect_ is already the new one, so Absorb would measure against the wrong rect.
  // With anchor 1, a parent edge going from 50 to 100 and localPosition written as 40, the
  // anchored position becomes -10 and the new position 90.
  if (localPosition.x != synced_.x || localPosition.y != synced_.y) {
    anchoredPosition_ = Vector2{localPosition.x, localPosition.y} - AnchorReference(oldParent);
  }
  Rect old = rect_;
  rect_ = ComputeRect(newParent);
  Vector2 p = AnchorReference(newParent) + anchoredPosition_;
  // Carried by its parent's new size: what caches placement below the parent hears of it.
  if (p.x != localPosition.x || p.y != localPosition.y) MarkMoved();
  localPosition.x = p.x;
  localPosition.y = p.y;
  synced_ = p;
  if (!(rect_ == old)) NotifyDimensionsChanged(old);
}

void RectTransform::OnTransformParentChanged() {
  MarkMoved();
  NoteAnchorsToParent();
  Rect old = rect_;
  Rect pr = ParentRect();
  rect_ = ComputeRect(pr);
  // A rect transform that was never placed and has no position of its own (a fresh one on
  // an object being built from a layout) starts at its anchors, as its fields say.
  bool fresh = std::isnan(synced_.x) && localPosition.x == 0 && localPosition.y == 0;
  // NaN differs from every number, so a never-placed transform with a position of its own takes
  // this branch too. If localPosition still equals synced_, the anchored position is kept and
  // applied under the new parent.
  if (!fresh && (localPosition.x != synced_.x || localPosition.y != synced_.y)) {
    // Moved to keep its world position (or just placed): the position stays, the
    // anchored position follows from it.
    anchoredPosition_ = Vector2{localPosition.x, localPosition.y} - AnchorReference(pr);
    synced_ = {localPosition.x, localPosition.y};
  } else {
    ApplyPosition();
  }
  if (!(rect_ == old)) NotifyDimensionsChanged(old);
}

void RectTransform::SetAnchorMin(Vector2 v) {
  // Absorbed while the old anchors still hold, because the reference point that an outside write
  // is measured from moves with them.
  Absorb();
  if (v == anchorMin_) return;
  anchorMin_ = v;
  NoteAnchorsToParent();
  Refresh();
}

void RectTransform::SetAnchorMax(Vector2 v) {
  Absorb();
  if (v == anchorMax_) return;
  anchorMax_ = v;
  NoteAnchorsToParent();
  Refresh();
}

void RectTransform::SetPivot(Vector2 v) {
  Absorb();
  if (v == pivot_) return;
  // This also moves the reference point when the anchors differ. The parent isn't notified, as its
  // count looks at anchors alone.
  pivot_ = v;
  Refresh();
}

void RectTransform::SetSizeDelta(Vector2 v) {
  Absorb();
  if (v == sizeDelta_) return;
  sizeDelta_ = v;
  Refresh();
}

Vector2 RectTransform::anchoredPosition() const {
  Absorb();
  return anchoredPosition_;
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  // Absorbing lists an outside write as moved; ApplyPosition alone would miss it if v led to that
  // very same point.
  Absorb();
  anchoredPosition_ = v;
  ApplyPosition();
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - Mul(sizeDelta_, pivot_); }

Vector2 RectTransform::offsetMax() const {
  return anchoredPosition() + Mul(sizeDelta_, Vector2{1 - pivot_.x, 1 - pivot_.y});
}

// Moves one corner and holds the opposite one. With size 100, pivot 0.5 and anchored position 0,
// changing -50 to -30 gives position 10 and size 80, so the far corner stays at 10 + 40 = 50.
void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 offset = v - offsetMin();
  Vector2 ap = anchoredPosition() + Mul(offset, Vector2{1 - pivot_.x, 1 - pivot_.y});
  anchoredPosition_ = ap;
  ApplyPosition();
  SetSizeDelta(sizeDelta_ - offset);
}

void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 offset = v - offsetMax();
  Vector2 ap = anchoredPosition() + Mul(offset, pivot_);
  anchoredPosition_ = ap;
  ApplyPosition();
  SetSizeDelta(sizeDelta_ + offset);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  const Rect& r = rect_;
  return {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMin(), r.yMax(), 0},
          Vector3{r.xMax(), r.yMax(), 0}, Vector3{r.xMax(), r.yMin(), 0}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  auto c = GetLocalCorners();
  for (auto& p : c) p = TransformPoint(p);
  return c;
}

Rect RectTransform::WorldRect() const {
  // Interface chains are seldom rotated: then two corners carried up by position and scale
  // give the same numbers as rotating all four by identities, at a fraction of the cost.
  Vector3 lo{rect_.xMin(), rect_.yMin(), 0}, hi{rect_.xMax(), rect_.yMax(), 0};
  const Transform* t = this;
  // A rotated link in the chain ends the loop with t set; the partly carried corners are then
  // dropped.
  for (; t && t->localRotation == Quaternion{}; t = t->parent()) {
    lo = t->localPosition + t->localScale.Scale(lo);
    hi = t->localPosition + t->localScale.Scale(hi);
  }
  if (!t) {
    // A negative scale can swap the two corners, so they are sorted again.
    float x0 = std::min(lo.x, hi.x), x1 = std::max(lo.x, hi.x);
    float y0 = std::min(lo.y, hi.y), y1 = std::max(lo.y, hi.y);
    return {x0, y0, x1 - x0, y1 - y0};
  }
  auto c = GetWorldCorners();
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 RectTransform::WorldToLocal(Vector3 world) const {
  Vector3 l = InverseTransformPoint(world);
  return {l.x, l.y};
}

bool RectTransform::ContainsWorldPoint(Vector3 world) const {
  Vector2 l = WorldToLocal(world);
  // Compared in local space, so rotation and scale are accounted for; points on the edges count as
  // inside.
  return l.x >= rect_.xMin() && l.x <= rect_.xMax() && l.y >= rect_.yMin() && l.y <= rect_.yMax();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int a = static_cast<int>(axis);
  Rect pr = ParentRect();
  Vector2 parentSize{pr.width, pr.height};
  Vector2 sd = sizeDelta_;
  // ComputeRect solved for sizeDelta: a parent 200 wide, anchors 0.25 and 0.75 and size 120 give
  // 120 - 100 = 20.
  At(sd, a) = size - At(parentSize, a) * (At(anchorMax_, a) - At(anchorMin_, a));
  SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int a = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  // Fields are set directly so that one Refresh covers them all. Absorbing first saves an outside
  // write on the other axis.
  Absorb();
  float anchor = end ? 1.0f : 0.0f;
  At(anchorMin_, a) = anchor;
  At(anchorMax_, a) = anchor;
  NoteAnchorsToParent();
  At(sizeDelta_, a) = size;
  // For Right, inset 10, size 50 and pivot 0.5 this is -10 - 25 = -35, which puts the right side
  // at -35 + 25 = -10.
  At(anchoredPosition_, a) =
      end ? -inset - size * (1 - At(pivot_, a)) : inset + size * At(pivot_, a);
  Refresh();
}

RectTransform* RectTransform::Ensure(GameObject* go) {
  if (!go) throw std::invalid_argument("RectTransform::Ensure: no object");
  return static_cast<RectTransform*>(go->AddComponent(reflect::TypeOf<RectTransform>()));
}

GameObject* RectTransform::CreateUIObject(std::string name, Transform* parent) {
  GameObject* go = GameObject::Create(std::move(name));
  // Done before parenting, so that OnTransformParentChanged runs on the RectTransform; the
  // transform is fetched afterwards because Ensure may replace it.
  Ensure(go);
  if (parent) go->transform()->SetParent(parent, false);
  return go;
}

// offsetMin and offsetMax have no fields of their own: setting either can rewrite sizeDelta and
// anchoredPosition, so their place in the order counts too.
GS_REGISTRATION {
  reflect::ClassBuilder<UIBehaviour>("UIBehaviour")
      .Doc("The base of the interface components")
      .Method("IsActive", &UIBehaviour::IsActive)
      .Doc("Whether the component is enabled and its object active");
  reflect::ClassBuilder<RectTransform::Edge>("Edge")
      .Outer<RectTransform>()
      .Doc("An edge of the parent rectangle")
      .Enum("Left", RectTransform::Edge::Left)
      .Enum("Right", RectTransform::Edge::Right)
      .Enum("Top", RectTransform::Edge::Top)
      .Enum("Bottom", RectTransform::Edge::Bottom);
  reflect::ClassBuilder<RectTransform::Axis>("Axis")
      .Outer<RectTransform>()
      .Doc("The horizontal or the vertical axis of a rectangle")
      .Enum("Horizontal", RectTransform::Axis::Horizontal)
      .Enum("Vertical", RectTransform::Axis::Vertical);
  // Field order matters for copies and layouts: the shape first, the position last.
  reflect::ClassBuilder<RectTransform>("RectTransform")
      .Doc("A Transform placing its object in a rectangle anchored to its parent's (y up)")
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
      .Serialized()
      .Doc("The lower-left anchor, as fractions of the parent's rectangle")
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
      .Serialized()
      .Doc("The upper-right anchor, as fractions of the parent's rectangle")
      .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
      .Serialized()
      .Doc("The point the rectangle is placed and rotated by, as fractions of its size")
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
      .Serialized()
      .Doc("The size less the distance between the anchors (the size when they meet)")
      .Property("anchoredPosition", &RectTransform::anchoredPosition,
                &RectTransform::SetAnchoredPosition)
      .Serialized()
      .Doc("The pivot's position relative to the anchors' reference point in the parent")
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
      .Serialized()
      .Doc("The lower-left corner relative to the lower-left anchor")
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
      .Serialized()
      .Doc("The upper-right corner relative to the upper-right anchor")
      .Property("rect", &RectTransform::rect)
      .Doc("The rectangle in local space (the pivot at the origin)")
      .InstanceMethod("GetWorldCorners",
                      [](RectTransform& r) {
                        auto c = r.GetWorldCorners();
                        return std::vector<Vector3>(c.begin(), c.end());
                      })
      .Doc("The four corners in world space, clockwise from the lower-left")
      .InstanceMethod("GetLocalCorners",
                      [](RectTransform& r) {
                        auto c = r.GetLocalCorners();
                        return std::vector<Vector3>(c.begin(), c.end());
                      })
      .Doc("The four corners in local space, clockwise from the lower-left")
      .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors,
              {"axis", "size"})
      .Doc("Sets the size along one axis keeping the anchors (sizeDelta takes the difference)")
      .Method("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge,
              {"edge", "inset", "size"})
      .Doc("Anchors to one parent edge, inset from it, with the given size on that axis");
}

}  // namespace engine
