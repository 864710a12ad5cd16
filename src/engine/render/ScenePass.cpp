// The scene pass: every enabled camera, in ascending depth, has the scene's renderers on its
// culling mask's layers append their triangles, each command keyed with the camera's pass and
// the renderer's sorting layer, order and distance, so the draw list's sort interleaves them
// with the camera canvases. Sprite renderers draw here too (their class sits below this layer).
#include <algorithm>
#include <cmath>

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/SortingLayer.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"

namespace engine {

void SpriteRenderer::Draw(const Camera& cam, render::DrawList& list) const {
  const Sprite* s = sprite();
  const Texture2D* t = s ? s->texture.Get() : nullptr;
  if (!t || t->width <= 0 || t->height <= 0 || s->rect.width <= 0 || s->rect.height <= 0) return;
  const float w = float(list.width), h = float(list.height);
  const float ppu = s->pixelsPerUnit > 0 ? s->pixelsPerUnit : 100;
  const float x0 = -s->pivot.x * s->rect.width / ppu, x1 = (1 - s->pivot.x) * s->rect.width / ppu;
  const float y0 = -s->pivot.y * s->rect.height / ppu, y1 = (1 - s->pivot.y) * s->rect.height / ppu;
  const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
  // Sprite rects count texture pixels from the bottom-left; draw-list v runs top-down.
  const float tw = float(t->width), th = float(t->height);
  const float u0 = s->rect.x / tw, u1 = (s->rect.x + s->rect.width) / tw;
  const float vBottom = 1 - s->rect.y / th, vTop = 1 - (s->rect.y + s->rect.height) / th;
  const uint32_t packed = render::PackColor(color.r, color.g, color.b, color.a);
  const Transform* tr = transform();
  const float corners[4][4] = {
      {x0, y0, u0, vBottom}, {x1, y0, u1, vBottom}, {x1, y1, u1, vTop}, {x0, y1, u0, vTop}};
  render::Vertex v[4];
  float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    Vector3 world = tr->TransformPoint({corners[k][0] * fx, corners[k][1] * fy, 0});
    Vector3 vp = cam.WorldToViewportPoint(world);
    v[k] = {vp.x * w, (1 - vp.y) * h, corners[k][2], corners[k][3], packed};
    minX = std::min(minX, v[k].x), maxX = std::max(maxX, v[k].x);
    minY = std::min(minY, v[k].y), maxY = std::max(maxY, v[k].y);
  }
  if (!(maxX > 0 && minX < w && maxY > 0 && minY < h)) return;  // off screen (or NaN)

  const uint32_t base = uint32_t(list.vertices.size());
  list.vertices.insert(list.vertices.end(), v, v + 4);
  for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
  render::DrawCmd cmd;
  cmd.texture = t;
  cmd.firstIndex = uint32_t(list.indices.size()) - 6;
  cmd.indexCount = 6;
  list.commands.push_back(cmd);
}

namespace {

struct Item {
  const SortedRenderer* renderer;
  render::SortKey key;
};

void DrawCamera(const Camera& cam, int pass, render::DrawList& list, std::vector<Item>& items) {
  items.clear();
  for (const SortedRenderer* r : SortedRenderer::enabledRenderers()) {
    const int layer = r->gameObject()->layer;
    if (layer < 0 || layer > 31 || !((uint32_t(cam.cullingMask) >> layer) & 1u)) continue;
    items.push_back({r,
                     {pass, SortingLayer::GetLayerValueFromID(r->sortingLayerID()), r->sortingOrder,
                      cam.WorldToViewportPoint(r->sortPoint()).z}});
  }
  // Stable: renderers with equal keys draw in the order they were enabled.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.key.DrawsBefore(b.key); });
  for (const Item& it : items) {
    const size_t first = list.commands.size();
    it.renderer->Draw(cam, list);
    for (size_t i = first; i < list.commands.size(); ++i) list.commands[i].key = it.key;
    // Consecutive commands alike with indices that follow on draw as one.
    for (size_t i = std::max<size_t>(first, 1); i < list.commands.size();) {
      render::DrawCmd& prev = list.commands[i - 1];
      const render::DrawCmd& cur = list.commands[i];
      if (render::DrawsAlike(prev, cur) && prev.firstIndex + prev.indexCount == cur.firstIndex) {
        prev.indexCount += cur.indexCount;
        list.commands.erase(list.commands.begin() + ptrdiff_t(i));
      } else {
        ++i;
      }
    }
  }
}

void DrawScene(render::DrawList& list) {
  std::vector<Camera*> cameras = Camera::InDrawingOrder();
  if (cameras.empty()) return;
  const Color& bg = cameras.front()->backgroundColor;
  list.clearColor = render::PackColor(bg.r, bg.g, bg.b, bg.a);
  static std::vector<Item> items;
  for (size_t i = 0; i < cameras.size(); ++i) DrawCamera(*cameras[i], int(i), list, items);
}

// While no renderer draws anything the pass only sets the clear colour, so its revision is
// the cameras'; with one that draws (plain transforms, not tracked) it is new every frame.
uint64_t SceneRevision() {
  static uint64_t changing = uint64_t(1) << 63;
  for (const SortedRenderer* r : SortedRenderer::enabledRenderers())
    if (r->drawsSomething()) return ++changing;
  return Camera::DrawingRevision() & ~(uint64_t(1) << 63);
}

const int kScenePass = render::AddProducer(Camera::kScenePassOrder, DrawScene, SceneRevision);

}  // namespace

}  // namespace engine
