/*
 * Holds the process-wide list of sorting layer names, where a layer's id is its index and so also
 * its drawing rank. Unknown names and ids fall back to entry 0, which works because the list is
 * never left empty.
 */
#include "engine/object/SortingLayer.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<std::string>& Layers() {
  static std::vector<std::string> layers{"Default"};
  return layers;
}
}  // namespace

void SortingLayer::SetLayers(const std::vector<std::string>& namesAfterDefault) {
  auto& l = Layers();
  // Shrinks the list to "Default" first, so "A", "Default", "A", "B" end up as A with id 1 and B
  // with id 2.
  l.assign(1, "Default");
  for (const auto& n : namesAfterDefault)
    if (std::find(l.begin(), l.end(), n) == l.end()) l.push_back(n);
}

int SortingLayer::NameToID(const std::string& name) {
  const auto& l = Layers();
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i] == name) return static_cast<int>(i);
  return 0;
}

std::string SortingLayer::IDToName(int id) {
  const auto& l = Layers();
  return id >= 0 && id < static_cast<int>(l.size()) ? l[id] : l[0];
}

int SortingLayer::GetLayerValueFromID(int id) {
  return id >= 0 && id < static_cast<int>(Layers().size()) ? id : 0;
}

const std::vector<std::string>& SortingLayer::layers() { return Layers(); }

void SortingLayer::Reset() { Layers().assign(1, "Default"); }

}  // namespace engine
