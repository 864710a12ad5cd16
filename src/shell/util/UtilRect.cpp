#include "shell/util/UtilRect.h"

#include <algorithm>
#include <limits>

#include "engine/reflect/Bind.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "shell/util/Util.h"

namespace LuaFramework {

engine::Rect UtilRect::CalculateRelativeRect(engine::Transform* root, engine::Transform* child) {
  auto* rt = dynamic_cast<engine::RectTransform*>(child);
  if (!rt || !root) return {};
  constexpr float kBig = std::numeric_limits<float>::max();
  float minX = kBig, minY = kBig, maxX = -kBig, maxY = -kBig;
  for (const engine::Vector3& corner : rt->GetWorldCorners()) {
    engine::Vector3 p = root->InverseTransformPoint(corner);
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

bool UtilRect::UIIntersect(engine::Transform* root, engine::Transform* t1, engine::Transform* t2) {
  engine::Rect a = CalculateRelativeRect(root, t1);
  engine::Rect b = CalculateRelativeRect(root, t2);
  if (std::max(a.yMin(), b.yMin()) > std::min(a.yMax(), b.yMax())) return false;
  if (std::max(a.xMin(), b.xMin()) > std::min(a.xMax(), b.xMax())) return false;
  return true;
}

engine::Canvas* UtilRect::GetRootCanvas(engine::Transform* t) {
  return GetRootComponent<engine::Canvas>(t);
}

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("CalculateRelativeRect", &UtilRect::CalculateRelativeRect, {"root", "child"})
      .Doc("child's box in root's local space; the empty rectangle when child is no UI rect")
      .Method("UIIntersect", &UtilRect::UIIntersect, {"root", "t1", "t2"})
      .Doc("Whether the boxes of t1 and t2, both taken in root's space, overlap (touching counts)")
      .Method("GetRootCanvas", &UtilRect::GetRootCanvas, {"t"})
      .Doc("The nearest canvas at or above the transform, or nil");
}

}  // namespace LuaFramework
