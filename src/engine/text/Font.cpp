/*
 * Finds fonts by name, opens them with FreeType and rasterises their glyphs into a shared atlas.
 * Find looks among registered bytes first, then among files, and both ways end in Make, which
 * opens the face and decides between outlines and fixed colour strikes. GetGlyph then renders on
 * first use and caches the result per font. All fonts share the atlas, so a reset of it makes
 * every font's cached positions stale; an epoch number tells each font when to drop them. Fonts
 * are held by shared pointers and live on after the registry is cleared.
 */
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/runtime/Log.h"
#include "engine/runtime/Resources.h"
#include "engine/text/GlyphAtlas.h"

namespace engine::text {

namespace {

// Shared by every face; each face keeps it alive, so faces may outlive the registry.
struct Library {
  FT_Library lib = nullptr;
  Library() {
    // A null lib records the failed start; Make tests it before opening a face.
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

std::shared_ptr<Library> SharedLibrary() {
  static std::shared_ptr<Library> lib = std::make_shared<Library>();
  return lib;
}

struct Registry {
  // The bytes stay here after a font is made from them, so the font can be made again once its
  // loaded entry is gone.
  std::map<std::string, std::string> registered;        // name -> bytes
  std::map<std::string, std::shared_ptr<Font>> loaded;  // cache key -> font
  // Resources folder + name -> the font file found for it, so texts laid out again do not
  // look for the file again.
  std::map<std::string, std::shared_ptr<Font>> found;
  std::set<std::string> warned;
  bool defaultMissingLogged = false;
};

Registry& Reg() {
  static Registry r;
  return r;
}

// A font file read in pieces as FreeType asks for them (pread from an open descriptor), so
// only the tables and glyphs in use are in memory: the default CJK font is 5 MB, of which a
// game reads a few hundred KB. Mapping the file instead would keep every touched 64 KB run
// of it resident.
struct FileStream {
  // FreeType keeps the address of rec, and rec points back to this object, so a FileStream must
  // not move while a face uses it. Impl holds it by pointer for that reason.
  FT_StreamRec rec{};
  int fd = -1;

  ~FileStream() {
    if (fd >= 0) ::close(fd);
  }
  bool Open(const std::string& path) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files pass, since the size is taken from fstat and reads go to arbitrary
    // offsets. A descriptor opened before a failure is closed by the destructor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    rec.size = static_cast<unsigned long>(st.st_size);
    rec.descriptor.pointer = this;
    rec.read = Read;
    return true;
  }
  // FreeType's contract: a count of 0 is a seek (0 is success); otherwise the bytes read.
  static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                            unsigned long count) {
    auto* self = static_cast<FileStream*>(stream->descriptor.pointer);
    if (count == 0) return offset <= stream->size ? 0 : 1;
    unsigned long done = 0;
    while (done < count) {
      ssize_t n = ::pread(self->fd, buffer + done, count - done, static_cast<off_t>(offset + done));
      // A read interrupted by a signal is simply tried again. End of file or another error ends
      // the loop, and the short count tells FreeType that the read failed.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<unsigned long>(n);
    }
    return done;
  }
};

}  // namespace

struct Font::Impl {
  std::shared_ptr<Library> library;
  std::string bytes;                 // a face from memory is read from here for its whole life
  std::unique_ptr<FileStream> file;  // or from this file, which outlives the face
  FT_Face face = nullptr;
  // The pixel size last set on the face, 0 before the first. It spares a FreeType call when glyphs
  // of one size are loaded in a row.
  int currentSize = 0;
  // Colour bitmap faces have fixed strikes instead of outlines: glyphs come at strikePx and
  // are scaled to the size asked for.
  bool bitmapOnly = false;
  int strikePx = 0;
  std::map<int, FontMetrics> metrics;
  std::vector<uint8_t> scratch;

  ~Impl() {
    // The destructor body runs before the members are destroyed, so the face closes while its
    // bytes or file and the library still exist.
    if (face) FT_Done_Face(face);
  }
  bool SetSize(int px) {
    // A strike was selected when the font was made and stays selected; callers scale its results
    // themselves.
    if (bitmapOnly) return strikePx > 0;
    if (px == currentSize) return true;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) != 0) return false;
    currentSize = px;
    return true;
  }
};

