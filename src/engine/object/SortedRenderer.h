// The base of what the cameras draw in the scene (sprites, particle systems, lines): a place
// in the one draw order that scene renderers and camera canvases share — sorting layer, then
// sorting order, then farther from the camera first. The renderer pass asks each enabled one,
// camera by camera, to append its triangles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class Camera;
namespace render {
struct DrawList;
// Defined with its values in engine/render/MaskInteraction.h, which this lower folder may not
// include; declared with its underlying type, so it is complete here.
enum class SpriteMaskInteraction : uint8_t;
}  // namespace render

class SortedRenderer : public Component {
  GS_OBJECT(SortedRenderer, Component)

 public:
  int sortingLayerID() const { return sortingLayerID_; }
  void SetSortingLayerID(int id) { sortingLayerID_ = id; }
  std::string sortingLayerName() const;
  void SetSortingLayerName(const std::string& name);
  int sortingOrder = 0;

  // Appends what this renderer shows through cam (target pixels, y down); the pass gives
  // every command appended this renderer's sort key.
  virtual void Draw(const Camera& cam, render::DrawList& list) const = 0;
  // The world point whose distance from the camera orders renderers of one sorting order.
  virtual Vector3 sortPoint() const;
  // False while it surely draws nothing and will not until something is written to it (a
  // particle system with no live particle): frames with only such renderers are not rebuilt.
  virtual bool drawsSomething() const { return true; }
  // How the sprite masks whose range holds this renderer cut it (None by default).
  virtual render::SpriteMaskInteraction MaskInteraction() const { return {}; }

  // Enabled renderers on active objects, in the order they were enabled.
  static const std::vector<SortedRenderer*>& enabledRenderers();
  ~SortedRenderer() override;

 protected:
  SortedRenderer() = default;
  void OnEnable() override;
  void OnDisable() override;

 private:
  int sortingLayerID_ = 0;
};

}  // namespace engine
