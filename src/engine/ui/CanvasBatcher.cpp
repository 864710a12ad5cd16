/*
 * Turns the active canvases into draw commands in three stages. SortedCanvases picks the canvases
 * that sort on their own and orders them; Collect walks one canvas's hierarchy and flattens its
 * graphics into Items; Emit maps the items' meshes to target pixels and appends commands, merging
 * neighbours that draw alike. Clip, group and stencil state passes down the walk by value, so a
 * branch cannot disturb its siblings, while the output list and the depth counter are shared by
 * reference. A mask's item comes before those of its children, which lets Emit write the mask's
 * shape before anything tests it.
 */
#include "engine/ui/CanvasBatcher.h"

#include <algorithm>
#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

// Three states matter: `on` false means unclipped and `rect` has no meaning; `on` with `empty`
// means nothing can show; otherwise `rect` is the limit.
struct Clip {
  Rect rect;
  bool on = false;
  bool empty = false;
};

// Intersects a clip with one more rectangle. An unclipped input takes r whole; otherwise the
// overlap is kept, so x 0..100 with x 50..150 leaves 50..100. Rectangles that merely touch count
// as empty, and emptiness carries over, so a later rectangle cannot bring the subtree back.
Clip Narrow(const Clip& c, const Rect& r) {
  if (!c.on) return {r, true, !(r.width > 0 && r.height > 0)};
  float x0 = std::max(c.rect.xMin(), r.xMin()), y0 = std::max(c.rect.yMin(), r.yMin());
  float x1 = std::min(c.rect.xMax(), r.xMax()), y1 = std::min(c.rect.yMax(), r.yMax());
  if (x1 <= x0 || y1 <= y0) return {Rect{}, true, true};
  return {Rect{x0, y0, x1 - x0, y1 - y0}, true, c.empty};
}

// The clip a subtree starting below `t` inherits from the masks above it.
Clip ClipAbove(const Transform* t) {
  // Starts at the parent: masks on `t` itself are left to Walk::Visit, which applies them when it
  // reaches the object.
  std::vector<const GameObject*> chain;
  for (const Transform* p = t ? t->parent() : nullptr; p; p = p->parent())
    chain.push_back(p->gameObject());
  Clip c;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& comp : (*it)->components()) {
      if (auto* m = As<Mask>(comp.get()); m && m->MaskEnabled()) c = Narrow(c, m->ScreenRect());
      if (auto* r = As<RectMask2D>(comp.get()); r && r->IsActive() && r->rectTransform())
        c = Narrow(c, r->paddedRect());
    }
  return c;
}

struct Walk {
  Canvas* canvas;
  std::vector<CanvasBatcher::Item>& out;
  int& depth;