Font::~Font() = default;

// The face is opened once the font holds its bytes (a face from memory reads them there).
template <class OpenFace>
std::shared_ptr<Font> Font::Make(std::string name, std::unique_ptr<Impl> held, OpenFace open) {
  auto lib = SharedLibrary();
  if (!lib->lib) {
    Log::Error("FreeType could not start");
    return nullptr;
  }
  std::shared_ptr<Font> font(new Font());  // the constructor is private to keep fonts shared
  // From here the font owns the face, so every early return below also closes it. The bytes are in
  // their final place before open runs, as a memory face keeps pointing at them.
  font->impl_ = std::move(held);
  Impl& im = *font->impl_;
  im.library = std::move(lib);
  FT_Error err = open(im.library->lib, im, &im.face);
  if (err != 0 || !im.face) {
    // Cleared so that the destructor does not close a face that failed to open.
    im.face = nullptr;
    Log::Error("Font \"" + name + "\" could not be read (FreeType error " + std::to_string(err) +
               ")");
    return nullptr;
  }
  if (!FT_IS_SCALABLE(im.face)) {
    // Without outlines, a face is accepted only if it has colour and at least one fixed size.
    if (!FT_HAS_COLOR(im.face) || !FT_HAS_FIXED_SIZES(im.face) || im.face->num_fixed_sizes < 1) {
      Log::Error("Font \"" + name + "\" has no outlines");
      return nullptr;
    }
    // The largest strike: scaled down, it stays sharp.
    int best = 0;
    for (int i = 1; i < im.face->num_fixed_sizes; ++i)
      if (im.face->available_sizes[i].y_ppem > im.face->available_sizes[best].y_ppem) best = i;
    if (FT_Select_Size(im.face, best) != 0) {
      Log::Error("Font \"" + name + "\" has no usable size");
      return nullptr;
    }
    im.bitmapOnly = true;
    // y_ppem counts 64ths of a pixel: 6976 gives 109.
    im.strikePx = static_cast<int>(im.face->available_sizes[best].y_ppem / 64);
  }
  // Character lookups pass Unicode code points, so the face's Unicode table has to be the selected
  // one.
  FT_Select_Charmap(im.face, FT_ENCODING_UNICODE);
  font->name_ = std::move(name);
  font->hasKerning_ = FT_HAS_KERNING(im.face);
  return font;
}

std::shared_ptr<Font> Font::FromBytes(std::string name, std::string bytes, int faceIndex) {
  auto im = std::make_unique<Impl>();
  im->bytes = std::move(bytes);
  // The lambda's im is the Impl already owned by the font, not the local pointer, which has been
  // moved from by then.
  return Make(std::move(name), std::move(im), [faceIndex](FT_Library lib, Impl& im, FT_Face* face) {
    return FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(im.bytes.data()),
                              static_cast<FT_Long>(im.bytes.size()), faceIndex, face);
  });
}

std::shared_ptr<Font> Font::FromFile(std::string name, const std::string& path, int faceIndex) {
  auto im = std::make_unique<Impl>();
  im->file = std::make_unique<FileStream>();
  if (!im->file->Open(path)) {
    Log::Error("Font file \"" + path + "\" could not be read");
    return nullptr;
  }
  return Make(std::move(name), std::move(im), [faceIndex](FT_Library lib, Impl& im, FT_Face* face) {
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &im.file->rec;
    return FT_Open_Face(lib, &args, faceIndex, face);
  });
}

bool Font::HasCharacter(char32_t cp) const {
  // Index 0 is FreeType's answer for a character the font lacks.
  return FT_Get_Char_Index(impl_->face, static_cast<FT_ULong>(cp)) != 0;
}

