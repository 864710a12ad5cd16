// IText: the text widget the UI layouts carry: a text key for the scripts, extra letter
// spacing, a double-drawn bold and an optional clipping by the nearest rectangular mask.
// The rich text widget builds on it.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/object/Handle.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

class IText : public engine::Text {
  GS_OBJECT(IText, engine::Text)

 public:
  // Where the scripts keep their text-setting function; this class never calls it.
  static inline std::function<void(IText*, std::string)> setText;
  std::string textKey;
  // Extra spacing per character step, in the layout's output units.
  float spaceX = 0;
  // Read by the rich text widget: bold there turns the double drawing on.
  FontStyle custom_style = FontStyle::Normal;
  bool m_textMask = false;

  engine::RectMask2D* parentMask() const { return m_ParentMask.Get(); }

  // How many spacing steps the quad of visible character charIdx moves by: counted from its
  // line's start (column 0, left), from the line's middle (1) or back from the line's end
  // (2). chTotal is the layout's visible character count.
  static float GetSpaceX(int charIdx, int chTotal, int alignment,
                         const std::vector<engine::text::LineInfo>& lines);
  // Draws every triangle of the mesh twice at the same place (a heavier glyph look).
  static void AddBold(engine::VertexHelper& vh);

  void RecalculateClipping() override;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  void OnDestroy() override;

  std::array<engine::UIVertex, 4> m_TempVerts;
  engine::Handle<engine::RectMask2D> m_ParentMask;
};
