/*
 * Keeps a graphic's mesh, cull state and RectMask2D registration up to date. Changes mark the mesh
 * dirty and queue the graphic with UISystem once; Rebuild later fills the stored mesh and lets the
 * mesh effects rework it. Clipping runs separately: RecalculateClipping finds the mask,
 * SetParentRectMask moves the registration, and the mask calls back into Cull and SetClipRect.
 * Both paths meet in UpdateCull, since a graphic that becomes visible again may still owe a
 * rebuild.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/BaseMeshEffect.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

int CullStateChangedEvent::AddListener(std::function<void(bool)> fn) {
  // Ids count upwards and are not reused after removal, so a stale id cannot remove someone else's
  // listener.
  int id = nextId_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

void CullStateChangedEvent::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void CullStateChangedEvent::Invoke(bool culled) {
  // Working on a copy also means that a listener removed during the call is still told this time,
  // and one added is first told the next time.
  auto copy = listeners_;  // a listener may remove itself
  for (auto& [id, fn] : copy)
    if (fn) fn(culled);
}

// A graphic in a mask's unculled list has a live mask (the mask empties the list as it goes).
Graphic::~Graphic() {
  if (clippedBy_ && unculledSlot_ >= 0) clippedBy_->NoteCulled(this, true);
}

RectMask2D* Graphic::parentRectMask() const { return parentRectMask_.Get(); }

void Graphic::SetColor(Color c) {
  if (c == color_) return;
  color_ = c;
  SetVerticesDirty();
}

void Graphic::SetMaterial(std::shared_ptr<Material> m) {
  if (m == material_) return;
  material_ = std::move(m);
  SetMaterialDirty();
}

void Graphic::SetMaskable(bool v) {
  if (v == maskable_) return;
  maskable_ = v;
  UISystem::NoteVisualChange();
  // Turning maskable off makes this look up no mask, which drops the registration and lifts any
  // culling.
  RecalculateClipping();
  RecalculateMasking();
}

Canvas* Graphic::canvas() const { return Canvas::FindFor(transform()); }

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}

void Graphic::SetVerticesDirty() {
  // The flag is set even while inactive, when nothing is queued; OnEnable marks everything dirty
  // again and queues it then. `queued_` keeps several changes before a rebuild from registering
  // the graphic more than once.
  verticesDirty_ = true;
  if (!queued_ && gameObject() && IsActive()) {
    queued_ = true;
    UISystem::RegisterGraphicForRebuild(this);
  }
}

// The material is read when drawing, so nothing needs rebuilding; the frame is drawn again.
void Graphic::SetMaterialDirty() { UISystem::NoteVisualChange(); }

void Graphic::SetLayoutDirty() {
  if (RectTransform* rt = rectTransform(); rt && IsActive()) UISystem::MarkLayoutForRebuild(rt);
}

void Graphic::Rebuild() {
  // Built in the stored mesh's own buffers: a text rebuilt at its size allocates nothing.
  // A build that throws leaves the mesh empty (never half built) and the graphic dirty.
  VertexHelper vh;
  vh.BorrowBuffers(mesh_);
  try {
    OnPopulateMesh(vh);
    // Runs after the graphic's own mesh is complete, and each effect receives what the one before
    // it produced, so component order changes the result.
    for (const auto& c : gameObject()->components())
      if (auto* fx = As<BaseMeshEffect>(c.get()); fx && fx->IsActive()) fx->ModifyMesh(vh);
  } catch (...) {
    vh.Clear();
    vh.MoveInto(mesh_);
    throw;
  }
  vh.MoveInto(mesh_);
  // Reached only on success, which is what leaves a failed build marked dirty.
  verticesDirty_ = false;
  ++meshRebuilds_;
}

Rect Graphic::GetPixelAdjustedRect() const {
  RectTransform* rt = rectTransform();
  return rt ? rt->rect() : Rect{};
}

bool Graphic::Raycast(Vector2) const { return true; }

// One quad, with corners going from bottom left through top left and top right to bottom right.
// Both triangles, 0-1-2 and 2-3-0, wind clockwise. Texture v grows upwards here; the batcher flips
// it when drawing.
void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = GetPixelAdjustedRect();
  int start = vh.currentVertCount();
  vh.AddVert({r.xMin(), r.yMin(), 0}, color_, {0, 0});
  vh.AddVert({r.xMin(), r.yMax(), 0}, color_, {0, 1});
  vh.AddVert({r.xMax(), r.yMax(), 0}, color_, {1, 1});
  vh.AddVert({r.xMax(), r.yMin(), 0}, color_, {1, 0});
  vh.AddTriangle(start, start + 1, start + 2);
  vh.AddTriangle(start + 2, start + 3, start);
}

// An inactive or unmaskable graphic gets null, so this same call also serves to unregister it.
void Graphic::RecalculateClipping() {
  RectMask2D* m =
      maskable_ && gameObject() && IsActive() ? RectMask2D::FindFor(transform()) : nullptr;
  SetParentRectMask(m);
}

void Graphic::RecalculateMasking() {
  // Masks are found while drawing; nothing is cached here.
}

// Leaving a mask lifts its culling first; otherwise the graphic could stay hidden by a mask that
// no longer applies. The stored clip rect is marked invalid before the new mask is told, so the
// old mask's rect is not taken for the new one's.
void Graphic::SetParentRectMask(RectMask2D* m) {
  RectMask2D* old = parentRectMask_.Get();
  if (old == m) return;
  if (old) {
    old->RemoveClippable(this);
    UpdateCull(false);
  }
  parentRectMask_ = m;
  clipValid_ = false;
  if (m) m->AddClippable(this);
}

void Graphic::Cull(Rect clip, bool validRect) {
  RectTransform* rt = rectTransform();
  // Without a valid clip rect or a RectTransform the graphic counts as culled.
  bool cull = !validRect || !rt;
  if (!cull) {
    Rect r = rt->WorldRect();
    // Strict comparisons: a graphic spanning x 100..150 only touches a clip spanning 0..100 and is
    // culled.
    cull = !(r.xMax() > clip.xMin() && r.xMin() < clip.xMax() && r.yMax() > clip.yMin() &&
             r.yMin() < clip.yMax());
  }
  UpdateCull(cull);
}

// Only stores the values for the accessors. The batcher does not read them; it derives its clips
// from the masks during its walk.
void Graphic::SetClipRect(Rect clip, bool validRect) {
  clipRect_ = clip;
  clipValid_ = validRect;
}

void Graphic::UpdateCull(bool cull) {
  // Listeners hear about transitions only. The flag is changed before anyone is told, so the mask,
  // the listeners and OnCullingChanged already see the new state.
  if (canvasRenderer_.cull == cull) return;
  canvasRenderer_.cull = cull;
  if (clippedBy_) clippedBy_->NoteCulled(this, cull);
  UISystem::NoteVisualChange();
  onCullStateChanged.Invoke(cull);
  OnCullingChanged();
}

void Graphic::OnCullingChanged() {
  // Culled graphics are not rebuilt; catch up once visible again.
  if (!canvasRenderer_.cull && verticesDirty_ && !queued_ && IsActive()) {
    queued_ = true;
    UISystem::RegisterGraphicForRebuild(this);
  }
}

void Graphic::OnEnable() {
  UISystem::NoteVisualChange();
  SetAllDirty();
  RecalculateClipping();
  RecalculateMasking();
}

void Graphic::OnDisable() {
  UISystem::NoteVisualChange();
  RecalculateClipping();
  RecalculateMasking();
  // SetLayoutDirty does nothing for an inactive graphic, so the parent rect is queued directly to
  // let its layout close the gap.
  if (RectTransform* rt = rectTransform())
    if (auto* p = dynamic_cast<RectTransform*>(rt->parent())) UISystem::MarkLayoutForRebuild(p);
}

void Graphic::OnDestroy() {
  UISystem::NoteVisualChange();
  // Drops the registration directly, without depending on the active state as RecalculateClipping
  // does.
  SetParentRectMask(nullptr);
}

void Graphic::OnRectTransformDimensionsChange() {
  if (!gameObject()->activeInHierarchy()) return;
  SetVerticesDirty();
  // A layout pass resizes rects itself; marking the layout dirty in response would queue more
  // layout work from within that pass.
  if (!UISystem::IsRebuildingLayout()) SetLayoutDirty();
}

void Graphic::OnTransformParentChanged() {
  if (!IsActive()) return;
  // The new parents may lie under a different mask, and a different layout group may now place
  // this rect.
  RecalculateClipping();
  RecalculateMasking();
  SetAllDirty();
}

void Graphic::OnCanvasHierarchyChanged() {
  if (!IsActive()) return;
  RecalculateClipping();
}

GS_REGISTRATION {
  reflect::ClassBuilder<Graphic>("Graphic")
      .Doc("The base of the visible interface components: a mesh in a colour and a material")
      .Property("color", &Graphic::color, &Graphic::SetColor)
      .Serialized()
      .Doc("The colour the mesh is tinted with")
      .Property("material", &Graphic::material, &Graphic::SetMaterial)
      .Doc("The material it draws with; nil draws with the default one")
      .InstanceMethod(
          "SetMaterialByShader",
          [](Graphic& g, std::string shader) {
            // An empty name clears the material, and drawShader then falls back to the default
            // look. Otherwise a new Material is made per call, so graphics given the same name do
            // not share one.
            g.SetMaterial(shader.empty() ? nullptr : std::make_shared<Material>(shader));
          },
          {"shader"})
      .ReachesScripts()
      .Doc("Draws with a new material of the named shader (\"\": the default material)")
      .Property(
          "raycastTarget", [](Graphic& g) { return g.raycastTarget; },
          [](Graphic& g, bool v) {
            if (v != g.raycastTarget) UISystem::NoteVisualChange();  // hover looks again
            g.raycastTarget = v;
          })
      .Serialized()
      .Doc("Whether pointer events can hit this graphic")
      .Property("maskable", &Graphic::maskable, &Graphic::SetMaskable)
      .Serialized()
      .Doc("Whether the masks above clip this graphic")
      .Property("canvas", &Graphic::canvas)
      .Doc("The enclosing canvas, or nil")
      .Method("SetAllDirty", &Graphic::SetAllDirty)
      .Doc("Marks the layout, the mesh and the material changed")
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Doc("Rebuilds the mesh at the next update")
      .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
      .Doc("Marks the material changed (materials are read as the graphic draws)")
      .Method("SetLayoutDirty", &Graphic::SetLayoutDirty)
      .Doc("Queues the layout of the groups above for the next layout pass")
      .Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect)
      .Doc("The pixel-aligned rect the mesh covers in local space");
}

}  // namespace engine