  void Visit(GameObject* go, Clip clip, CanvasGroup::State group, bool top, uint8_t shapeBit = 0,
             int shapeDepth = 0) {
    // activeSelf is enough here, because the walk never descends below an inactive object.
    if (!go->activeSelf()) return;
    Clip own = clip;       // what this object's graphics get (its own RectMask2D applies)
    Clip children = clip;  // what its children get
    const Mask* mask = nullptr;
    uint8_t childShapeBit = shapeBit;
    for (const auto& comp : go->components()) {
      Component* c = comp.get();
      // Skipped for the canvas being collected, which may itself override sorting and would
      // otherwise end its own walk at once. For a nested one the return comes before any item is
      // added, so its whole subtree is left out of this batch.
      if (!top)
        if (auto* cv = As<Canvas>(c); cv && cv->isActiveAndEnabled() && cv->overrideSorting())
          return;  // draws in its own batch
      if (auto* g = As<CanvasGroup>(c); g && g->isActiveAndEnabled()) {
        // The reset comes before this group's own values are applied, so they still count: with
        // 0.5 inherited and an own alpha of 0.8 the result is 0.8 when parents are ignored and 0.4
        // when they are not.
        if (g->ignoreParentGroups()) group = {};
        group.alpha *= g->alpha();
        group.interactable = group.interactable && g->interactable();
        group.blocksRaycasts = group.blocksRaycasts && g->blocksRaycasts();
      } else if (auto* m = As<Mask>(c); m && m->MaskEnabled()) {
        mask = m;
        // Only `children` is narrowed: a Mask does not clip graphics on its own object, whereas a
        // RectMask2D below narrows both clips.
        children = Narrow(children, m->ScreenRect());
        // Nesting levels 0 to 7 get bits 1, 2, 4 up to 128. From level 8 on no bit is left, so
        // children keep testing the innermost bit already assigned and the deeper mask clips by
        // rectangle alone.
        if (m->graphic()->mainTexture() && shapeDepth < 8)
          childShapeBit = uint8_t(1u << shapeDepth);
      } else if (auto* r = As<RectMask2D>(c); r && r->IsActive()) {
        if (r->rectTransform()) {
          own = Narrow(own, r->paddedRect());
          children = Narrow(children, r->paddedRect());
        }
      }
    }
    // A second pass, so that a CanvasGroup or mask counts even when it sits after the graphic in
    // component order.
    for (const auto& comp : go->components()) {
      auto* g = As<Graphic>(comp.get());
      if (!g || !g->isActiveAndEnabled()) continue;
      // A graphic that is not maskable gets a default clip, meaning none. The conditional yields a
      // temporary, which the const reference keeps alive to the end of the loop body.
      const Clip& cl = g->maskable() ? own : Clip{};
      CanvasBatcher::Item it;
      it.graphic = g;
      it.canvas = canvas;
      it.clip = cl.rect;
      it.clipped = cl.on;
      it.clipEmpty = cl.empty;
      // A hidden mask graphic still becomes an item, because Emit has to write its shape for the
      // children.
      it.visible = !(mask && mask->graphic() == g && !mask->showMaskGraphic());
      it.alpha = group.alpha;
      it.interactable = group.interactable;
      it.blocksRaycasts = group.blocksRaycasts;
      it.depth = depth++;
      if (g->maskable()) it.stencilTest = shapeBit;
      if (mask && mask->graphic() == g && childShapeBit != shapeBit) {
        it.stencilWrite = childShapeBit;
        it.stencilWithin = shapeBit;
      }
      out.push_back(it);
    }
    Transform* t = go->transform();
    // Children follow their parent's graphics, so they draw over them. The shape depth grows only
    // when this object claimed a new bit; a purely rectangular mask uses up no level.
    for (int i = 0; i < t->childCount(); ++i)
      Visit(t->GetChild(i)->gameObject(), children, group, false, childShapeBit,
            shapeDepth + (childShapeBit != shapeBit));
  }
};

// Sibling indices from the scene root down: the hierarchy's drawing order.
std::vector<int> PathOf(const Transform* t) {
  std::vector<int> path;
  for (; t; t = t->parent()) path.push_back(t->GetSiblingIndex());
  // Collected leaf to root, then reversed so comparison starts at the root. A parent's path is a
  // prefix of its child's, and {0, 2} sorts before {0, 2, 1}.
  std::reverse(path.begin(), path.end());
  return path;
}

// Converts a bottom-left-origin rect to target pixels with y down. With sh 600 and sy 1, y
// 100..250 becomes y0 350 and height 150. Edges are rounded rather than sizes, so rects sharing an
// edge still meet without a gap or overlap.
render::ClipRect PixelClip(const Rect& r, float sx, float sy, float sh) {
  int x0 = int(std::lround(r.xMin() * sx));
  int x1 = int(std::lround(r.xMax() * sx));
  int y0 = int(std::lround((sh - r.yMax()) * sy));
  int y1 = int(std::lround((sh - r.yMin()) * sy));
  return {true, x0, y0, x1 - x0, y1 - y0};
}

