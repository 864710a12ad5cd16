// RawImage: a graphic showing a whole texture (or the uvRect part of it).
#pragma once

#include "engine/assets/Asset.h"
#include "engine/ui/Graphic.h"

namespace engine {

class RawImage : public Graphic {
  GS_OBJECT(RawImage, Graphic)

 public:
  Texture2D* texture() const { return texture_.Get(); }
  void SetTexture(Texture2D* v);
  // The part of the texture shown, in 0..1 texture coordinates (bottom-left origin).
  Rect uvRect() const { return uvRect_; }
  void SetUvRect(Rect r);
  // Resizes the RectTransform to the texture's size in pixels (times the uvRect size).
  void SetNativeSize();

  const Texture2D* mainTexture() const override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  Handle<Texture2D> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine
