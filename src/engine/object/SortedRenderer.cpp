/*
 * Maintains the process-wide list of enabled renderers that drawing code reads, and translates
 * between a renderer's sorting layer id and its name. Renderers enter the list in OnEnable and
 * leave it in OnDisable or on destruction. The list holds plain pointers and owns nothing.
 */
#include "engine/object/SortedRenderer.h"

#include <algorithm>

#include "engine/object/SortingLayer.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"

namespace engine {

namespace {
std::vector<SortedRenderer*>& Enabled() {
  static std::vector<SortedRenderer*> list;
  return list;
}
}  // namespace

std::string SortedRenderer::sortingLayerName() const {
  return SortingLayer::IDToName(sortingLayerID_);
}

void SortedRenderer::SetSortingLayerName(const std::string& name) {
  // Only the id is stored, so if the layer list is replaced later, the same id may stand for
  // another name.
  sortingLayerID_ = SortingLayer::NameToID(name);
}

Vector3 SortedRenderer::sortPoint() const { return transform()->position(); }

// This is the live list, not a copy: enabling or disabling a renderer while walking it invalidates
// the iterators.
const std::vector<SortedRenderer*>& SortedRenderer::enabledRenderers() { return Enabled(); }

void SortedRenderer::OnEnable() {
  // The search keeps a renderer from being listed twice if OnEnable runs again without an
  // OnDisable between.
  if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end())
    Enabled().push_back(this);
}

void SortedRenderer::OnDisable() { std::erase(Enabled(), this); }

// Does nothing if OnDisable already removed it; otherwise it keeps a dangling pointer out of the
// list.
SortedRenderer::~SortedRenderer() { std::erase(Enabled(), this); }

}  // namespace engine

GS_REGISTRATION {
  using namespace engine;
  reflect::ClassBuilder<SortedRenderer>("SortedRenderer")
      .Doc("The base of the scene's renderers: their place in the draw order the cameras keep")
      .Property("sortingLayerName", &SortedRenderer::sortingLayerName,
                &SortedRenderer::SetSortingLayerName)
      .Serialized()
      .Doc("The sorting layer by name (unknown names are \"Default\"); lower layers draw first")
      .Property("sortingLayerID", &SortedRenderer::sortingLayerID,
                &SortedRenderer::SetSortingLayerID)
      .Doc("The sorting layer by id (0 is \"Default\")")
      .Field("sortingOrder", &SortedRenderer::sortingOrder)
      .Doc("Within a layer, higher orders draw later (on top); equal orders draw farther first");
}
