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
  vh.AddTriangle(s, s + 1, s + 2);
  vh.AddTriangle(s + 2, s + 3, s);
}

GS_REGISTRATION {
  using reflect::Access;
  using reflect::kScript;
  using reflect::kSerialized;
  reflect::ClassBuilder<RawImage>("RawImage")
      .Base<Graphic>()
      .Property("texture", &RawImage::texture, &RawImage::SetTexture, Access::ReadWrite,
                kScript | kSerialized)
      .Property("uvRect", &RawImage::uvRect, &RawImage::SetUvRect, Access::ReadWrite,
                kScript | kSerialized)
      .Method("SetNativeSize", &RawImage::SetNativeSize);
}

}  // namespace engine
