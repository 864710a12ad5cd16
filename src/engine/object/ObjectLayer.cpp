/*
 * Keeps one table of layer names for the whole process, built with the engine's own names on first
 * use. Lookups scan or index that table, while naming the user layers or resetting replaces it as
 * a whole.
 */
#include "engine/object/ObjectLayer.h"

#include <array>
#include <stdexcept>

namespace engine {

namespace {
using Names = std::array<std::string, ObjectLayer::kCount>;
Names BuiltIn() {
  Names n;
  n[0] = "Default";
  n[1] = "TransparentFX";
  n[2] = "Ignore Raycast";
  n[4] = "Water";
  n[5] = "UI";
  return n;
}
Names& Current() {
  static Names names = BuiltIn();
  return names;
}
}  // namespace

int ObjectLayer::NameToLayer(const std::string& name) {
  // Unnamed layers hold empty strings, so without this check an empty name would match layer 3.
  if (name.empty()) return -1;
  const Names& n = Current();
  for (int i = 0; i < kCount; ++i)
    if (n[i] == name) return i;
  return -1;
}

std::string ObjectLayer::LayerToName(int layer) {
  return layer >= 0 && layer < kCount ? Current()[layer] : std::string();
}

void ObjectLayer::SetUserLayers(const std::vector<std::string>& names) {
  if (names.size() > size_t(kCount - kFirstUserLayer))
    throw std::invalid_argument("ObjectLayer: " + std::to_string(names.size()) +
                                " user layers named, at most " +
                                std::to_string(kCount - kFirstUserLayer) + " exist");
  // Built aside and swapped in at the end: a throw leaves the current names untouched, and a
  // success drops user names set earlier.
  Names next = BuiltIn();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    for (const std::string& taken : next)
      if (taken == names[i])
        throw std::invalid_argument("ObjectLayer: layer name \"" + names[i] + "\" is taken");
    // Skipped empty names still use up their position: "A", "", "B" name layers 8 and 10.
    next[kFirstUserLayer + i] = names[i];
  }
  Current() = std::move(next);
}

void ObjectLayer::Reset() { Current() = BuiltIn(); }

}  // namespace engine