FontMetrics Font::GetMetrics(int pixelSize) {
  if (pixelSize <= 0) return {};
  // Larger sizes share the metrics of the largest raster size, so the cache has no entries beyond
  // it.
  pixelSize = std::min(pixelSize, kMaxRasterSize);
  auto it = impl_->metrics.find(pixelSize);
  if (it != impl_->metrics.end()) return it->second;
  FontMetrics m;
  if (impl_->SetSize(pixelSize)) {
    const FT_Size_Metrics& sm = impl_->face->size->metrics;
    // FreeType reports the strike's own metrics: with a strike of 100 and a size of 25, everything
    // is scaled by 0.25.
    const float k =
        impl_->bitmapOnly ? static_cast<float>(pixelSize) / static_cast<float>(impl_->strikePx) : 1;
    m.ascender = k * static_cast<float>(sm.ascender) / 64.0f;
    m.descender = k * static_cast<float>(sm.descender) / 64.0f;
    m.lineHeight = k * static_cast<float>(sm.height) / 64.0f;
    // Keeps a line at least as tall as its ascender and descender together; the descender is
    // normally negative, so subtracting it adds its depth.
    if (m.lineHeight < m.ascender - m.descender) m.lineHeight = m.ascender - m.descender;
  }
  // Stored even when setting the size failed, so a failing size yields zero metrics without
  // another try.
  impl_->metrics.emplace(pixelSize, m);
  return m;
}

float Font::GetKerning(uint32_t left, uint32_t right, int pixelSize) const {
  if (!hasKerning_ || left == 0 || right == 0) return 0;
  FT_Vector k{};
  // Unscaled kerning comes in font units and leaves the face's current size alone. With 2048 units
  // per em, -128 units at 32 pixels gives -2 pixels.
  if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return static_cast<float>(k.x) * static_cast<float>(pixelSize) /
         static_cast<float>(impl_->face->units_per_EM);
}

// The reference points into glyphs_, which a later call on this font may clear, so it should not
// be kept across calls.
const Glyph& Font::GetGlyph(char32_t cp, int pixelSize, FontStyle style) {
  static const Glyph kEmpty{};
  if (pixelSize <= 0 || pixelSize > kMaxRasterSize || cp > 0x10FFFF) return kEmpty;
  GlyphAtlas& atlas = GlyphAtlas::Get();
  // Another font may have caused the reset, so the check comes before every lookup.
  if (glyphsEpoch_ != atlas.resetEpoch()) {
    glyphs_.clear();
    glyphsEpoch_ = atlas.resetEpoch();
  }
  // The code point fills the low 21 bits, the size the 11 above and the style the rest. 'A' (65)
  // at size 32 in the style valued 0 gives 32 * 2097152 + 65 = 67108929. The range check above
  // keeps code points out of the size bits.
  const uint64_t key = static_cast<uint64_t>(cp) | (static_cast<uint64_t>(pixelSize) << 21) |
                       (static_cast<uint64_t>(style) << 32);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;

  Glyph g;
  Impl& im = *impl_;
  g.index = FT_Get_Char_Index(im.face, static_cast<FT_ULong>(cp));
  // Colour glyphs ignore the style, though each style still gets its own cache entry.
  if (im.bitmapOnly) {
    LoadColorGlyph(pixelSize, g);
    return glyphs_.emplace(key, g).first->second;
  }
  const bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
  const bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
  // When loading fails, the empty glyph is cached all the same, so it is not tried again on every
  // layout.
  if (im.SetSize(pixelSize) &&
      FT_Load_Glyph(im.face, g.index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = im.face->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (bold) {
        // The same strength FreeType's own emboldening uses: a 24th of the em.
        const FT_Pos strength =
            FT_MulFix(im.face->units_per_EM, im.face->size->metrics.y_scale) / 24;
        FT_Outline_Embolden(&slot->outline, strength);
        advance += strength;
      }
      if (italic) {
        // 16.16 fixed point: 0x366A is about 0.21, so a point 20 pixels above the baseline moves
        // some 4 pixels right. The advance is unchanged.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Outline_Transform(&slot->outline, &shear);
      }
    }
    // Set before rendering, so a space, which has no pixels, still moves the pen.
    g.advance = static_cast<float>(advance) / 64.0f;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const int pitch = bm.pitch;
        const uint8_t* rows = bm.buffer;
        // A negative pitch means the bottom row comes first in memory. Starting at the last stored
        // row, the pitch then steps down the image from its top.
        if (pitch < 0) rows += static_cast<ptrdiff_t>(-pitch) * (bm.rows - 1);
        GlyphAtlas::Place place;
        const uint64_t before = atlas.resetEpoch();
        if (atlas.Add(static_cast<int>(bm.width), static_cast<int>(bm.rows), rows, pitch, &place)) {
          g.left = static_cast<int16_t>(slot->bitmap_left);
          g.top = static_cast<int16_t>(slot->bitmap_top);
          g.width = static_cast<uint16_t>(bm.width);
          g.height = static_cast<uint16_t>(bm.rows);
          g.atlasX = static_cast<uint16_t>(place.x);
          g.atlasY = static_cast<uint16_t>(place.y);
        }
        // Adding may itself reset the atlas, which invalidates the glyphs cached so far. The new
        // glyph is entered only after this clear, so it is kept.
        if (atlas.resetEpoch() != before) {
          glyphs_.clear();
          glyphsEpoch_ = atlas.resetEpoch();
        }
      }
    }
  }
  return glyphs_.emplace(key, g).first->second;
}

