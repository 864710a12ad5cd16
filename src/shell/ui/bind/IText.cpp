/*
 * Builds the text mesh by hand: the generator lays out the string, each quad is shifted sideways
 * by its letter spacing, and the finished triangles are then doubled. The spacing depends on the
 * quad's place within its own line, so the generator's line table and visible count go into that
 * step. Clipping is a separate path, where the widget either keeps the default behaviour or
 * registers with a mask that it must leave before it is destroyed.
 */
#include "shell/ui/bind/IText.h"

#include "engine/reflect/Bind.h"
#include "engine/ui/RectTransform.h"
#include "shell/ui/bind/MaskClipping.h"

using engine::UIVertex;
using engine::VertexHelper;

// With lines starting at 0 and 5 and nine visible characters, character 6 is on the second line,
// quads 5 to 8. It moves 1 step for left, 6 - 13/2 = -0.5 for centre and -2 for right.
float IText::GetSpaceX(int charIdx, int chTotal, int alignment,
                       const std::vector<engine::text::LineInfo>& lines) {
  if (lines.empty()) return 0;
  int line = -1;
  for (int i = 0; i < int(lines.size()); ++i)
    if (lines[size_t(i)].startQuadIdx <= charIdx) line = i;
  if (line < 0) return 0;
  int a = lines[size_t(line)].startQuadIdx;
  // A line ends where the next one starts; the last line keeps the total passed in.
  if (line + 1 < int(lines.size())) chTotal = lines[size_t(line) + 1].startQuadIdx;
  if (a < 0) return 0;
  switch (alignment) {
    case 0: return float(charIdx - a);
    // Halves stay: an even count spreads evenly about the line's middle.
    case 1: return float(charIdx) - float(chTotal + a - 1) / 2.0f;
    case 2: return float(charIdx - chTotal + 1);
    default: return 0;
  }
}

void IText::AddBold(VertexHelper& vh) {
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  // The count is taken before the loop, which appends to the same vector and would otherwise never
  // reach its end.
  const size_t n = stream.size();
  stream.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) stream.push_back(stream[i]);
  vh.AddUIVertexTriangleStream(stream);
}

void IText::OnPopulateMesh(VertexHelper& vh) {
  if (!fontAsset()) return;
  engine::RectTransform* rt = rectTransform();
  engine::Rect r = rt ? rt->rect() : engine::Rect{};
  engine::text::TextGenerationSettings s = GetGenerationSettings({r.width, r.height});
  // Bold comes from drawing twice, not from the bold face.
  if (s.fontStyle == FontStyle::Bold) s.fontStyle = FontStyle::Normal;
  engine::text::TextGenerator& gen = cachedTextGenerator();
  gen.Populate(text(), s);
  // Cleared before the empty check, so a text without vertices leaves no old glyphs behind.
  vh.Clear();
  const auto& verts = gen.verts();
  if (verts.empty()) return;
  const float upp = 1.0f / pixelsPerUnit();
  const int column = int(alignment()) % 3;
  const int visible = gen.characterCountVisible();
  int quad = 0;
  float f = 0;
  for (size_t i = 0; i < verts.size(); ++i) {
    const size_t slot = i & 3;
    // The step is worked out at a quad's first corner and reused for the other three, so the glyph
    // moves without being stretched.
    if (slot == 0 && spaceX != 0) f = GetSpaceX(quad, visible, column, gen.lines());
    const engine::text::TextVertex& v = verts[i];
    UIVertex& out = m_TempVerts[slot];
    // The spacing is scaled along with the position: a step of -0.5, spaceX 4 and two pixels per
    // unit move the quad by -1.
    out.position = {upp * (v.position.x + f * spaceX), upp * v.position.y, upp * v.position.z};
    out.color = v.color;
    out.uv0 = v.uv;
    out.uv1 = {};
    if (slot == 3) {
      vh.AddUIVertexQuad(m_TempVerts);
      ++quad;
    }
  }
  AddBold(vh);
}

void IText::RecalculateClipping() {
  if (!m_textMask) {
    engine::Text::RecalculateClipping();
    return;
  }
  RecalculateMaskClipping(*this, m_ParentMask, [this] { UpdateCull(false); });
}

void IText::OnDestroy() {
  // The mask was given a plain pointer to this widget, so it has to drop it before the base class
  // tears down.
  if (engine::RectMask2D* m = m_ParentMask.Get()) m->RemoveClippable(this);
  m_ParentMask = nullptr;
  engine::Text::OnDestroy();
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<IText>("IText")
      .Doc("The layouts' text widget: a text key, letter spacing, bold and mask clipping")
      .StaticField("setText", &IText::setText)
      .Doc("Where the scripts keep their text-setting function; this class never calls it")
      .Field("textKey", &IText::textKey)
      .Doc("The key the scripts look the displayed text up by")
      .Field("spaceX", &IText::spaceX)
      .NotScripted()
      .Doc("Extra letter spacing per character step, in layout units")
      .Field("custom_style", &IText::custom_style)
      .NotScripted()
      .Doc("Font style the rich text widget reads; bold there draws the glyphs twice")
      .Field("m_textMask", &IText::m_textMask)
      .NotScripted()
      .Doc("Clip by the nearest rectangular mask instead of the default clipping");
}
