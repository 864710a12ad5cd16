// Mesh modifiers: components on a graphic's object that rework its mesh after it is built,
// in component order (Shadow, Outline, gradients...). Changing or toggling one rebuilds the
// graphic's mesh.
#pragma once

#include "engine/ui/UIBehaviour.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

class Graphic;

class BaseMeshEffect : public UIBehaviour {
  GS_OBJECT(BaseMeshEffect, UIBehaviour)

 public:
  virtual void ModifyMesh(VertexHelper& vh) = 0;
  // The graphic on the same object, or null.
  Graphic* graphic() const;

 protected:
  BaseMeshEffect() = default;
  // Marks the graphic's mesh dirty (call after changing a setting).
  void SetGraphicDirty();
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
