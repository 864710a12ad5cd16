/*
 * Keeps the list of enabled canvases and fits root canvases to the screen. Enabling the first
 * canvas attaches the UI system and removing the last detaches it. Which canvas is root, or sorts
 * for another, is not stored but worked out on each call by walking up the parents, so it follows
 * reparenting and toggling. Setters drop unchanged values, then refit the rect or tell the UI
 * behaviours below.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {
std::vector<Canvas*>& Active() {
  static std::vector<Canvas*> active;
  return active;
}
// Runs from both OnDisable and OnDestroy, so a canvas already gone from the list returns early and
// Detach is reached only by the removal that empties it.
void Unlist(Canvas* c) {
  auto& a = Active();
  auto it = std::find(a.begin(), a.end(), c);
  if (it == a.end()) return;
  a.erase(it);
  if (a.empty()) UISystem::Detach();
}
}  // namespace

const std::vector<Canvas*>& Canvas::ActiveCanvases() { return Active(); }

// Starts at t itself, so callers that want only what lies above pass the parent; a disabled canvas
// is passed over and the walk goes on.
Canvas* Canvas::FindFor(const Transform* t) {
  for (; t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

bool Canvas::isRootCanvas() const {
  Transform* p = transform()->parent();
  return !p || !FindFor(p);
}

// Does not stop at the first match: each enabled canvas higher up replaces the last, so with A
// over B over C, C gets A.
Canvas* Canvas::rootCanvas() const {
  const Canvas* top = this;
  for (Transform* p = transform()->parent(); p; p = p->parent())
    if (auto* c = p->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) top = c;
  return const_cast<Canvas*>(top);
}

// With root A, B overriding sorting and plain C nested in that order, C yields B; clear B's flag
// and it yields A. This canvas counts even while disabled, those above it only when enabled.
Canvas* Canvas::SortingCanvas() const {
  for (const Transform* t = transform(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>();
        c && (c == this || c->isActiveAndEnabled()) && (c->overrideSorting_ || c->isRootCanvas()))
      return c;
  return const_cast<Canvas*>(this);
}

float Canvas::scaleFactor() const {
  Canvas* r = rootCanvas();
  return r == this ? scaleFactor_ : r->scaleFactor_;
}

void Canvas::SetScaleFactor(float s) {
  // The negated test refuses NaN as well as zero and negatives; UpdateRootRect divides by this
  // value.
  if (!(s > 0)) throw std::invalid_argument("Canvas.scaleFactor must be positive");
  if (s == scaleFactor_) return;
  scaleFactor_ = s;
  if (!isActiveAndEnabled() || !isRootCanvas()) return;
  UpdateRootRect();
  // Text is rasterised for the scale; graphics whose rect keeps its size are not rebuilt by
  // the resize, so they are told here (nested canvases draw at this scale too).
  for (Graphic* g : gameObject()->GetComponentsInChildren<Graphic>()) g->SetVerticesDirty();
}

void Canvas::SetRenderMode(RenderMode m) {
  if (m == renderMode_) return;
  renderMode_ = m;
  UISystem::NoteVisualChange();
  if (isActiveAndEnabled()) UpdateRootRect();
}

void Canvas::SetSortingOrder(int v) {
  if (v == sortingOrder_) return;
  sortingOrder_ = v;
  NotifyHierarchy();
}

void Canvas::SetSortingLayerID(int id) {
  if (id == sortingLayerID_) return;
  sortingLayerID_ = id;
  NotifyHierarchy();
}

void Canvas::SetOverrideSorting(bool v) {
  if (v == overrideSorting_) return;
  overrideSorting_ = v;
  NotifyHierarchy();
}

void Canvas::UpdateRootRect() {
  if (renderMode_ == RenderMode::WorldSpace || !isRootCanvas()) return;
  RectTransform* rt = rectTransform();
  if (!rt) return;
  float w = float(Screen::width()), h = float(Screen::height());
  float s = scaleFactor_;
  // Both anchors on one point make sizeDelta the full size. A 1920 by 1080 screen at scale 2 gives
  // 960 by 540 units, centred at (960, 540) pixels.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0.5f, 0.5f});
  rt->SetSizeDelta({w / s, h / s});
  // The canvas's world space is screen pixels: its centre at the screen's centre, one
  // canvas unit scaleFactor pixels wide, whatever the objects above it do.
  Vector3 parentScale = rt->parent() ? rt->parent()->lossyScale() : Vector3::One();
  // Cancels the parent's scale: factor 2 under a parent scaled 0.5 needs a local 4. A zero parent
  // scale cannot be cancelled, so the factor is used as is.
  auto div = [](float a, float b) { return b == 0 ? a : a / b; };
  Vector3 ls{div(s, parentScale.x), div(s, parentScale.y), div(s, parentScale.z)};
  if (!(rt->localScale == ls)) rt->SetLocalScale(ls);
  if (rt->parent()) {
    if (!(rt->rotation() == Quaternion{})) rt->SetRotation(Quaternion{});
    Vector3 want{w / 2, h / 2, 0};
    Vector3 now = rt->position();
    // World position is worked out through the parents, so small rounding is tolerated; an exact
    // test could rewrite the transform every frame.
    if (std::abs(now.x - want.x) > 1e-3f || std::abs(now.y - want.y) > 1e-3f) rt->SetPosition(want);
  } else {
    if (!(rt->localRotation == Quaternion{})) rt->SetLocalRotation(Quaternion{});
    if (!(rt->anchoredPosition() == Vector2{w / 2, h / 2})) rt->SetAnchoredPosition({w / 2, h / 2});
  }
}

void Canvas::NotifyHierarchy() {
  UISystem::NoteVisualChange();
  if (!gameObject()) return;
  // Handles rather than pointers, because a callback may destroy behaviours still waiting in the
  // list; those then come back null and are skipped.
  std::vector<Handle<UIBehaviour>> all;
  for (Component* c : gameObject()->GetComponentsInChildren(reflect::TypeOf<UIBehaviour>(), false))
    all.emplace_back(static_cast<UIBehaviour*>(c));
  for (auto& h : all)
    if (UIBehaviour* b = h.Get(); b && b != this) b->OnCanvasHierarchyChanged();
}

void Canvas::Awake() { RectTransform::Ensure(gameObject()); }

void Canvas::OnEnable() {
  // Tested before the push, while empty still means this is the first enabled canvas.
  if (Active().empty()) UISystem::Attach();
  Active().push_back(this);
  UpdateRootRect();
  NotifyHierarchy();
}

void Canvas::OnDisable() {
  Unlist(this);
  NotifyHierarchy();
}

void Canvas::OnDestroy() { Unlist(this); }

void Canvas::OnTransformParentChanged() {
  // A new parent can make this canvas root or nested, or change the scale to cancel; when nested,
  // the refit does nothing.
  if (isActiveAndEnabled()) UpdateRootRect();
}

// The sorting layer is serialized by name and not by id. planeDistance and referencePixelsPerUnit
// are bound as plain fields, so no setter here runs when they change.
GS_REGISTRATION {
  reflect::ClassBuilder<RenderMode>("RenderMode")
      .Doc("Where a canvas draws: over the screen, in the camera pass, or in the world")
      .Enum("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
      .Enum("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
      .Enum("WorldSpace", RenderMode::WorldSpace);
  reflect::ClassBuilder<Canvas>("Canvas")
      .Doc("The root of a tree of interface graphics; a root canvas covers the screen")
      .Property("renderMode", &Canvas::renderMode, &Canvas::SetRenderMode)
      .Serialized()
      .Doc("Where the canvas draws")
      .Property("worldCamera", &Canvas::worldCamera, &Canvas::SetWorldCamera)
      .Serialized()
      .Doc("The camera of a screen-space-camera canvas, for world and screen conversions")
      .Field("planeDistance", &Canvas::planeDistance)
      .Doc("Distance from its camera for a screen-space-camera canvas (stored; it draws flat)")
      .Property("sortingLayerName", &Canvas::sortingLayerName, &Canvas::SetSortingLayerName)
      .Serialized()
      .Doc("The sorting layer by name (unknown names are \"Default\")")
      .Property("sortingLayerID", &Canvas::sortingLayerID, &Canvas::SetSortingLayerID)
      .Doc("The sorting layer by id (0: \"Default\")")
      .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::SetOverrideSorting)
      .Serialized()
      .Doc("A nested canvas that sorts on its own instead of drawing in its parent's batch")
      .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::SetSortingOrder)
      .Serialized()
      .Doc("The order within the sorting layer; higher draws in front")
      .Property("scaleFactor", &Canvas::scaleFactor, &Canvas::SetScaleFactor)
      .Doc("The scale from canvas units to screen pixels (nested canvases read the root's)")
      .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit)
      .Doc("A sprite with this many pixels per unit shows one pixel per canvas unit")
      .Property("isRootCanvas", &Canvas::isRootCanvas)
      .Doc("Whether no enabled canvas is above this one")
      .Property("rootCanvas", &Canvas::rootCanvas)
      .Doc("The top-most canvas above (or this one)");
}

}  // namespace engine