namespace {

// Premultiplied BGRA strike pixels, box-filtered down to w × h straight-alpha RGBA.
std::vector<uint8_t> ScaleBgra(const FT_Bitmap& bm, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
  const uint8_t* rows = bm.buffer;
  if (bm.pitch < 0) rows += static_cast<ptrdiff_t>(-bm.pitch) * (sh - 1);
  for (int y = 0; y < h; ++y) {
    // Each target row averages its own span of source rows: 4 rows into 2 gives 0-1 and 2-3. The
    // max keeps a span at least one row high when the glyph is enlarged.
    const int y0 = y * sh / h, y1 = std::max(y0 + 1, (y + 1) * sh / h);
    for (int x = 0; x < w; ++x) {
      const int x0 = x * sw / w, x1 = std::max(x0 + 1, (x + 1) * sw / w);
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* p = rows + static_cast<ptrdiff_t>(sy) * bm.pitch + x0 * 4;
        for (int sx = x0; sx < x1; ++sx, p += 4)
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
      }
      const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      const uint32_t a = sum[3] / n;
      uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
      o[3] = static_cast<uint8_t>(a);
      for (int c = 0; c < 3; ++c) {
        // BGRA to RGBA, and the colour no longer multiplied by the coverage.
        const uint32_t v = a ? std::min<uint32_t>(255, sum[2 - c] / n * 255 / a) : 255;
        o[c] = static_cast<uint8_t>(v);
      }
    }
  }
  return out;
}

}  // namespace

void Font::LoadColorGlyph(int pixelSize, Glyph& g) {
  Impl& im = *impl_;
  // A missing character leaves g without size or advance, so no placeholder box is drawn from a
  // colour font.
  if (g.index == 0 || FT_Load_Glyph(im.face, g.index, FT_LOAD_COLOR) != 0) return;
  FT_GlyphSlot slot = im.face->glyph;
  const float k = static_cast<float>(pixelSize) / static_cast<float>(im.strikePx);
  g.advance = k * static_cast<float>(slot->advance.x) / 64.0f;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_BGRA) return;
  // At least one pixel each way, so a very small size still yields a bitmap.
  const int w = std::max(1, static_cast<int>(std::lround(bm.width * k)));
  const int h = std::max(1, static_cast<int>(std::lround(bm.rows * k)));
  std::vector<uint8_t> rgba = ScaleBgra(bm, w, h);
  GlyphAtlas& atlas = GlyphAtlas::Get();
  GlyphAtlas::Place place;
  const uint64_t before = atlas.resetEpoch();
  if (atlas.AddColor(w, h, rgba.data(), w * 4, &place)) {
    g.left = static_cast<int16_t>(std::lround(slot->bitmap_left * k));
    g.top = static_cast<int16_t>(std::lround(slot->bitmap_top * k));
    g.width = static_cast<uint16_t>(w);
    g.height = static_cast<uint16_t>(h);
    g.atlasX = static_cast<uint16_t>(place.x);
    g.atlasY = static_cast<uint16_t>(place.y);
    g.color = true;
  }
  // The caller adds g to the cache after this returns, so clearing here drops only the older
  // glyphs.
  if (atlas.resetEpoch() != before) {
    glyphs_.clear();
    glyphsEpoch_ = atlas.resetEpoch();
  }
}