// A shape Mask's graphic into its stencil bit: its texels' alpha alone decides (its colour,
// its group's alpha and whether it is shown do not), inside where the filtered alpha is above
// one half, so a small sprite drawn large keeps a smooth outline instead of its texels' steps.
// The command is added even when the graphic draws nothing, so the bit its children test
// never holds an earlier mask's shape.
void WriteShape(render::DrawList& list, const CanvasBatcher::Item& it, float sx, float sy, float sh,
                const render::SortKey& key) {
  Graphic* g = it.graphic;
  render::DrawCmd cmd;
  cmd.key = key;
  cmd.texture = g->mainTexture();
  cmd.stencilWrite = it.stencilWrite;
  cmd.stencilTest = it.stencilWithin;
  cmd.alphaCutoff = 127;
  cmd.firstIndex = uint32_t(list.indices.size());
  if (it.clipped) cmd.clip = PixelClip(it.clip, sx, sy, sh);
  const UIMesh& mesh = g->mesh();
  // Decides only whether geometry is added. Unlike Emit, which skips such an item, the command is
  // still appended below.
  const bool draws = !it.clipEmpty && !g->canvasRenderer().cull &&
                     (!it.clipped || (cmd.clip.width > 0 && cmd.clip.height > 0));
  if (draws && !mesh.indices.empty()) {
    Transform* t = g->transform();
    Vector3 o = t->TransformPoint({0, 0, 0});
    Vector3 ex = t->TransformPoint({1, 0, 0}) - o;
    Vector3 ey = t->TransformPoint({0, 1, 0}) - o;
    const uint32_t base = uint32_t(list.vertices.size());
    for (const UIVertex& v : mesh.vertices) {
      const float wx = o.x + ex.x * v.position.x + ey.x * v.position.y;
      const float wy = o.y + ex.y * v.position.x + ey.y * v.position.y;
      // White vertices leave the texture's alpha unscaled, which is why the graphic's own vertex
      // colour is ignored.
      list.vertices.push_back({wx * sx, (sh - wy) * sy, v.uv0.x, 1 - v.uv0.y, 0xffffffffu});
    }
    for (uint32_t i : mesh.indices) list.indices.push_back(base + i);
    cmd.indexCount = uint32_t(mesh.indices.size());
  }
  list.commands.push_back(cmd);
}

// A camera canvas draws in its camera's pass at its plane distance; one without an enabled
// camera draws after every camera's pass. Overlay canvases sort in a group of their own.
render::SortKey SortKeyOf(const Canvas& c, const std::vector<Camera*>& cameras) {
  render::SortKey key;
  key.layer = SortingLayer::GetLayerValueFromID(c.sortingLayerID());
  key.order = c.sortingOrder();
  // Layer and order come from the canvas itself, but pass and distance come from its root, so a
  // nested canvas stays in its root's camera pass.
  const Canvas* root = c.rootCanvas();
  if (root->renderMode() == RenderMode::ScreenSpaceCamera) {
    auto at = std::find(cameras.begin(), cameras.end(), root->worldCamera());
    // A camera that is not found yields the list's size: with three cameras the passes are 0 to 2
    // and the canvas gets 3.
    key.pass = int(at - cameras.begin());
    key.distance = root->planeDistance;
  }
  return key;
}

// The root's mode decides for nested canvases too. World-space roots also count as overlay here,
// so SortedCanvases has to drop them separately.
bool IsOverlay(const Canvas* c) {
  return c->rootCanvas()->renderMode() != RenderMode::ScreenSpaceCamera;
}

}  // namespace

std::vector<Canvas*> CanvasBatcher::SortedCanvases(bool overlay) {
  struct Entry {
    Canvas* c;
    int layer, order;
    std::vector<int> path;
  };
  std::vector<Entry> entries;
  for (Canvas* c : Canvas::ActiveCanvases()) {
    // A canvas whose graphics are sorted by another canvas is skipped; they are reached through
    // that canvas's walk.
    if (c->SortingCanvas() != c || IsOverlay(c) != overlay) continue;
    if (c->rootCanvas()->renderMode() == RenderMode::WorldSpace) continue;
    entries.push_back({c, SortingLayer::GetLayerValueFromID(c->sortingLayerID()), c->sortingOrder(),
                       PathOf(c->transform())});
  }
  // Layer first, then order, then hierarchy position. Full ties keep the order in which
  // ActiveCanvases listed them.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.path < b.path;
  });
  std::vector<Canvas*> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(e.c);
  return out;
}

void CanvasBatcher::Collect(Canvas* canvas, std::vector<Item>& out, int& depth) {
  Walk w{canvas, out, depth};
  GameObject* go = canvas->gameObject();
  // Clip and group state are gathered from above the canvas only, since Visit applies the canvas
  // object's own components. Resolving from the object itself would count its group twice, turning
  // an alpha of 0.5 into 0.25.
  w.Visit(go, ClipAbove(canvas->transform()),
          CanvasGroup::Resolve(go->transform()->parent() ? go->transform()->parent()->gameObject()
                                                         : nullptr),
          true);
}

