/*
 * Finds the interface graphics under a screen point. Items collected by CanvasBatcher are first
 * checked for an enabled raycaster on their canvas or above it, then go through Hit, where flags
 * and clipping are tested before geometry and the graphic's own Raycast. Survivors become result
 * records, sorted by depth. No hits are kept between calls.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasBatcher.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {

// A canvas takes raycasts when it, or a canvas above it, carries an enabled raycaster.
bool HasRaycaster(const Canvas* c) {
  // A disabled raycaster doesn't end the climb: an enabled one further up still counts.
  for (const Transform* t = c->transform(); t; t = t->parent())
    if (auto* r = t->gameObject()->GetComponent<GraphicRaycaster>(); r && r->isActiveAndEnabled())
      return true;
  return false;
}

bool Hit(const CanvasBatcher::Item& it, Vector2 p, bool ignoreReversed) {
  Graphic* g = it.graphic;
  if (!g->raycastTarget || !it.blocksRaycasts || it.clipEmpty || g->canvasRenderer().cull)
    return false;
  if (it.clipped && !(p.x >= it.clip.xMin() && p.x <= it.clip.xMax() && p.y >= it.clip.yMin() &&
                      p.y <= it.clip.yMax()))
    return false;
  RectTransform* rt = g->rectTransform();
  if (!rt || !rt->ContainsWorldPoint({p.x, p.y, 0})) return false;
  if (ignoreReversed) {
    Transform* t = g->transform();
    Vector3 o = t->TransformPoint({0, 0, 0});
    // The sign of the transformed axes' cross product tells the facing: unrotated it is 1, after a
    // half turn about y ex.x is -1 and the result negative. Edge-on gives 0 and passes.
    Vector3 ex = t->TransformPoint({1, 0, 0}) - o, ey = t->TransformPoint({0, 1, 0}) - o;
    if (ex.x * ey.y - ex.y * ey.x < 0) return false;  // facing away from the screen
  }
  return g->Raycast(p);
}

RaycastResult ResultOf(const CanvasBatcher::Item& it, Vector2 p) {
  RaycastResult r;
  r.gameObject = it.graphic->gameObject();
  r.graphic = it.graphic;
  r.canvas = it.canvas;
  r.screenPosition = p;
  r.sortingLayer = SortingLayer::GetLayerValueFromID(it.canvas->sortingLayerID());
  r.sortingOrder = it.canvas->sortingOrder();
  r.depth = it.depth;
  r.interactable = it.interactable;
  return r;
}

void SortFrontFirst(std::vector<RaycastResult>& v) {
  std::stable_sort(v.begin(), v.end(), [](const RaycastResult& a, const RaycastResult& b) {
    // Depth runs over the whole frame, so sorting layer and order needn't be compared.
    return a.depth > b.depth;
  });
}

}  // namespace

// What a still pointer hovers may change.
void GraphicRaycaster::OnEnable() { UISystem::NoteVisualChange(); }
void GraphicRaycaster::OnDisable() { UISystem::NoteVisualChange(); }

std::vector<RaycastResult> GraphicRaycaster::RaycastAll(Vector2 p) {
  std::vector<RaycastResult> hits;
  for (const auto& it : CanvasBatcher::CollectAll()) {
    if (!HasRaycaster(it.canvas)) continue;
    const GameObject* go = it.canvas->gameObject();
    auto* ray = go->GetComponent<GraphicRaycaster>();
    // A canvas that takes part only through a raycaster above it has no flag of its own, so its
    // reversed graphics are skipped.
    bool ignoreReversed = ray ? ray->ignoreReversedGraphics : true;
    if (Hit(it, p, ignoreReversed)) hits.push_back(ResultOf(it, p));
  }
  SortFrontFirst(hits);
  return hits;
}

GS_REGISTRATION {
  reflect::ClassBuilder<GraphicRaycaster>("GraphicRaycaster")
      .Doc("Lets pointer events hit the graphics of the canvas it is on")
      .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics)
      .Doc("Whether graphics seen from behind (rotated away) are skipped");
}

}  // namespace engine
