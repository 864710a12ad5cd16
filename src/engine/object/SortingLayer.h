// The named sorting layers, in drawing order: everything that draws in the scene (renderers
// and canvases) names one, and a lower layer draws under a higher one whatever their orders.
// "Default" is always first (id 0); an application lists the others in gameshell.json.
#pragma once

#include <string>
#include <vector>

namespace engine {

class SortingLayer {
 public:
  // Replaces the list after "Default" (ids are 0 for "Default", then 1, 2, ... in order; a
  // repeated name keeps its first place).
  static void SetLayers(const std::vector<std::string>& namesAfterDefault);
  static int NameToID(const std::string& name);  // 0 for unknown names
  static std::string IDToName(int id);           // "Default" for unknown ids
  static int GetLayerValueFromID(int id);        // the drawing rank
  static const std::vector<std::string>& layers();
  static void Reset();
};

}  // namespace engine
