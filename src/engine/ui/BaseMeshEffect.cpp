/*
 * Turns enabling, disabling and setting changes of a mesh effect into a vertex-dirty mark on the
 * Graphic beside it, looked up afresh each time; without a Graphic nothing happens.
 */
#include "engine/ui/BaseMeshEffect.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/Graphic.h"

namespace engine {

Graphic* BaseMeshEffect::graphic() const { return GetComponent<Graphic>(); }

void BaseMeshEffect::SetGraphicDirty() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void BaseMeshEffect::OnEnable() { SetGraphicDirty(); }
void BaseMeshEffect::OnDisable() { SetGraphicDirty(); }

GS_REGISTRATION {
  reflect::ClassBuilder<BaseMeshEffect>("BaseMeshEffect")
      .Doc("The base of the components that rework a graphic's mesh after it is built");
}

}  // namespace engine
