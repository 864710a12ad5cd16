/*
 * Draws a texture as a single quad spanning the graphic's pixel-adjusted rectangle, with uvRect
 * choosing the part mapped onto it. The setters ignore an unchanged value; a new texture marks
 * everything dirty, while a new uvRect marks only the vertices, which OnPopulateMesh then fills
 * in.
 */
#include "engine/ui/RawImage.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void RawImage::SetTexture(Texture2D* v) {
  if (texture_ == v) return;
  texture_ = v;
  SetAllDirty();
}

void RawImage::SetUvRect(Rect r) {
  if (r == uvRect_) return;
  uvRect_ = r;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  RectTransform* rt = rectTransform();
  const Texture2D* t = texture_.Get();
  if (!rt || !t) return;
  // Bringing the anchors together keeps the parent's size out of the result, so sizeDelta alone is
  // the size. A 256x128 texture with a uvRect 0.5 wide and 1 high gives 128x128; without a texture
  // nothing changes.
  rt->SetAnchorMax(rt->anchorMin());
  rt->SetSizeDelta({t->width * uvRect_.width, t->height * uvRect_.height});
  SetAllDirty();
}

const Texture2D* RawImage::mainTexture() const { return texture_.Get(); }

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = GetPixelAdjustedRect();
  int s = vh.currentVertCount();
  const Rect& u = uvRect_;
  vh.AddVert({r.xMin(), r.yMin(), 0}, color_, {u.xMin(), u.yMin()});
  vh.AddVert({r.xMin(), r.yMax(), 0}, color_, {u.xMin(), u.yMax()});
  vh.AddVert({r.xMax(), r.yMax(), 0}, color_, {u.xMax(), u.yMax()});
  vh.AddVert({r.xMax(), r.yMin(), 0}, color_, {u.xMax(), u.yMin()});
  // The two triangles share the diagonal from bottom left to top right.
  vh.AddTriangle(s, s + 1, s + 2);
  vh.AddTriangle(s + 2, s + 3, s);
}

GS_REGISTRATION {
  reflect::ClassBuilder<RawImage>("RawImage")
      .Doc("A graphic showing a whole texture, or the uvRect part of it")
      .Property("texture", &RawImage::texture, &RawImage::SetTexture)
      .Serialized()
      .Doc("The texture shown")
      .Property("uvRect", &RawImage::uvRect, &RawImage::SetUvRect)
      .Serialized()
      .Doc("The part of the texture shown, in 0..1 texture coordinates (bottom-left origin)")
      .Method("SetNativeSize", &RawImage::SetNativeSize)
      .Doc("Resizes the rectangle to the texture's size in pixels (times the uvRect size)");
}

}  // namespace engine
