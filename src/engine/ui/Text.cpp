#include "engine/ui/Text.h"

#include <array>

#include "engine/reflect/Bind.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Text::Text() = default;

Text::~Text() {
  if (atlasListener_ && text::GlyphAtlas::Alive())
    text::GlyphAtlas::Get().RemoveChangeListener(atlasListener_);
}

void Text::Changed() {
  SetVerticesDirty();
  SetLayoutDirty();
}

void Text::SetText(std::string value) {
  if (value == text_) return;
  text_ = std::move(value);
  Changed();
}

void Text::SetFont(std::string name) {
  if (name == fontName_ && fontResolved_) return;
  fontName_ = std::move(name);
  fontResolved_ = false;
  font_.reset();
  Changed();
}

void Text::SetFontSize(int v) {
  if (v == fontSize_) return;
  fontSize_ = v;
  Changed();
}

void Text::SetFontStyle(FontStyle v) {
  if (v == fontStyle_) return;
  fontStyle_ = v;
  Changed();
}

void Text::SetAlignment(TextAnchor v) {
  if (v == alignment_) return;
  alignment_ = v;
  SetVerticesDirty();
}

void Text::SetLineSpacing(float v) {
  if (v == lineSpacing_) return;
  lineSpacing_ = v;
  Changed();
}

void Text::SetSupportRichText(bool v) {
  if (v == richText_) return;
  richText_ = v;
  Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode v) {
  if (v == horizontalOverflow_) return;
  horizontalOverflow_ = v;
  Changed();
}

void Text::SetVerticalOverflow(VerticalWrapMode v) {
  if (v == verticalOverflow_) return;
  verticalOverflow_ = v;
  Changed();
}

const std::shared_ptr<text::Font>& Text::fontAsset() const {
  if (!fontResolved_) {
    font_ = text::Font::Resolve(fontName_);
    fontResolved_ = true;
  }
  return font_;
}

float Text::pixelsPerUnit() const {
  Canvas* c = canvas();
  return c ? c->scaleFactor() : 1.0f;
}

text::TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
  text::TextGenerationSettings s;
  s.font = fontAsset();
  s.fontSize = fontSize_;
  s.fontStyle = fontStyle_;
  s.textAnchor = alignment_;
  s.lineSpacing = lineSpacing_;
  s.richText = richText_;
  s.horizontalOverflow = horizontalOverflow_;
  s.verticalOverflow = verticalOverflow_;
  s.generationExtents = extents;
  if (RectTransform* rt = rectTransform()) s.pivot = rt->pivot();
  s.scaleFactor = pixelsPerUnit();
  s.color = color_;
  return s;
}

const Texture2D* Text::mainTexture() const { return text::GlyphAtlas::Get().texture(); }

float Text::preferredWidth() const {
  text::TextGenerationSettings s = GetGenerationSettings({0, 0});
  return layoutGenerator_.GetPreferredWidth(text_, s) / s.scaleFactor;
}

float Text::preferredHeight() const {
  RectTransform* rt = rectTransform();
  text::TextGenerationSettings s = GetGenerationSettings({rt ? rt->rect().width : 0, 0});
  return layoutGenerator_.GetPreferredHeight(text_, s) / s.scaleFactor;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  if (!fontAsset()) return;
  RectTransform* rt = rectTransform();
  Rect r = rt ? rt->rect() : Rect{};
  text::TextGenerationSettings s = GetGenerationSettings({r.width, r.height});
  generator_.Populate(text_, s);
  const float upp = 1.0f / s.scaleFactor;
  const auto& verts = generator_.verts();
  std::array<UIVertex, 4> quad;
  for (size_t i = 0; i + 3 < verts.size(); i += 4) {
    for (size_t k = 0; k < 4; ++k) {
      const text::TextVertex& v = verts[i + k];
      quad[k].position = v.position * upp;
      quad[k].color = v.color;
      quad[k].uv0 = v.uv;
      quad[k].uv1 = {};
    }
    vh.AddUIVertexQuad(quad);
  }
}

void Text::OnEnable() {
  Graphic::OnEnable();
  if (!atlasListener_) {
    // Glyph quads hold atlas coordinates: when the atlas grows they must be made again.
    atlasListener_ = text::GlyphAtlas::Get().AddChangeListener([this] { SetVerticesDirty(); });
  }
}

void Text::OnDisable() {
  if (atlasListener_ && text::GlyphAtlas::Alive())
    text::GlyphAtlas::Get().RemoveChangeListener(atlasListener_);
  atlasListener_ = 0;
  Graphic::OnDisable();
}

void Text::OnCanvasHierarchyChanged() {
  Graphic::OnCanvasHierarchyChanged();
  if (IsActive()) SetVerticesDirty();
}

GS_REGISTRATION {
  using reflect::Access;
  using reflect::kScript;
  using reflect::kSerialized;
  reflect::ClassBuilder<text::FontStyle>("FontStyle")
      .Enum("Normal", text::FontStyle::Normal)
      .Enum("Bold", text::FontStyle::Bold)
      .Enum("Italic", text::FontStyle::Italic)
      .Enum("BoldAndItalic", text::FontStyle::BoldAndItalic);
  reflect::ClassBuilder<text::TextAnchor>("TextAnchor")
      .Enum("UpperLeft", text::TextAnchor::UpperLeft)
      .Enum("UpperCenter", text::TextAnchor::UpperCenter)
      .Enum("UpperRight", text::TextAnchor::UpperRight)
      .Enum("MiddleLeft", text::TextAnchor::MiddleLeft)
      .Enum("MiddleCenter", text::TextAnchor::MiddleCenter)
      .Enum("MiddleRight", text::TextAnchor::MiddleRight)
      .Enum("LowerLeft", text::TextAnchor::LowerLeft)
      .Enum("LowerCenter", text::TextAnchor::LowerCenter)
      .Enum("LowerRight", text::TextAnchor::LowerRight);
  reflect::ClassBuilder<text::HorizontalWrapMode>("HorizontalWrapMode")
      .Enum("Wrap", text::HorizontalWrapMode::Wrap)
      .Enum("Overflow", text::HorizontalWrapMode::Overflow);
  reflect::ClassBuilder<text::VerticalWrapMode>("VerticalWrapMode")
      .Enum("Truncate", text::VerticalWrapMode::Truncate)
      .Enum("Overflow", text::VerticalWrapMode::Overflow);
  const uint32_t rw = kScript | kSerialized;
  reflect::ClassBuilder<Text>("Text")
      .Base<Graphic>()
      .Property("text", &Text::text, &Text::SetText, Access::ReadWrite, rw)
      .Property("font", &Text::font, &Text::SetFont, Access::ReadWrite, rw)
      .Property("fontSize", &Text::fontSize, &Text::SetFontSize, Access::ReadWrite, rw)
      .Property("fontStyle", &Text::fontStyle, &Text::SetFontStyle, Access::ReadWrite, rw)
      .Property("alignment", &Text::alignment, &Text::SetAlignment, Access::ReadWrite, rw)
      .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing, Access::ReadWrite, rw)
      .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText,
                Access::ReadWrite, rw)
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow,
                Access::ReadWrite, rw)
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow,
                Access::ReadWrite, rw)
      .Property("preferredWidth", &Text::preferredWidth)
      .Property("preferredHeight", &Text::preferredHeight)
      .Property("pixelsPerUnit", &Text::pixelsPerUnit);
}

}  // namespace engine