void Font::Register(const std::string& name, std::string bytes) {
  Registry& r = Reg();
  r.registered[name] = std::move(bytes);
  // The next Find makes a font from the new bytes. Holders of the old font keep it, and its own
  // copy of the bytes, until they let go.
  r.loaded.erase("registered:" + name);
}

std::shared_ptr<Font> Font::Find(const std::string& name) {
  Registry& r = Reg();
  if (name.empty()) return nullptr;
  // Only successes are cached, so a failed load is tried again at the next call. File fonts are
  // keyed by path, so "Title" and "Title.ttf" can share one font.
  auto load = [&r](const std::string& key, auto make) -> std::shared_ptr<Font> {
    auto it = r.loaded.find(key);
    if (it != r.loaded.end()) return it->second;
    std::shared_ptr<Font> f = make();
    if (f) r.loaded.emplace(key, f);
    return f;
  };
  // A registered name hides any file of that name, even when its bytes cannot be read.
  if (auto it = r.registered.find(name); it != r.registered.end())
    return load("registered:" + name, [&] { return FromBytes(name, it->second); });
  // The folder is part of the key, so a change of resources folder leads to a new search.
  std::string foundKey = Resources::Folder() + '\n' + name;
  if (auto it = r.found.find(foundKey); it != r.found.end()) return it->second;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(Resources::Folder()) / "Fonts";
  std::vector<std::filesystem::path> candidates;
  // A dot in a name need not mark a font extension: "Title.v2" is tried as it stands, then as
  // "Title.v2.ttf" and so on.
  if (std::filesystem::path(name).has_extension()) candidates.push_back(dir / name);
  for (const char* ext : {".ttf", ".ttc", ".otf"}) candidates.push_back(dir / (name + ext));
  if (name == kDefaultName) candidates.emplace_back(kSystemDefaultPath);
  if (name == kEmojiName) candidates.emplace_back(kSystemEmojiPath);
  for (const auto& p : candidates) {
    // The first existing file decides the result, also when it fails to load. The error_code form
    // reports a missing path as false without throwing.
    if (std::filesystem::is_regular_file(p, ec)) {
      std::shared_ptr<Font> f = load(p.string(), [&] { return FromFile(name, p.string()); });
      if (f) r.found.emplace(foundKey, f);
      return f;
    }
  }
  return nullptr;
}

std::shared_ptr<Font> Font::Default() {
  std::shared_ptr<Font> f = Find(kDefaultName);
  if (!f && !Reg().defaultMissingLogged) {
    Reg().defaultMissingLogged = true;
    Log::Error(std::string("Default font \"") + kDefaultName +
               "\" not found in Resources/Fonts or " + kSystemDefaultPath);
  }
  return f;
}

std::shared_ptr<Font> Font::ColorEmoji() { return Find(kEmojiName); }

std::shared_ptr<Font> Font::Resolve(std::string_view name) {
  if (name.empty()) return Default();
  std::string n(name);
  if (auto f = Find(n)) return f;
  // insert reports whether the name is new, so a text laid out every frame warns once per missing
  // font.
  if (Reg().warned.insert(n).second)
    Log::Warning("Font \"" + n + "\" not found; using the default font");
  return Default();
}

// Fonts still held elsewhere go on working. The warning marks are reset too, so a font that is
// still missing is reported again.
void Font::ClearRegistry() {
  Registry& r = Reg();
  r.registered.clear();
  r.loaded.clear();
  r.found.clear();
  r.warned.clear();
  r.defaultMissingLogged = false;
}

}  // namespace engine::text
