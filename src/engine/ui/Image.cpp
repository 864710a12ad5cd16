/*
 * Builds the mesh of a sprite graphic and answers hit tests against the sprite's alpha. Setters
 * ignore unchanged values and otherwise mark the graphic dirty; OnPopulateMesh later picks the
 * simple, sliced or filled generator from the type. The generators share UVsOf for texture
 * coordinates, and the simple and filled ones take their rectangle from DrawingRect. Raycast uses
 * the same two helpers to turn a screen point back into a texel.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

struct SpriteUV {
  Vector4 outer;  // u0, v0, u1, v1 of the sprite rect (bottom-left origin)
  Vector4 inner;  // the same inside the border
};

// Sprite rects are in texture pixels counted from the texture's bottom-left corner.
SpriteUV UVsOf(const Sprite* s) {
  // Without a sprite or a texture of positive size the whole 0..1 range is used, which also avoids
  // dividing by zero below.
  SpriteUV uv{{0, 0, 1, 1}, {0, 0, 1, 1}};
  const Texture2D* t = s ? s->texture.Get() : nullptr;
  if (!t || t->width <= 0 || t->height <= 0) return uv;
  float w = float(t->width), h = float(t->height);
  const Rect& r = s->rect;
  // A rect from x 32 to 96 in a texture 128 wide gives u 0.25 to 0.75.
  uv.outer = {r.xMin() / w, r.yMin() / h, r.xMax() / w, r.yMax() / h};
  // Border components are left, bottom, right, top, so x and y move inwards from the minimum
  // corner and z and w from the maximum one.
  uv.inner = {(r.xMin() + s->border.x) / w, (r.yMin() + s->border.y) / h,
              (r.xMax() - s->border.z) / w, (r.yMax() - s->border.w) / h};
  return uv;
}

// p0 and uv0 belong to the bottom-left corner, p1 and uv1 to the top-right. Indices count from the
// vertices already in the helper, so quads can be appended one after another.
void AddQuad(VertexHelper& vh, Vector2 p0, Vector2 p1, Color c, Vector2 uv0, Vector2 uv1) {
  int start = vh.currentVertCount();
  vh.AddVert({p0.x, p0.y, 0}, c, {uv0.x, uv0.y});
  vh.AddVert({p0.x, p1.y, 0}, c, {uv0.x, uv1.y});
  vh.AddVert({p1.x, p1.y, 0}, c, {uv1.x, uv1.y});
  vh.AddVert({p1.x, p0.y, 0}, c, {uv1.x, uv0.y});
  vh.AddTriangle(start, start + 1, start + 2);
  vh.AddTriangle(start + 2, start + 3, start);
}

// Borders larger than the rect shrink proportionally so opposite borders meet.
Vector4 AdjustedBorders(Vector4 b, const Rect& r) {
  float sx = b.x + b.z, sy = b.y + b.w;
  // Borders of 30 and 10 in a width of 20 are scaled by 0.5 to 15 and 5, keeping their proportion.
  // The test for a positive sum keeps the division valid even when the rect's width is negative.
  if (sx > r.width && sx > 0) {
    float k = r.width / sx;
    b.x *= k;
    b.z *= k;
  }
  if (sy > r.height && sy > 0) {
    float k = r.height / sy;
    b.y *= k;
    b.w *= k;
  }
  return b;
}

}  // namespace

Sprite* Image::activeSprite() const {
  if (Sprite* o = overrideSprite_.Get()) return o;
  return sprite_.Get();
}

void Image::SetSprite(Sprite* v) {
  if (sprite_ == v) return;
  sprite_ = v;
  // A new sprite can change the texture as well as the geometry, so more than the vertices is
  // marked; the shape settings below only mark vertices.
  SetAllDirty();
}

void Image::SetOverrideSprite(Sprite* v) {
  if (overrideSprite_ == v) return;
  overrideSprite_ = v;
  SetAllDirty();
}

void Image::SetType(Type t) {
  if (t == type_) return;
  type_ = t;
  SetVerticesDirty();
}

void Image::SetPreserveAspect(bool v) {
  if (v == preserveAspect_) return;
  preserveAspect_ = v;
  SetVerticesDirty();
}

void Image::SetFillCenter(bool v) {
  if (v == fillCenter_) return;
  fillCenter_ = v;
  SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod m) {
  if (m == fillMethod_) return;
  fillMethod_ = m;
  SetVerticesDirty();
}

void Image::SetFillAmount(float v) {
  // Clamping comes before the comparison, so setting 1.5 on an already full image causes no
  // rebuild.
  v = std::clamp(v, 0.0f, 1.0f);
  if (v == fillAmount_) return;
  fillAmount_ = v;
  SetVerticesDirty();
}

void Image::SetFillOrigin(int v) {
  if (v == fillOrigin_) return;
  // Stored as given, without a range check; GenerateFilled wraps it for radial fills and only
  // looks for 1 in linear ones.
  fillOrigin_ = v;
  SetVerticesDirty();
}

void Image::SetFillClockwise(bool v) {
  if (v == fillClockwise_) return;
  fillClockwise_ = v;
  SetVerticesDirty();
}

// The result is above zero because both fallbacks are, so callers divide by it freely. A sprite at
// 200 on a canvas at 100 gives 2, and 64 sprite pixels then cover 32 canvas units.
float Image::pixelsPerUnit() const {
  const Sprite* s = activeSprite();
  float spritePpu = s && s->pixelsPerUnit > 0 ? s->pixelsPerUnit : 100;
  Canvas* c = canvas();
  float refPpu = c ? c->referencePixelsPerUnit : 100;
  return refPpu > 0 ? spritePpu / refPpu : 1;
}

Vector2 Image::NativeSize() const {
  const Sprite* s = activeSprite();
  if (!s) return {0, 0};
  float ppu = pixelsPerUnit();
  return {s->rect.width / ppu, s->rect.height / ppu};
}

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !activeSprite()) return;
  // Bringing the anchors together makes the size delta the full size; with anchors apart, the
  // parent's stretch would be added to it.
  rt->SetAnchorMax(rt->anchorMin());
  rt->SetSizeDelta(NativeSize());
  SetAllDirty();
}

const Texture2D* Image::mainTexture() const {
  const Sprite* s = activeSprite();
  return s ? s->texture.Get() : nullptr;
}

Rect Image::DrawingRect(const Sprite* s) const {
  Rect r = GetPixelAdjustedRect();
  if (!preserveAspect_ || !s || s->rect.width <= 0 || s->rect.height <= 0 || r.width <= 0 ||
      r.height <= 0)
    return r;
  float spriteRatio = s->rect.width / s->rect.height;
  float rectRatio = r.width / r.height;
  RectTransform* rt = rectTransform();
  Vector2 pivot = rt ? rt->pivot() : Vector2{0.5f, 0.5f};
  // The sprite is relatively wider, so width decides and height shrinks. A 200 by 100 sprite in a
  // 100 by 100 rect becomes 50 high, and a pivot of 0.5 raises it by 25; a pivot of 0 would leave
  // it at the bottom.
  if (spriteRatio > rectRatio) {
    float h = r.width / spriteRatio;
    r.y += (r.height - h) * pivot.y;
    r.height = h;
  } else {
    float w = r.height * spriteRatio;
    r.x += (r.width - w) * pivot.x;
    r.width = w;
  }
  return r;
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  const Sprite* s = activeSprite();
  vh.Clear();
  if (!s) {
    // A plain quad in the colour, still partly filled: untextured progress bars are filled
    // images without a sprite.
    if (type_ == Type::Filled)
      GenerateFilled(vh, nullptr);
    else
      Graphic::OnPopulateMesh(vh);
    return;
  }
  switch (type_) {
    case Type::Sliced:
    case Type::Tiled:  // drawn sliced: the border stays, the centre stretches
      // Without a border there is nothing to slice, and the simple path is taken. That path
      // honours preserveAspect, while the sliced one fills the whole rect.
      if (s->border.x != 0 || s->border.y != 0 || s->border.z != 0 || s->border.w != 0) {
        GenerateSliced(vh, s);
        return;
      }
      GenerateSimple(vh, s);
      return;
    case Type::Filled: GenerateFilled(vh, s); return;
    case Type::Simple: GenerateSimple(vh, s); return;
  }
}

void Image::GenerateSimple(VertexHelper& vh, const Sprite* s) const {
  Rect r = DrawingRect(s);
  SpriteUV uv = UVsOf(s);
  AddQuad(vh, {r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}, color_, {uv.outer.x, uv.outer.y},
          {uv.outer.z, uv.outer.w});
}

void Image::GenerateSliced(VertexHelper& vh, const Sprite* s) const {
  Rect r = GetPixelAdjustedRect();
  SpriteUV uv = UVsOf(s);
  float ppu = pixelsPerUnit();
  // Borders are in sprite pixels and the rect in canvas units, so they are converted before being
  // fitted to it.
  Vector4 b = AdjustedBorders(
      Vector4{s->border.x / ppu, s->border.y / ppu, s->border.z / ppu, s->border.w / ppu}, r);
  // Four cut lines per axis bound three columns and three rows, and each position pairs with the
  // texture coordinate of the same index. A rect from 0 to 100 with borders 10 and 20 is cut at 0,
  // 10, 80 and 100.
  float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
  float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
  float us[4] = {uv.outer.x, uv.inner.x, uv.inner.z, uv.outer.z};
  float vs[4] = {uv.outer.y, uv.inner.y, uv.inner.w, uv.outer.w};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      if (!fillCenter_ && x == 1 && y == 1) continue;
      AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, color_, {us[x], vs[y]},
              {us[x + 1], vs[y + 1]});
    }
}

void Image::GenerateFilled(VertexHelper& vh, const Sprite* s) const {
  if (fillAmount_ <= 0) return;
  Rect r = DrawingRect(s);
  SpriteUV uv = UVsOf(s);
  Vector2 p0{r.xMin(), r.yMin()}, p1{r.xMax(), r.yMax()};
  Vector2 t0{uv.outer.x, uv.outer.y}, t1{uv.outer.z, uv.outer.w};
  if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
    bool horizontal = fillMethod_ == FillMethod::Horizontal;
    // These references alias the corner values of the chosen axis, so trimming them edits the quad
    // and its texture coordinates together and the sprite is cropped, not squeezed.
    float& lo = horizontal ? p0.x : p0.y;
    float& hi = horizontal ? p1.x : p1.y;
    float& ulo = horizontal ? t0.x : t0.y;
    float& uhi = horizontal ? t1.x : t1.y;
    float len = hi - lo, ulen = uhi - ulo;
    // At 0.25 on a width from 0 to 200 this leaves 150 to 200. Values other than 1 fill from the
    // left or bottom.
    if (fillOrigin_ == 1) {  // from the right / top
      lo = hi - len * fillAmount_;
      ulo = uhi - ulen * fillAmount_;
    } else {
      hi = lo + len * fillAmount_;
      uhi = ulo + ulen * fillAmount_;
    }
    AddQuad(vh, p0, p1, color_, t0, t1);
    return;
  }

  // Radial fills: a fan from the centre of the sweep (the rect's centre, an edge's middle or
  // a corner) along the rect's outline, swept fillAmount of the way.
  constexpr float kPi = std::numbers::pi_v<float>;
  Vector2 c;
  float start = 0, total = 0;
  // The remainder of a negative number is negative in C++, so 4 is added before the second one: -1
  // becomes 3, a valid index.
  int o = ((fillOrigin_ % 4) + 4) % 4;
  switch (fillMethod_) {
    case FillMethod::Radial360: {
      c = {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
      // Angles are in radians, counter-clockwise from the positive x axis, so -kPi / 2 points
      // straight down.
      const float starts[4] = {-kPi / 2, 0, kPi / 2, kPi};  // bottom, right, top, left
      start = starts[o];
      total = 2 * kPi;
      break;
    }
    case FillMethod::Radial180: {
      // Origins run bottom, left, top, right here, unlike the full circle's order. From the bottom
      // middle, the clockwise half turn goes from kPi (left) over the top to 0 (right).
      const Vector2 centres[4] = {{(p0.x + p1.x) / 2, p0.y},
                                  {p0.x, (p0.y + p1.y) / 2},
                                  {(p0.x + p1.x) / 2, p1.y},
                                  {p1.x, (p0.y + p1.y) / 2}};
      const float starts[4] = {kPi, kPi / 2, 0, -kPi / 2};  // bottom, left, top, right
      c = centres[o];
      start = starts[o];
      total = kPi;
      break;
    }
    default: {  // Radial90
      // Corners run bottom-left, top-left, top-right, bottom-right. From the bottom-left one, the
      // clockwise quarter goes from straight up to straight right.
      const Vector2 centres[4] = {{p0.x, p0.y}, {p0.x, p1.y}, {p1.x, p1.y}, {p1.x, p0.y}};
      const float starts[4] = {kPi / 2, 0, -kPi / 2, kPi};
      c = centres[o];
      start = starts[o];
      total = kPi / 2;
      break;
    }
  }
  // Clockwise sweeps turn negatively; a counter-clockwise fill starts at the far end of
  // the clockwise range, except for the full circle, which turns around its origin.
  float dir = -1;
  if (!fillClockwise_) {
    if (fillMethod_ != FillMethod::Radial360) start -= total;
    dir = 1;
  }
  float sweep = dir * total * fillAmount_;
  // Follows a ray from the centre to the nearest side it heads for. Tiny components are skipped
  // because cos of a right angle isn't exactly zero in floats: from the left edge straight up, the
  // left side would otherwise give distance 0 and collapse the point onto the centre.
  auto boundary = [&](float a) {
    Vector2 d{std::cos(a), std::sin(a)};
    float t = 1e30f;
    if (d.x > 1e-6f) t = std::min(t, (p1.x - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (p0.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (p1.y - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (p0.y - c.y) / d.y);
    if (t > 1e29f || t < 0) t = 0;
    return Vector2{c.x + d.x * t, c.y + d.y * t};
  };
  std::vector<float> angles{start};
  const Vector2 corners[4] = {{p0.x, p0.y}, {p0.x, p1.y}, {p1.x, p1.y}, {p1.x, p0.y}};
  for (const Vector2& k : corners) {
    Vector2 d = k - c;
    // A corner that is the fan's own centre has no direction, as happens in Radial90.
    if (std::abs(d.x) < 1e-6f && std::abs(d.y) < 1e-6f) continue;
    float a = std::atan2(d.y, d.x);
    // Bring the corner's angle into the sweep's range when some turn of it falls there.
    for (int turn = -2; turn <= 2; ++turn) {
      // atan2 returns angles within one turn around zero, but a full clockwise circle from the
      // bottom runs from -kPi / 2 to -5 kPi / 2. A square's top-left corner at 3 kPi / 4 only
      // falls inside it one turn lower, at -5 kPi / 4.
      float at = a + turn * 2 * kPi;
      float rel = (at - start) * dir;
      // Corners inside the sweep need their own vertex, or a triangle would cut them off. The
      // margin leaves out corners that coincide with either end.
      if (rel > 1e-5f && rel < std::abs(sweep) - 1e-5f) angles.push_back(at);
    }
  }
  angles.push_back(start + sweep);
  // Both ends stay in place and only the corners between them are ordered, by distance along the
  // sweep, since a clockwise sweep has falling angles.
  std::sort(angles.begin() + 1, angles.end() - 1,
            [&](float a, float b) { return (a - start) * dir < (b - start) * dir; });
  auto uvAt = [&](Vector2 p) {
    float fx = p1.x > p0.x ? (p.x - p0.x) / (p1.x - p0.x) : 0;
    float fy = p1.y > p0.y ? (p.y - p0.y) / (p1.y - p0.y) : 0;
    return Vector2{t0.x + (t1.x - t0.x) * fx, t0.y + (t1.y - t0.y) * fy};
  };
  int centre = vh.currentVertCount();
  vh.AddVert({c.x, c.y, 0}, color_, uvAt(c));
  for (float a : angles) {
    Vector2 p = boundary(a);
    vh.AddVert({p.x, p.y, 0}, color_, uvAt(p));
  }
  // A full circle on a square, started at the bottom, has two ends and four corners: six outline
  // vertices and five triangles around the centre.
  for (int i = 1; i + 1 < vh.currentVertCount() - centre; ++i)
    vh.AddTriangle(centre, centre + i, centre + i + 1);
}

bool Image::Raycast(Vector2 screenPoint) const {
  if (alphaHitTestMinimumThreshold <= 0) return true;
  const Sprite* s = activeSprite();
  const Texture2D* t = s ? s->texture.Get() : nullptr;
  RectTransform* rt = rectTransform();
  // The alpha test needs four bytes per texel in memory; when they aren't there, the whole rect
  // hits.
  if (!t || !rt || t->width <= 0 || t->height <= 0 ||
      t->pixels.size() < size_t(t->width) * size_t(t->height) * 4)
    return true;
  Rect r = DrawingRect(s);
  if (r.width <= 0 || r.height <= 0) return false;
  Vector2 l = rt->WorldToLocal({screenPoint.x, screenPoint.y, 0});
  SpriteUV uv = UVsOf(s);
  // Takes the point's share of the drawn rect and applies it to the sprite's part of the texture.
  float u = uv.outer.x + (uv.outer.z - uv.outer.x) * (l.x - r.x) / r.width;
  float v = uv.outer.y + (uv.outer.w - uv.outer.y) * (l.y - r.y) / r.height;
  // At u = 1 the product equals the width, one past the last column, so it is clamped.
  int px = std::clamp(int(u * t->width), 0, t->width - 1);
  int py = std::clamp(int((1 - v) * t->height), 0, t->height - 1);  // rows top first
  // Alpha is the fourth byte of a texel. With a threshold of 0.5, a byte of 128 hits and 127
  // doesn't.
  float a = t->pixels[(size_t(py) * size_t(t->width) + size_t(px)) * 4 + 3] / 255.0f;
  return a >= alphaHitTestMinimumThreshold;
}

// Properties are bound to the setters, so values written through reflection get the same clamping
// and dirty marking as calls from code.
GS_REGISTRATION {
  reflect::ClassBuilder<Image::Type>("Type")
      .Outer<Image>()
      .Doc("How an image draws its sprite: stretched, nine-sliced, tiled or partly filled")
      .Enum("Simple", Image::Type::Simple)
      .Enum("Sliced", Image::Type::Sliced)
      .Enum("Tiled", Image::Type::Tiled)
      .Enum("Filled", Image::Type::Filled);
  reflect::ClassBuilder<Image::FillMethod>("FillMethod")
      .Outer<Image>()
      .Doc("How a Filled image grows: along an axis, or around a corner, an edge or the centre")
      .Enum("Horizontal", Image::FillMethod::Horizontal)
      .Enum("Vertical", Image::FillMethod::Vertical)
      .Enum("Radial90", Image::FillMethod::Radial90)
      .Enum("Radial180", Image::FillMethod::Radial180)
      .Enum("Radial360", Image::FillMethod::Radial360);
  reflect::ClassBuilder<Image>("Image")
      .Doc("A graphic showing a sprite, stretched, nine-sliced or partly filled")
      .Property("sprite", &Image::sprite, &Image::SetSprite)
      .Serialized()
      .Doc("The sprite shown; without one the image draws its colour over the rect")
      .Property("overrideSprite", &Image::overrideSprite, &Image::SetOverrideSprite)
      .Doc("Shown instead of sprite while set")
      .Property("type", &Image::type, &Image::SetType)
      .Doc("How the sprite is drawn")
      // Layouts name a component's class with "type", so the image type goes by this key.
      .Property("imageType", &Image::type, &Image::SetType)
      .NotScripted()
      .Serialized()
      .Doc("How the sprite is drawn, as layouts name it")
      .Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect)
      .Serialized()
      .Doc("Whether the sprite keeps its aspect ratio inside the rect")
      .Property("fillCenter", &Image::fillCenter, &Image::SetFillCenter)
      .Serialized()
      .Doc("Whether a Sliced image draws its middle part")
      .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
      .Serialized()
      .Doc("How a Filled image grows")
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
      .Serialized()
      .Doc("How much of a Filled image is drawn, clamped to 0..1")
      .Property("fillOrigin", &Image::fillOrigin, &Image::SetFillOrigin)
      .Serialized()
      .Doc("Where a Filled image starts (Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top)")
      .Property("fillClockwise", &Image::fillClockwise, &Image::SetFillClockwise)
      .Serialized()
      .Doc("Whether a radial fill grows clockwise")
      .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold)
      .Doc("Hits on texels below this alpha are ignored (0: the whole rect hits)")
      .Property("pixelsPerUnit", &Image::pixelsPerUnit)
      .Doc("The sprite's pixels per unit over the canvas's reference pixels per unit")
      .Method("SetNativeSize", &Image::SetNativeSize)
      .Doc("Resizes the rectangle to the sprite's size in canvas units");
}

}  // namespace engine
