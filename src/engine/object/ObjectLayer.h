// The names of the 32 object layers (GameObject::layer, the bits of a camera's culling mask
// and of the 2D queries' layer masks). Layers 0 to 7 are the engine's: 0 "Default",
// 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI"; an application names its own
// from 8 on.
#pragma once

#include <string>
#include <vector>

namespace engine {

class ObjectLayer {
 public:
  static constexpr int kCount = 32;
  static constexpr int kFirstUserLayer = 8;

  // The layer of that name, or -1 when no layer has it.
  static int NameToLayer(const std::string& name);
  // "" for an unnamed or out-of-range layer.
  static std::string LayerToName(int layer);
  // Names layers 8, 9, ... in order (an empty name leaves a layer unnamed); throws when
  // more than 24 are given or a name is taken twice.
  static void SetUserLayers(const std::vector<std::string>& names);
  static void Reset();
};

}  // namespace engine
