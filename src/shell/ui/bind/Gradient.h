// Gradient: recolours its widget's mesh with a vertical gradient from bottomColor to topColor,
// per character or over the whole widget, whenever the widget builds its mesh. The vertices'
// own colours are replaced.
#pragma once

#include "engine/math/Math.h"
#include "engine/ui/BaseMeshEffect.h"

class Gradient : public engine::BaseMeshEffect {
  GS_OBJECT(Gradient, engine::BaseMeshEffect)

 public:
  enum class Style {
    Every = 0,  // each character (each six vertices) its own gradient
    Whole = 1,  // one gradient over the whole widget
  };

  Style m_Style = Style::Every;
  // Read as 8-bit channels: the blend runs on 0..255 and truncates.
  engine::Color topColor{1, 1, 1, 1};
  engine::Color bottomColor{0, 0, 0, 1};

  void ModifyMesh(engine::VertexHelper& vh) override;
};
