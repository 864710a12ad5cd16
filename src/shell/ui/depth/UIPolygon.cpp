/*
 * Pointer hits are decided by the polygon collider rather than the image's rectangle, and the mesh
 * is emptied so nothing is drawn. Without a collider no point counts as a hit.
 */
#include "shell/ui/depth/UIPolygon.h"

#include "engine/object/GameObject.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/VertexHelper.h"

// The handle is mutable so this const getter can fill it; a failed lookup leaves it empty and the
// next call searches again.
engine::PolygonCollider2D* UIPolygon::polygon() const {
  if (!polygon_) polygon_ = gameObject()->GetComponent<engine::PolygonCollider2D>();
  return polygon_.Get();
}

bool UIPolygon::Raycast(engine::Vector2 screenPoint) const {
  engine::PolygonCollider2D* p = polygon();
  return p && p->OverlapPoint(screenPoint);
}

void UIPolygon::OnPopulateMesh(engine::VertexHelper& vh) { vh.Clear(); }

GS_REGISTRATION {
  engine::reflect::ClassBuilder<UIPolygon>("UIPolygon")
      .Hidden()
      .Doc("An image that draws nothing and takes pointer hits only inside its polygon collider")
      .Property("_polygon", &UIPolygon::polygon, &UIPolygon::SetPolygon)
      .Serialized()
      .NotScripted()
      .Doc("The hit shape; the polygon collider on the same object when unset");
}
