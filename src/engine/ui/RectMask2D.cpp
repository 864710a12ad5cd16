/*
 * Clips registered graphics to a mask's padded world rectangle, narrowed by the enabled masks
 * above it. Enabled masks sit in one shared list, which FindFor consults to pick the nearest mask
 * above a graphic. Registration ties a graphic to one mask through its clippedBy_ pointer and
 * queues it; PerformClipping later drains that queue, or goes over every clippable when forceClip_
 * is set. Enabling, disabling or reparenting an active mask makes the graphics below it choose
 * their mask again.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {
// Holds raw pointers: OnEnable adds a mask, and both OnDisable and the destructor take it out, so
// an entry does not outlive its mask.
std::vector<RectMask2D*>& ActiveList() {
  static std::vector<RectMask2D*> list;
  return list;
}
bool Listed(const RectMask2D* m) {
  const auto& l = ActiveList();
  return std::find(l.begin(), l.end(), m) != l.end();
}
void Unlist(RectMask2D* m) { std::erase(ActiveList(), m); }

// Rectangles that only touch count as not meeting, and give an empty result. Spans 0..100 and
// 50..200 on x give x 50 and width 50.
Rect Intersect(const Rect& a, const Rect& b, bool* valid) {
  float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  *valid = x1 > x0 && y1 > y0;
  return *valid ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}
}  // namespace

RectMask2D::~RectMask2D() {
  Unlist(this);
  ForgetUnculled();
  // Graphics point back here with a raw pointer, so it is cleared unless another mask has taken
  // the graphic over.
  for (auto& h : clippables_)
    if (Graphic* g = h.Get(); g && g->clippedBy_ == this) g->clippedBy_ = nullptr;
}

RectMask2D* RectMask2D::ClipperOf(const Graphic* graphic) {
  return graphic ? graphic->clippedBy_ : nullptr;
}

const std::vector<RectMask2D*>& RectMask2D::Active() { return ActiveList(); }

// The search starts at t itself, so a mask looking for the one above it has to pass its parent.
RectMask2D* RectMask2D::FindFor(const Transform* t) {
  for (; t; t = t->parent())
    for (const auto& c : t->gameObject()->components())
      if (auto* m = dynamic_cast<RectMask2D*>(c.get()); m && Listed(m)) return m;
  return nullptr;
}

void RectMask2D::SetPadding(Vector4 p) {
  if (p == padding_) return;
  padding_ = p;
  forceClip_ = true;
  MarkNestedChanged();
}

void RectMask2D::MarkNestedChanged() {
  // Listing the rectangle as moved makes the moved-culling pass mark the masks below it, whose
  // clips depend on this one.
  if (RectTransform* rt = rectTransform()) rt->MarkMoved();
}

void RectMask2D::AddClippable(Graphic* graphic) {
  if (!graphic || IsRegistered(graphic)) return;
  // The old mask must let go while clippedBy_ still names it: unculledSlot_ indexes the list of
  // one mask only.
  if (graphic->clippedBy_) graphic->clippedBy_->RemoveClippable(graphic);
  clippables_.emplace_back(graphic);
  graphic->clippedBy_ = this;
  NoteCulled(graphic, graphic->canvasRenderer().cull);
  // Queued so that the next clipping hands over the clip rect even if the clip itself stays the
  // same.
  pending_.emplace_back(graphic);
  UISystem::NoteClippableAdded(graphic);
}

void RectMask2D::RemoveClippable(Graphic* graphic) {
  if (!graphic) return;
  std::erase_if(clippables_, [graphic](const Handle<Graphic>& h) { return h.Raw() == graphic; });
  if (graphic->clippedBy_ == this) {
    // Passing true takes the graphic off the unculled list, whatever its real cull flag is.
    NoteCulled(graphic, true);
    graphic->clippedBy_ = nullptr;
  }
}

// Removal is constant time: the last graphic moves into the freed slot. Taking A out of [A, B, C]
// leaves [C, B] with C's slot now 0. The slot of g is reset last, because g may itself be the last
// entry.
void RectMask2D::NoteCulled(Graphic* g, bool culled) {
  if (culled) {
    const int slot = g->unculledSlot_;
    if (slot < 0) return;
    Graphic* last = unculled_.back();
    unculled_[size_t(slot)] = last;
    last->unculledSlot_ = slot;
    unculled_.pop_back();
    g->unculledSlot_ = -1;
  } else if (g->unculledSlot_ < 0) {
    g->unculledSlot_ = int(unculled_.size());
    unculled_.push_back(g);
  }
}

void RectMask2D::ForgetUnculled() {
  for (Graphic* g : unculled_) g->unculledSlot_ = -1;
  unculled_.clear();
}

bool RectMask2D::IsRegistered(const Graphic* g) const { return g && g->clippedBy_ == this; }

void RectMask2D::QueueCull(Graphic* graphic) {
  if (IsRegistered(graphic)) pending_.emplace_back(graphic);
}

// Padding is scaled to world size; the absolute value keeps it an inset on a mirrored axis. With
// world width 400, scale 2, left 10 and right 20, the width becomes 400 - 20 - 40 = 340. Too much
// padding gives a negative size, which canvasRect reports as not valid.
Rect RectMask2D::paddedRect() const {
  RectTransform* rt = rectTransform();
  if (!rt) return {};
  Rect r = rt->WorldRect();
  Vector3 s = rt->lossyScale();
  float l = padding_.x * std::abs(s.x), b = padding_.y * std::abs(s.y);
  float rr = padding_.z * std::abs(s.x), t = padding_.w * std::abs(s.y);
  return {r.x + l, r.y + b, r.width - l - rr, r.height - b - t};
}

Rect RectMask2D::canvasRect(bool* validRect) const {
  RectTransform* rt = rectTransform();
  bool valid = rt != nullptr;
  Rect r;
  if (rt) {
    r = paddedRect();
    valid = r.width > 0 && r.height > 0;
    if (Transform* p = transform()->parent(); valid && p)
      if (RectMask2D* above = FindFor(p)) {
        bool ok = false;
        // Only the nearest mask above is asked; it recurses in turn, so its answer already
        // includes the masks further up.
        Rect pr = above->canvasRect(&ok);
        r = ok ? Intersect(r, pr, &valid) : Rect{};
        valid = valid && ok;
      }
  }
  if (validRect) *validRect = valid;
  return valid ? r : Rect{};
}

void RectMask2D::PerformClipping() {
  std::vector<Handle<Graphic>> queued;  // hooks may re-register or queue more
  queued.swap(pending_);
  // With the clip unchanged, only the queued graphics are culled, against the stored clip.
  if (!forceClip_) {
    for (auto& h : queued) {
      Graphic* g = h.Get();
      if (!g || !IsRegistered(g)) continue;
      g->SetClipRect(lastClip_, lastValid_);
      g->Cull(lastClip_, lastValid_);
    }
    return;
  }
  std::erase_if(clippables_, [](const Handle<Graphic>& h) { return !h; });
  bool valid = false;
  Rect clip = canvasRect(&valid);
  bool changed = valid != lastValid_ || !(clip == lastClip_);
  lastClip_ = clip;
  lastValid_ = valid;
  // Cleared before any graphic is called, so a change marked during those calls stays pending for
  // the next clipping.
  forceClip_ = false;
  // Graphics that just registered have no clip rect yet, whether or not it changed.
  for (auto& h : queued)
    if (Graphic* g = h.Get(); g && IsRegistered(g) && !changed) g->SetClipRect(clip, valid);
  // A copy, since the calls below may register or remove graphics; those that left meanwhile fail
  // the IsRegistered test.
  std::vector<Handle<Graphic>> list = clippables_;
  for (auto& h : list) {
    Graphic* g = h.Get();
    if (!g || !IsRegistered(g)) continue;
    if (changed) g->SetClipRect(clip, valid);
    g->Cull(clip, valid);
  }
}

void RectMask2D::ReclipBelow() {
  if (!gameObject()) return;
  std::vector<Handle<Graphic>> gs;
  for (Component* c : gameObject()->GetComponentsInChildren(reflect::TypeOf<Graphic>(), false))
    gs.emplace_back(static_cast<Graphic*>(c));
  // Registered graphics the search did not return are added too. One may appear twice, and is then
  // recalculated twice.
  for (const auto& h : clippables_) gs.push_back(h);
  for (auto& h : gs)
    if (Graphic* g = h.Get()) g->RecalculateClipping();
}

void RectMask2D::OnEnable() {
  // Listed before ReclipBelow, because FindFor passes over masks that are not in the list.
  if (!Listed(this)) ActiveList().push_back(this);
  forceClip_ = true;
  MarkNestedChanged();
  ReclipBelow();
}

void RectMask2D::OnDisable() {
  // Taken off the list first, so that graphics recalculating below find the next mask above
  // instead of this one.
  Unlist(this);
  MarkNestedChanged();
  ReclipBelow();
  // Whatever still points here (graphics that are inactive now) lets go.
  std::vector<Handle<Graphic>> left;
  left.swap(clippables_);
  pending_.clear();
  ForgetUnculled();
  for (auto& h : left)
    if (Graphic* g = h.Get(); g && g->clippedBy_ == this) g->clippedBy_ = nullptr;
  // A second loop, so every leftover graphic has been released before any of them recalculates.
  for (auto& h : left)
    if (Graphic* g = h.Get(); g && g->parentRectMask() == this) g->RecalculateClipping();
}

void RectMask2D::OnTransformParentChanged() {
  // The masks above may differ under the new parent, so the stored clip can't be reused.
  forceClip_ = true;
  if (IsActive()) ReclipBelow();
}

GS_REGISTRATION {
  reflect::ClassBuilder<RectMask2D>("RectMask2D")
      .Doc("Clips the graphics registered with it to its rectangle and culls those outside")
      .Property("padding", &RectMask2D::padding, &RectMask2D::SetPadding)
      .Serialized()
      .Doc("Extra inset from each edge in canvas units: left, bottom, right, top")
      .Property("canvasRect", [](RectMask2D& m) { return m.canvasRect(); })
      .Doc("The clip in screen pixels: its padded rect within the RectMask2Ds above")
      .Method("AddClippable", &RectMask2D::AddClippable, {"graphic"})
      .Doc("Registers a graphic to be clipped by this mask (once)")
      .Method("RemoveClippable", &RectMask2D::RemoveClippable, {"graphic"})
      .Doc("Stops clipping a graphic")
      .Method("PerformClipping", &RectMask2D::PerformClipping)
      .Doc("Hands the clip rect to the registered graphics (when it changed) and culls them");
}

}  // namespace engine
