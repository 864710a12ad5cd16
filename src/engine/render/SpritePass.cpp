// The sprite pass: every enabled camera, in ascending depth, draws the sprite renderers on
// its culling mask's layers into the draw list, below the interface.
#include <algorithm>
#include <cmath>

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"

namespace engine {

namespace {

struct Item {
  const SpriteRenderer* renderer;
  const Texture2D* texture;
  float distance;  // in front of the camera
  size_t sequence;
};

void DrawCamera(const Camera& cam, render::DrawList& list, std::vector<Item>& items) {
  items.clear();
  const auto& renderers = SpriteRenderer::enabledRenderers();
  for (size_t i = 0; i < renderers.size(); ++i) {
    const SpriteRenderer* r = renderers[i];
    const int layer = r->gameObject()->layer;
    if (layer < 0 || layer > 31 || !((uint32_t(cam.cullingMask) >> layer) & 1u)) continue;
    const Sprite* s = r->sprite();
    const Texture2D* t = s ? s->texture.Get() : nullptr;
    if (!t || t->width <= 0 || t->height <= 0 || s->rect.width <= 0 || s->rect.height <= 0)
      continue;
    items.push_back({r, t, cam.WorldToViewportPoint(r->transform()->position()).z, i});
  }
  // By sorting order; within one, farther sprites first so nearer ones cover them.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.renderer->sortingOrder != b.renderer->sortingOrder)
      return a.renderer->sortingOrder < b.renderer->sortingOrder;
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.sequence < b.sequence;
  });

  const float w = float(list.width), h = float(list.height);
  const size_t firstCmd = list.commands.size();
  for (const Item& it : items) {
    const SpriteRenderer& r = *it.renderer;
    const Sprite& s = *r.sprite();
    const float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100;
    const float x0 = -s.pivot.x * s.rect.width / ppu, x1 = (1 - s.pivot.x) * s.rect.width / ppu;
    const float y0 = -s.pivot.y * s.rect.height / ppu, y1 = (1 - s.pivot.y) * s.rect.height / ppu;
    const float fx = r.flipX ? -1.0f : 1.0f, fy = r.flipY ? -1.0f : 1.0f;
    // Sprite rects count texture pixels from the bottom-left; draw-list v runs top-down.
    const float tw = float(it.texture->width), th = float(it.texture->height);
    const float u0 = s.rect.x / tw, u1 = (s.rect.x + s.rect.width) / tw;
    const float vBottom = 1 - s.rect.y / th, vTop = 1 - (s.rect.y + s.rect.height) / th;
    const uint32_t color = render::PackColor(r.color.r, r.color.g, r.color.b, r.color.a);
    const Transform* tr = r.transform();
    const float corners[4][4] = {
        {x0, y0, u0, vBottom}, {x1, y0, u1, vBottom}, {x1, y1, u1, vTop}, {x0, y1, u0, vTop}};
    render::Vertex v[4];
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (int k = 0; k < 4; ++k) {
      Vector3 world = tr->TransformPoint({corners[k][0] * fx, corners[k][1] * fy, 0});
      Vector3 vp = cam.WorldToViewportPoint(world);
      v[k] = {vp.x * w, (1 - vp.y) * h, corners[k][2], corners[k][3], color};
      minX = std::min(minX, v[k].x), maxX = std::max(maxX, v[k].x);
      minY = std::min(minY, v[k].y), maxY = std::max(maxY, v[k].y);
    }
    if (!(maxX > 0 && minX < w && maxY > 0 && minY < h)) continue;  // off screen (or NaN)

    const uint32_t base = uint32_t(list.vertices.size());
    list.vertices.insert(list.vertices.end(), v, v + 4);
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
    if (list.commands.size() > firstCmd && list.commands.back().texture == it.texture) {
      list.commands.back().indexCount += 6;
    } else {
      render::DrawCmd cmd;
      cmd.texture = it.texture;
      cmd.firstIndex = uint32_t(list.indices.size()) - 6;
      cmd.indexCount = 6;
      list.commands.push_back(cmd);
    }
  }
}

void DrawSprites(render::DrawList& list) {
  std::vector<Camera*> cameras = Camera::allCameras();
  if (cameras.empty()) return;
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  const Color& bg = cameras.front()->backgroundColor;
  list.clearColor = render::PackColor(bg.r, bg.g, bg.b, bg.a);
  static std::vector<Item> items;
  for (const Camera* cam : cameras) DrawCamera(*cam, list, items);
}

// Without sprites the pass only sets the clear colour, so its revision is the cameras' count
// and that colour; with sprites (plain transforms, not tracked) it is new every frame.
uint64_t SpritesRevision() {
  static uint64_t changing = uint64_t(1) << 63;
  if (!SpriteRenderer::enabledRenderers().empty()) return ++changing;
  const std::vector<Camera*>& cameras = Camera::allCameras();
  if (cameras.empty()) return 0;
  const Camera* first = cameras.front();
  for (const Camera* c : cameras)
    if (c->depth < first->depth) first = c;
  const Color& bg = first->backgroundColor;
  return (uint64_t(cameras.size()) << 32) | render::PackColor(bg.r, bg.g, bg.b, bg.a);
}

const int kSpritePass = render::AddProducer(Camera::kSpritePassOrder, DrawSprites, SpritesRevision);

}  // namespace

}  // namespace engine
