// The sprite pass: every enabled camera, in ascending depth, draws the sprite renderers on
// its culling mask's layers into the draw list, below the interface. Sprite masks in the same
// cameras are written into stencil bits just before the first renderer their range holds.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/assets/SpriteRenderer.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/MaskInteraction.h"
#include "engine/render/SpriteMask.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

struct Item {
  const SpriteRenderer* renderer;
  const Texture2D* texture;
  float distance;  // in front of the camera
  size_t sequence;
};

// Renderers sort on the default layer for now: the value a mask's range is compared with.
SortingValue ValueOf(const SpriteRenderer& r) { return {0, r.sortingOrder}; }

bool Sees(const Camera& cam, const GameObject* go) {
  const int layer = go->layer;
  return layer >= 0 && layer <= 31 && ((uint32_t(cam.cullingMask) >> layer) & 1u);
}

const Texture2D* Drawable(const Sprite* s) {
  const Texture2D* t = s ? s->texture.Get() : nullptr;
  if (!t || t->width <= 0 || t->height <= 0 || s->rect.width <= 0 || s->rect.height <= 0)
    return nullptr;
  return t;
}

// The sprite's quad in target pixels; false when it lies off the target (or is not finite).
bool SpriteQuad(const Camera& cam, const Sprite& s, const Texture2D& tex, const Transform& tr,
                bool flipX, bool flipY, uint32_t color, float w, float h, render::Vertex v[4]) {
  const float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 100;
  const float x0 = -s.pivot.x * s.rect.width / ppu, x1 = (1 - s.pivot.x) * s.rect.width / ppu;
  const float y0 = -s.pivot.y * s.rect.height / ppu, y1 = (1 - s.pivot.y) * s.rect.height / ppu;
  const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
  // Sprite rects count texture pixels from the bottom-left; draw-list v runs top-down.
  const float tw = float(tex.width), th = float(tex.height);
  const float u0 = s.rect.x / tw, u1 = (s.rect.x + s.rect.width) / tw;
  const float vBottom = 1 - s.rect.y / th, vTop = 1 - (s.rect.y + s.rect.height) / th;
  const float corners[4][4] = {
      {x0, y0, u0, vBottom}, {x1, y0, u1, vBottom}, {x1, y1, u1, vTop}, {x0, y1, u0, vTop}};
  float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (int k = 0; k < 4; ++k) {
    Vector3 world = tr.TransformPoint({corners[k][0] * fx, corners[k][1] * fy, 0});
    Vector3 vp = cam.WorldToViewportPoint(world);
    v[k] = {vp.x * w, (1 - vp.y) * h, corners[k][2], corners[k][3], color};
    minX = std::min(minX, v[k].x), maxX = std::max(maxX, v[k].x);
    minY = std::min(minY, v[k].y), maxY = std::max(maxY, v[k].y);
  }
  return maxX > 0 && minX < w && maxY > 0 && minY < h;
}

struct MaskItem {
  const SpriteMask* mask;
  const Texture2D* texture;
  uint8_t bit = 0;  // its stencil bit once written
};

constexpr int kStencilBits = 8;

// Writes the masks whose range starts at or before `value` into free stencil bits. A bit is
// free again once its mask's front lies behind the value about to be drawn: nothing drawn
// after it can be in that mask's range.
void WriteMasksUpTo(const Camera& cam, render::DrawList& list, SortingValue value,
                    std::vector<MaskItem>& pending, size_t& next, std::vector<MaskItem>& live) {
  const float w = float(list.width), h = float(list.height);
  for (; next < pending.size() && pending[next].mask->back() <= value; ++next) {
    MaskItem m = pending[next];
    if (m.mask->front() < value) continue;  // its range was passed with nothing in it
    const SortingValue back = m.mask->back();
    std::erase_if(live, [&](const MaskItem& l) { return l.mask->front() < back; });
    uint8_t used = 0;
    for (const MaskItem& l : live) used |= l.bit;
    if (used == 0xff) {
      static bool warned = false;
      if (!std::exchange(warned, true))
        Log::Warning("sprite masks: more than " + std::to_string(kStencilBits) +
                     " overlapping ranges in one camera; the extra masks are left out");
      continue;
    }
    render::Vertex v[4];
    if (!SpriteQuad(cam, *m.mask->sprite(), *m.texture, *m.mask->transform(), false, false,
                    0xffffffffu, w, h, v))
      continue;  // covers nothing on the target
    for (m.bit = 1; used & m.bit; m.bit <<= 1) {
    }
    const uint32_t base = uint32_t(list.vertices.size());
    list.vertices.insert(list.vertices.end(), v, v + 4);
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
    render::DrawCmd cmd;
    cmd.texture = m.texture;
    cmd.firstIndex = uint32_t(list.indices.size()) - 6;
    cmd.indexCount = 6;
    cmd.stencilWrite = m.bit;
    cmd.alphaCutoff = m.mask->cutoffByte();
    list.commands.push_back(cmd);
    live.push_back(m);
  }
}

void DrawCamera(const Camera& cam, render::DrawList& list, std::vector<Item>& items) {
  items.clear();
  const auto& renderers = SpriteRenderer::enabledRenderers();
  for (size_t i = 0; i < renderers.size(); ++i) {
    const SpriteRenderer* r = renderers[i];
    if (!Sees(cam, r->gameObject())) continue;
    const Texture2D* t = Drawable(r->sprite());
    if (!t) continue;
    items.push_back({r, t, cam.WorldToViewportPoint(r->transform()->position()).z, i});
  }
  static std::vector<MaskItem> pending, live;
  pending.clear();
  live.clear();
  for (const SpriteMask* m : SpriteMask::enabledMasks())
    if (const Texture2D* t = Drawable(m->sprite()); t && Sees(cam, m->gameObject()))
      if (m->back() <= m->front()) pending.push_back({m, t});
  std::stable_sort(pending.begin(), pending.end(), [](const MaskItem& a, const MaskItem& b) {
    return a.mask->back() < b.mask->back();
  });
  size_t nextMask = 0;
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
    render::DrawCmd cmd;
    if (r.maskInteraction != render::SpriteMaskInteraction::None) {
      const SortingValue value = ValueOf(r);
      WriteMasksUpTo(cam, list, value, pending, nextMask, live);
      for (const MaskItem& m : live)
        if (m.mask->Covers(value)) cmd.stencilTest |= m.bit;
      const bool outside = r.maskInteraction == render::SpriteMaskInteraction::VisibleOutsideMask;
      if (!cmd.stencilTest && !outside) continue;  // inside no mask at all
      cmd.stencilOutside = outside && cmd.stencilTest;
    }
    const uint32_t color = render::PackColor(r.color.r, r.color.g, r.color.b, r.color.a);
    render::Vertex v[4];
    if (!SpriteQuad(cam, *r.sprite(), *it.texture, *r.transform(), r.flipX, r.flipY, color, w, h,
                    v))
      continue;

    const uint32_t base = uint32_t(list.vertices.size());
    list.vertices.insert(list.vertices.end(), v, v + 4);
    for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) list.indices.push_back(base + k);
    if (list.commands.size() > firstCmd && list.commands.back().texture == it.texture &&
        list.commands.back().SameStencil(cmd)) {
      list.commands.back().indexCount += 6;
    } else {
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
