#include "engine/ui/UISystem.h"

#include <algorithm>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/ScriptCallbacks.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasBatcher.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/MovedCulling.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// What scripts hand in: called before the frame's canvases are laid out and rebuilt, and with
// each rectangle whose layout the layout controllers have just applied again.
std::function<void()>& WillRenderCanvases() {
  static std::function<void()> fn;
  return fn;
}
std::function<void(RectTransform*)>& ReapplyDriven() {
  static std::function<void(RectTransform*)> fn;
  return fn;
}
}  // namespace

static_assert(UISystem::kCameraCanvasOrder == Camera::kScenePassOrder,
              "camera canvases sort with the scene's renderers");

namespace {

// Where a root canvas sat in the world last frame: an object above it that is no rectangle
// can move it without any rectangle being written.
struct CanvasPlacement {
  Handle<Canvas> canvas;
  Vector3 position, scale;
  Quaternion rotation;
};

struct State {
  std::vector<Handle<Graphic>> graphics;
  std::vector<CanvasPlacement> placements;
  std::vector<Handle<RectTransform>> layouts;
  int systemId = 0;
  int cameraProducer = 0;
  int overlayProducer = 0;
  bool attached = false;
  bool rebuildingLayout = false;
  uint64_t layoutPass = 0;
  UISystem::Stats stats;
};

State& S() {
  static State s;
  return s;
}

// The enabled components of an object implementing I.
template <class I>
std::vector<I*> Enabled(const GameObject* go) {
  std::vector<I*> out;
  for (const auto& c : go->components())
    if (auto* i = dynamic_cast<I*>(c.get()); i && c->isActiveAndEnabled()) out.push_back(i);
  return out;
}

bool HasGroup(const Transform* t) { return t && !Enabled<ILayoutGroup>(t->gameObject()).empty(); }

// The first child the pass has to visit: the groups on the object may know the ones before
// it did not change since the last pass.
int FirstChangedChild(RectTransform* rt) {
  int first = -1;
  for (const auto& c : rt->gameObject()->components())
    if (auto* g = dynamic_cast<ILayoutGroup*>(c.get()); g && c->isActiveAndEnabled()) {
      const int n = g->UnchangedChildCount();
      first = first < 0 ? n : std::min(first, n);
    }
  return std::max(first, 0);
}

int Depth(const Transform* t) {
  int d = 0;
  for (; t; t = t->parent()) ++d;
  return d;
}

// Sizes are computed children first: a parent's size depends on its children's.
void Calculate(RectTransform* rt, bool horizontal) {
  if (!rt || !rt->gameObject()->activeInHierarchy()) return;
  auto elements = Enabled<ILayoutElement>(rt->gameObject());
  if (elements.empty() && !HasGroup(rt)) return;
  for (int i = FirstChangedChild(rt); i < rt->childCount(); ++i)
    Calculate(dynamic_cast<RectTransform*>(rt->GetChild(i)), horizontal);
  for (ILayoutElement* e : elements)
    horizontal ? e->CalculateLayoutInputHorizontal() : e->CalculateLayoutInputVertical();
}

// Rectangles are set parents first: children are placed inside their parent's size. Self
// controllers go before the groups on the same object, which place children within it.
void Control(RectTransform* rt, bool horizontal) {
  if (!rt || !rt->gameObject()->activeInHierarchy()) return;
  auto controllers = Enabled<ILayoutController>(rt->gameObject());
  if (controllers.empty()) return;
  for (int pass = 0; pass < 2; ++pass)
    for (ILayoutController* c : controllers) {
      bool self = dynamic_cast<ILayoutSelfController*>(c) != nullptr;
      if (self != (pass == 0)) continue;
      horizontal ? c->SetLayoutHorizontal() : c->SetLayoutVertical();
    }
  for (int i = FirstChangedChild(rt); i < rt->childCount(); ++i)
    Control(dynamic_cast<RectTransform*>(rt->GetChild(i)), horizontal);
}

// A root canvas moved by a plain object above it: all of it moved.
void CheckCanvasPlacement(Canvas* c) {
  RectTransform* rt = c->rectTransform();
  if (!rt || !rt->parent()) return;
  State& s = S();
  Vector3 pos = rt->position(), scale = rt->lossyScale();
  Quaternion rot = rt->rotation();
  for (auto& p : s.placements)
    if (p.canvas.Raw() == c && p.canvas) {
      if (!(p.position == pos) || !(p.scale == scale) || !(p.rotation == rot)) rt->MarkMoved();
      p.position = pos;
      p.scale = scale;
      p.rotation = rot;
      return;
    }
  std::erase_if(s.placements, [](const CanvasPlacement& p) { return !p.canvas; });
  s.placements.push_back({Handle<Canvas>(c), pos, scale, rot});
  rt->MarkMoved();
}

}  // namespace

void UISystem::RebuildMeshes() {
  State& s = S();
  // A rebuild may dirty other graphics (overlays placed from a text's layout): they are
  // picked up in a following round, a few rounds at most per frame.
  for (int round = 0; round < 4 && !s.graphics.empty(); ++round) {
    std::vector<Handle<Graphic>> queue;
    queue.swap(s.graphics);
    for (auto& h : queue) {
      Graphic* g = h.Get();
      if (!g) continue;
      g->queued_ = false;
      if (!g->verticesDirty_ || !g->IsActive() || g->canvasRenderer().cull) continue;
      g->Rebuild();
      ++s.stats.meshRebuilds;
      NoteVisualChange();
    }
  }
}

