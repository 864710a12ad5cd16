// Outline: four shadow copies of the mesh (at ±effectDistance on both axes) under it.
#pragma once

#include "engine/ui/Shadow.h"

namespace engine {

class Outline final : public Shadow {
  GS_OBJECT(Outline, Shadow)

 public:
  void ModifyMesh(VertexHelper& vh) override;
};

}  // namespace engine
