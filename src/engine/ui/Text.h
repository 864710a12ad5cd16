// Text: a graphic that shows a string laid out by the text engine (font, size, style,
// alignment, wrapping, rich-text markup), one glyph quad per visible character. It reports
// its preferred size to layout groups and content size fitters.
#pragma once

#include <memory>
#include <string>

#include "engine/text/TextGenerator.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutController.h"

namespace engine {

class Text : public Graphic, public ILayoutElement {
  GS_OBJECT(Text, Graphic)

 public:
  using FontStyle = text::FontStyle;
  using TextAnchor = text::TextAnchor;
  using HorizontalWrapMode = text::HorizontalWrapMode;
  using VerticalWrapMode = text::VerticalWrapMode;

  Text();
  ~Text() override;

  const std::string& text() const { return text_; }
  virtual void SetText(std::string value);
  // The font's name (see text::Font::Resolve); empty is the default font.
  const std::string& font() const { return fontName_; }
  void SetFont(std::string name);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int v);
  FontStyle fontStyle() const { return fontStyle_; }
  void SetFontStyle(FontStyle v);
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor v);
  float lineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float v);
  bool supportRichText() const { return richText_; }
  void SetSupportRichText(bool v);
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode v);
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode v);

  // The font face the text draws with (null: no font at all).
  const std::shared_ptr<text::Font>& fontAsset() const;
  // Target pixels per canvas unit: the canvas's scale factor (1 without a canvas).
  float pixelsPerUnit() const;
  // The settings the text lays itself out with in a rectangle of the given size.
  text::TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
  // The layout of the last mesh build (output units = canvas units × pixelsPerUnit).
  const text::TextGenerator& cachedTextGenerator() const { return generator_; }
  text::TextGenerator& cachedTextGenerator() { return generator_; }
  // A second generator for size queries, so they leave the mesh's layout alone.
  text::TextGenerator& cachedTextGeneratorForLayout() { return layoutGenerator_; }

  const Texture2D* mainTexture() const override;

  // ILayoutElement, in canvas units.
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float minWidth() const override { return 0; }
  float preferredWidth() const override;
  float flexibleWidth() const override { return -1; }
  float minHeight() const override { return 0; }
  float preferredHeight() const override;
  float flexibleHeight() const override { return -1; }
  int layoutPriority() const override { return 0; }

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;
  void OnEnable() override;
  void OnDisable() override;
  // Glyphs are rasterised for the canvas's scale: a new canvas (or scale) means new quads.
  void OnCanvasHierarchyChanged() override;

 private:
  void Changed();

  std::string text_;
  std::string fontName_;
  int fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  float lineSpacing_ = 1;
  bool richText_ = true;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;

  mutable std::shared_ptr<text::Font> font_;
  mutable bool fontResolved_ = false;
  text::TextGenerator generator_;
  mutable text::TextGenerator layoutGenerator_;
  int atlasListener_ = 0;
};

}  // namespace engine
