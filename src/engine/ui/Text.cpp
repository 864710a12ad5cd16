/*
 * Turns a string and its style settings into textured glyph quads, and measures the string for
 * layout. Setters only store a value and mark the graphic dirty; the text is laid out later, when
 * OnPopulateMesh or a preferred size is asked for. Both routes build their settings in
 * GetGenerationSettings, work at the canvas's scale and divide the result back to canvas units.
 * The quads point into a shared glyph atlas, so an enabled text listens for changes to it.
 */
#include "engine/ui/Text.h"

#include <array>

#include "engine/reflect/Bind.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Text::Text() = default;

// The listener captures this, so it must not outlive the object. Alive is asked first because the
// atlas may already be gone at shutdown.
Text::~Text() {
  if (atlasListener_ && text::GlyphAtlas::Alive())
    text::GlyphAtlas::Get().RemoveChangeListener(atlasListener_);
}

// For settings that can alter the measured size as well as the look; SetAlignment, which only
// shifts the glyphs, marks just the vertices.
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
  // The same name is ignored only once it has been resolved; before that, the call still marks the
  // text as changed.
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

// Resolved on first use and then cached. A null result is cached too, so a name that finds no font
// isn't looked up again until SetFont is given a different one.
const std::shared_ptr<text::Font>& Text::fontAsset() const {
  if (!fontResolved_) {
    font_ = text::Font::Resolve(fontName_);
    fontResolved_ = true;
  }
  return font_;
}

// Without a canvas the scale is 1, so pixels and canvas units are the same.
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
  // Without a RectTransform the pivot keeps the default of the settings type.
  if (RectTransform* rt = rectTransform()) s.pivot = rt->pivot();
  s.scaleFactor = pixelsPerUnit();
  s.color = color_;
  return s;
}

const Texture2D* Text::mainTexture() const { return text::GlyphAtlas::Get().texture(); }

// The generator measures at the canvas's scale: a result of 300 at scale 2 is 150 canvas units.
float Text::preferredWidth() const {
  text::TextGenerationSettings s = GetGenerationSettings({0, 0});
  return layoutGenerator_.GetPreferredWidth(text_, s) / s.scaleFactor;
}

// Depends on the rectangle's current width, since that decides where lines wrap, so the width must
// be settled before this is read. layoutGenerator_ is separate from generator_, so measuring
// leaves the drawn glyphs' vertices alone.
float Text::preferredHeight() const {
  RectTransform* rt = rectTransform();
  text::TextGenerationSettings s = GetGenerationSettings({rt ? rt->rect().width : 0, 0});
  return layoutGenerator_.GetPreferredHeight(text_, s) / s.scaleFactor;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
  // Cleared before the font check, so a text without a font shows nothing instead of its previous
  // mesh.
  vh.Clear();
  if (!fontAsset()) return;
  RectTransform* rt = rectTransform();
  Rect r = rt ? rt->rect() : Rect{};
  text::TextGenerationSettings s = GetGenerationSettings({r.width, r.height});
  generator_.Populate(text_, s);
  // Brings vertices back to canvas units: at scale 2 a vertex at 40 lands at 20.
  const float upp = 1.0f / s.scaleFactor;
  const auto& verts = generator_.verts();
  std::array<UIVertex, 4> quad;
  // Four vertices make one glyph quad. The bound skips an incomplete group at the end: 10 vertices
  // would give two quads.
  for (size_t i = 0; i + 3 < verts.size(); i += 4) {
    for (size_t k = 0; k < 4; ++k) {
      const text::TextVertex& v = verts[i + k];
      quad[k].position = v.position * upp;
      quad[k].color = v.color;
      quad[k].uv0 = v.uv;
      // quad is reused for each glyph, so every field is written each time.
      quad[k].uv1 = {};
    }
    vh.AddUIVertexQuad(quad);
  }
}

void Text::OnEnable() {
  Graphic::OnEnable();
  // Zero means not registered; the check keeps a repeated enable from adding a second listener.
  if (!atlasListener_) {
    // Glyph quads hold atlas coordinates: when the atlas grows they must be made again.
    atlasListener_ = text::GlyphAtlas::Get().AddChangeListener([this] { SetVerticesDirty(); });
  }
}

void Text::OnDisable() {
  if (atlasListener_ && text::GlyphAtlas::Alive())
    text::GlyphAtlas::Get().RemoveChangeListener(atlasListener_);
  // Reset so that the destructor doesn't remove the same listener again and the next OnEnable
  // registers a new one.
  atlasListener_ = 0;
  Graphic::OnDisable();
}

void Text::OnCanvasHierarchyChanged() {
  Graphic::OnCanvasHierarchyChanged();
  // Another canvas may have another scale factor, and the quads were made for the old one.
  if (IsActive()) SetVerticesDirty();
}

// The text enums are registered here along with the component whose properties use them. The
// preferred sizes and pixelsPerUnit are given getters only, because they are computed on each read
// and have nothing to store.
GS_REGISTRATION {
  reflect::ClassBuilder<text::FontStyle>("FontStyle")
      .Doc("Whether text is drawn bold, italic, both or neither")
      .Enum("Normal", text::FontStyle::Normal)
      .Enum("Bold", text::FontStyle::Bold)
      .Enum("Italic", text::FontStyle::Italic)
      .Enum("BoldAndItalic", text::FontStyle::BoldAndItalic);
  reflect::ClassBuilder<text::TextAnchor>("TextAnchor")
      .Doc("Where text (or a layout group's children) sits in its rectangle")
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
      .Doc("Whether lines too wide for the rectangle wrap or run past it")
      .Enum("Wrap", text::HorizontalWrapMode::Wrap)
      .Enum("Overflow", text::HorizontalWrapMode::Overflow);
  reflect::ClassBuilder<text::VerticalWrapMode>("VerticalWrapMode")
      .Doc("Whether lines below the rectangle are cut off or run past it")
      .Enum("Truncate", text::VerticalWrapMode::Truncate)
      .Enum("Overflow", text::VerticalWrapMode::Overflow);
  reflect::ClassBuilder<Text>("Text")
      .Doc("A graphic showing a string laid out in its rectangle, with rich-text markup")
      .Property("text", &Text::text, &Text::SetText)
      .Serialized()
      .Doc("The string shown")
      .Property("font", &Text::font, &Text::SetFont)
      .Serialized()
      .SetterReachesScripts()
      .Doc("The font's name; empty is the default font")
      .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
      .Serialized()
      .Doc("The size of the letters")
      .Property("fontStyle", &Text::fontStyle, &Text::SetFontStyle)
      .Serialized()
      .Doc("Bold, italic, both or neither")
      .Property("alignment", &Text::alignment, &Text::SetAlignment)
      .Serialized()
      .Doc("Where the text sits in the rectangle")
      .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
      .Serialized()
      .Doc("The distance between lines, as a multiple of the font's line height")
      .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText)
      .Serialized()
      .Doc("Whether markup tags in the text are applied (otherwise shown as typed)")
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow)
      .Serialized()
      .Doc("Whether lines too wide for the rectangle wrap")
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow)
      .Serialized()
      .Doc("Whether lines below the rectangle are cut off")
      .Property("preferredWidth", &Text::preferredWidth)
      .Doc("The width the text needs without wrapping, in canvas units")
      .Property("preferredHeight", &Text::preferredHeight)
      .Doc("The height the text needs at the rectangle's width, in canvas units")
      .Property("pixelsPerUnit", &Text::pixelsPerUnit)
      .Doc("Screen pixels per canvas unit the glyphs are drawn for (the canvas's scale)");
}

}  // namespace engine