void UISystem::MarkLayoutForRebuild(RectTransform* rect) {
  if (!rect) return;
  // Each group on the way up hears through which child the request came.
  auto tell = [](RectTransform* at, RectTransform* child) {
    for (const auto& c : at->gameObject()->components())
      if (auto* g = dynamic_cast<ILayoutGroup*>(c.get()); g && c->isActiveAndEnabled())
        g->OnLayoutMarked(child);
  };
  tell(rect, nullptr);
  RectTransform* root = rect;
  for (auto* p = dynamic_cast<RectTransform*>(root->parent()); p && HasGroup(p);
       p = dynamic_cast<RectTransform*>(root->parent())) {
    tell(p, root);
    root = p;
  }
  if (root == rect && Enabled<ILayoutController>(rect->gameObject()).empty()) return;
  for (const auto& h : S().layouts)
    if (h.Raw() == root && h) return;
  S().layouts.emplace_back(root);
}

void UISystem::RegisterGraphicForRebuild(Graphic* g) {
  if (g) S().graphics.emplace_back(g);
}

void UISystem::NoteClippableAdded(Graphic* g) {
  if (g) moved_culling::NoteClippableAdded(g);
}

size_t UISystem::IndexedSubtreeCount() { return moved_culling::IndexCount(); }

bool UISystem::IsRebuildingLayout() { return S().rebuildingLayout; }

uint64_t UISystem::LayoutPassNumber() { return S().layoutPass; }

void UISystem::RebuildLayouts() {
  State& s = S();
  if (s.layouts.empty()) return;
  std::vector<RectTransform*> roots;
  for (auto& h : s.layouts)
    if (RectTransform* r = h.Get(); r && r->gameObject()->activeInHierarchy()) roots.push_back(r);
  s.layouts.clear();
  std::stable_sort(roots.begin(), roots.end(), [](const RectTransform* a, const RectTransform* b) {
    return Depth(a) < Depth(b);
  });
  s.rebuildingLayout = true;
  ++s.layoutPass;
  std::vector<RectTransform*> done;
  for (RectTransform* r : roots) {
    // A root inside one already rebuilt this pass was laid out with it.
    bool covered = false;
    for (RectTransform* d : done)
      if (r != d && r->IsChildOf(d)) covered = true;
    if (covered) continue;
    Calculate(r, true);
    Control(r, true);
    Calculate(r, false);
    Control(r, false);
    done.push_back(r);
    ++s.stats.layoutRebuilds;
  }
  s.rebuildingLayout = false;
  if (std::function<void(RectTransform*)> reapplied = ReapplyDriven()) {
    std::vector<Handle<RectTransform>> laidOut(done.begin(), done.end());
    for (auto& h : laidOut)
      if (RectTransform* r = h.Get()) reapplied(r);
  }
}

void UISystem::Update() {
  State& s = S();
  ++s.stats.frames;
  std::vector<Handle<Canvas>> canvases(Canvas::ActiveCanvases().begin(),
                                       Canvas::ActiveCanvases().end());
  for (auto& h : canvases) {
    Canvas* c = h.Get();
    if (!c || !c->isRootCanvas()) continue;
    if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled())
      scaler->Handle();
    c->UpdateRootRect();
    CheckCanvasPlacement(c);
  }
  RebuildLayouts();
  moved_culling::Run();
  std::vector<RectMask2D*> masks = RectMask2D::Active();
  std::vector<Handle<RectMask2D>> maskHandles(masks.begin(), masks.end());
  for (auto& h : maskHandles)
    if (RectMask2D* m = h.Get()) m->PerformClipping();
  RebuildMeshes();
}

void UISystem::Attach() {
  State& s = S();
  if (s.attached) Detach();
  s.systemId = FrameLoop::AddSystem(FramePhase::Layout, "UI", [] {
    if (std::function<void()> fn = WillRenderCanvases()) fn();
    UISystem::Update();
  });
  // Camera canvases take their pass from their camera's place among the cameras.
  s.cameraProducer = render::AddProducer(
      kCameraCanvasOrder, [](render::DrawList& l) { CanvasBatcher::Emit(l, false); },
      [] { return visualRevision() * 1099511628211ull ^ Camera::DrawingRevision(); });
  s.overlayProducer = render::AddProducer(
      kOverlayOrder, [](render::DrawList& l) { CanvasBatcher::Emit(l, true); }, visualRevision);
  RectTransform::TrackMoves(true);
  s.attached = true;
}

void UISystem::Detach() {
  State& s = S();
  if (!s.attached) return;
  FrameLoop::RemoveSystem(s.systemId);
  render::RemoveProducer(s.cameraProducer);
  render::RemoveProducer(s.overlayProducer);
  RectTransform::TrackMoves(false);
  moved_culling::Clear();
  s.placements.clear();
  s.attached = false;
}

const UISystem::Stats& UISystem::stats() { return S().stats; }
void UISystem::ResetStats() { S().stats = {}; }

GS_REGISTRATION {
  ScriptCallbacks::OnClear([] {
    WillRenderCanvases() = nullptr;
    ReapplyDriven() = nullptr;
  });
  reflect::ClassBuilder<Canvas>("Canvas")
      .StaticProperty(
          "willRenderCanvases", [] { return WillRenderCanvases(); },
          [](std::function<void()> fn) { WillRenderCanvases() = std::move(fn); })
      .Doc("Called each frame just before the canvases are laid out and their meshes rebuilt");
  reflect::ClassBuilder<RectTransform>("RectTransform")
      .StaticProperty(
          "reapplyDrivenProperties", [] { return ReapplyDriven(); },
          [](std::function<void(RectTransform*)> fn) { ReapplyDriven() = std::move(fn); })
      .Doc(
          "Called with each rectangle whose layout the layout groups and fitters have just "
          "applied again (the top of each laid-out part), after the layout pass");
}

}  // namespace engine
