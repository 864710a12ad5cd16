// Image: a graphic showing a sprite, stretched (Simple), nine-sliced by the sprite's border
// (Sliced) or partly filled (Filled). Without a sprite it draws its colour over the rect
// (a Filled one only over the filled part).
#pragma once

#include "engine/assets/Asset.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
  GS_OBJECT(Image, Graphic)

 public:
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod {
    Horizontal = 0,
    Vertical = 1,
    Radial90 = 2,
    Radial180 = 3,
    Radial360 = 4
  };
  // Horizontal: Left 0 / Right 1; Vertical: Bottom 0 / Top 1.
  enum class OriginHorizontal { Left = 0, Right = 1 };
  enum class OriginVertical { Bottom = 0, Top = 1 };

  Sprite* sprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* v);
  // Shown instead of sprite while set.
  Sprite* overrideSprite() const { return overrideSprite_.Get(); }
  void SetOverrideSprite(Sprite* v);
  // The sprite drawn: overrideSprite, else sprite.
  Sprite* activeSprite() const;

  // In layouts the key is "imageType" ("type" names the component's class there).
  Type type() const { return type_; }
  void SetType(Type t);
  bool preserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool v);
  bool fillCenter() const { return fillCenter_; }
  void SetFillCenter(bool v);
  FillMethod fillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod m);
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float v);  // clamped to [0, 1]
  int fillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int v);
  bool fillClockwise() const { return fillClockwise_; }
  void SetFillClockwise(bool v);
  // Hits on texels below this alpha are ignored (0: the whole rect hits).
  float alphaHitTestMinimumThreshold = 0;

  // Resizes the RectTransform to the sprite's size in canvas units.
  void SetNativeSize();
  // The sprite's size in canvas units (pixels × canvas reference ppu / sprite ppu).
  Vector2 NativeSize() const;
  float pixelsPerUnit() const;

  const Texture2D* mainTexture() const override;
  bool Raycast(Vector2 screenPoint) const override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  Rect DrawingRect(const Sprite* s) const;
  void GenerateSimple(VertexHelper& vh, const Sprite* s) const;
  void GenerateSliced(VertexHelper& vh, const Sprite* s) const;
  void GenerateFilled(VertexHelper& vh, const Sprite* s) const;

  Handle<Sprite> sprite_;
  Handle<Sprite> overrideSprite_;
  Type type_ = Type::Simple;
  bool preserveAspect_ = false;
  bool fillCenter_ = true;
  FillMethod fillMethod_ = FillMethod::Radial360;
  float fillAmount_ = 1;
  int fillOrigin_ = 0;
  bool fillClockwise_ = true;
};

}  // namespace engine