std::vector<CanvasBatcher::Item> CanvasBatcher::CollectAll() {
  std::vector<Item> items;
  int depth = 0;
  // One depth counter runs through both rounds, so overlay items get higher numbers than camera
  // ones.
  for (bool overlay : {false, true})
    for (Canvas* c : SortedCanvases(overlay)) Collect(c, items, depth);
  return items;
}

void CanvasBatcher::Emit(render::DrawList& list, bool overlay) {
  std::vector<Item> items;
  int depth = 0;
  for (Canvas* c : SortedCanvases(overlay)) Collect(c, items, depth);
  if (items.empty()) return;

  float sw = float(Screen::width()), sh = float(Screen::height());
  // Scales from screen pixels to the list's target: a 960-wide target for a 1920-wide screen gives
  // 0.5. A zero screen size falls back to 1 instead of dividing by zero.
  float sx = sw > 0 ? list.width / sw : 1, sy = sh > 0 ? list.height / sh : 1;
  // Marks where this call's commands start, so nothing is merged into a command that was in the
  // list before.
  size_t firstCmd = list.commands.size();
  const std::vector<Camera*> cameras = overlay ? std::vector<Camera*>{} : Camera::InDrawingOrder();
  const Canvas* keyed = nullptr;
  render::SortKey key;
  for (const Item& it : items) {
    Graphic* g = it.graphic;
    // Items of one canvas are adjacent, so the key is worked out once per canvas.
    if (it.canvas != keyed) {
      keyed = it.canvas;
      key = SortKeyOf(*it.canvas, cameras);
    }
    // Must come before the skips below: a mask graphic that is hidden, culled or fully transparent
    // still has to refresh the bit its children test.
    if (it.stencilWrite) WriteShape(list, it, sx, sy, sh, key);
    if (!it.visible || it.clipEmpty || g->canvasRenderer().cull) continue;
    const UIMesh& mesh = g->mesh();
    if (mesh.indices.empty()) continue;
    const CanvasRenderer& cr = g->canvasRenderer();
    float alpha = it.alpha * cr.alpha * cr.color.a;
    if (alpha <= 0) continue;
    const Color tint = cr.color;

    // The mesh is in the graphic's local plane: one affine map to screen pixels.
    Transform* t = g->transform();
    Vector3 o = t->TransformPoint({0, 0, 0});
    Vector3 ex = t->TransformPoint({1, 0, 0}) - o;
    Vector3 ey = t->TransformPoint({0, 1, 0}) - o;

    render::ClipRect clip;
    if (it.clipped) {
      clip = PixelClip(it.clip, sx, sy, sh);
      // A thin clip can round to nothing: x 10.1..10.4 at scale 1 gives both edges 10 and width 0.
      if (clip.width <= 0 || clip.height <= 0) continue;
    }

    uint32_t base = uint32_t(list.vertices.size());
    for (const UIVertex& v : mesh.vertices) {
      float wx = o.x + ex.x * v.position.x + ey.x * v.position.y;
      float wy = o.y + ex.y * v.position.x + ey.y * v.position.y;
      render::Vertex out;
      out.x = wx * sx;
      out.y = (sh - wy) * sy;
      out.u = v.uv0.x;
      out.v = 1 - v.uv0.y;
      out.color = render::PackColor(v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b,
                                    v.color.a * alpha);
      list.vertices.push_back(out);
    }
    uint32_t first = uint32_t(list.indices.size());
    for (uint32_t i : mesh.indices) list.indices.push_back(base + i);

    render::DrawCmd cmd;
    cmd.texture = g->mainTexture();
    cmd.shader = g->drawShader();
    cmd.clip = clip;
    cmd.stencilTest = it.stencilTest;
    cmd.key = key;
    cmd.firstIndex = first;
    cmd.indexCount = uint32_t(mesh.indices.size());
    if (list.commands.size() > firstCmd) {
      render::DrawCmd& last = list.commands.back();
      // Merging extends the last command's index range, so it is possible only when the new
      // indices directly follow it. Only the last command is considered, which keeps the drawing
      // order intact.
      if (render::DrawsAlike(last, cmd) && last.firstIndex + last.indexCount == first) {
        last.indexCount += cmd.indexCount;
        continue;
      }
    }
    list.commands.push_back(cmd);
  }
}

}  // namespace engine
