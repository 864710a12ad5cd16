// A font face loaded from font bytes (TrueType/OpenType, collections included) over FreeType:
// metrics and kerning at pixel sizes, and glyphs rasterised on first use into the shared
// glyph atlas, bold by emboldening the outline and italic by shearing it. Colour bitmap
// faces (colour emoji) are read too: their glyphs are scaled from the nearest strike.
// Fonts are found by name: registered bytes (from a bundle) first, then the application's
// Resources/Fonts/<name>.ttf|ttc|otf; the default font is used for a missing name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine::text {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

struct Glyph {
  float advance = 0;          // pixels from this pen position to the next
  int16_t left = 0, top = 0;  // bitmap corner from the pen on the baseline; top is upwards
  uint16_t width = 0, height = 0;
  uint16_t atlasX = 0, atlasY = 0;  // bitmap place in the atlas (pixels, rows top first)
  uint32_t index = 0;               // glyph index in the face (for kerning)
  bool color = false;               // drawn in its own colours (colour emoji), not tinted
};

struct FontMetrics {
  float ascender = 0;    // above the baseline, pixels
  float descender = 0;   // below the baseline, negative
  float lineHeight = 0;  // baseline to baseline
};

class Font {
 public:
  // Glyphs larger than this are rasterised at this size; callers scale their quads.
  static constexpr int kMaxRasterSize = 256;
  static constexpr const char* kDefaultName = "wqy-microhei";
  // Where the default font is looked for when Resources/Fonts has no copy.
  static constexpr const char* kSystemDefaultPath =
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  // The colour emoji font characters no text font has are drawn from, when present.
  static constexpr const char* kEmojiName = "NotoColorEmoji";
  static constexpr const char* kSystemEmojiPath =
      "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Null (and an error line) when FreeType cannot read the bytes.
  static std::shared_ptr<Font> FromBytes(std::string name, std::string bytes, int faceIndex = 0);
  static std::shared_ptr<Font> FromFile(std::string name, const std::string& path,
                                        int faceIndex = 0);

  const std::string& name() const { return name_; }
  bool HasCharacter(char32_t cp) const;
  // pixelSize in 1..kMaxRasterSize. The reference stays valid until the next GetGlyph call.
  const Glyph& GetGlyph(char32_t cp, int pixelSize, FontStyle style);
  FontMetrics GetMetrics(int pixelSize);
  // Kerning between two glyph indices in pixels at the size (0 without a kerning table).
  float GetKerning(uint32_t left, uint32_t right, int pixelSize) const;
  bool hasKerning() const { return hasKerning_; }

  // Font bytes under a name, ahead of Resources/Fonts (fonts that come out of bundles).
  static void Register(const std::string& name, std::string bytes);
  // The font of that name, or null when there is none.
  static std::shared_ptr<Font> Find(const std::string& name);
  // Resources/Fonts/wqy-microhei.ttc, else the system copy; null (an error once) when
  // neither exists.
  static std::shared_ptr<Font> Default();
  // Resources/Fonts/NotoColorEmoji.ttf, else the system copy; null when neither exists.
  static std::shared_ptr<Font> ColorEmoji();
  // The named font; an empty name is the default; a missing one is the default after a
  // warning (once per name).
  static std::shared_ptr<Font> Resolve(std::string_view name);
  // Forgets registered and cached fonts and the warnings given (tests).
  static void ClearRegistry();

 private:
  Font() = default;
  struct Impl;
  // A font over the face `open` makes from what `im` holds (defined where FreeType is).
  template <class OpenFace>
  static std::shared_ptr<Font> Make(std::string name, std::unique_ptr<Impl> im, OpenFace open);
  // A glyph of a colour bitmap face, scaled from its strike to pixelSize.
  void LoadColorGlyph(int pixelSize, Glyph& g);
  std::unique_ptr<Impl> impl_;
  std::string name_;
  bool hasKerning_ = false;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  uint64_t glyphsEpoch_ = 0;
};

}  // namespace engine::text
