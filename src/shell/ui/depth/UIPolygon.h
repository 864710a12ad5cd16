// UIPolygon: an invisible hit area shaped by the polygon collider on its object, for buttons
// and pointer handlers whose hit shape is not their rectangle.
#pragma once

#include "engine/object/Handle.h"
#include "engine/ui/Image.h"

namespace engine {
class PolygonCollider2D;
}

class UIPolygon : public engine::Image {
  GS_OBJECT(UIPolygon, engine::Image)

 public:
  engine::PolygonCollider2D* polygon() const;
  void SetPolygon(engine::PolygonCollider2D* p) { polygon_ = p; }

  // Interface canvases are laid out in screen pixels, so the screen point is the world point
  // the collider's shape is placed in.
  bool Raycast(engine::Vector2 screenPoint) const override;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;

 private:
  mutable engine::Handle<engine::PolygonCollider2D> polygon_;  // found on first use
};
