/*
 * Packs glyph bitmaps side by side on horizontal shelves of one texture. Both public adds run
 * through AddPixels, which looks for a place, grows the texture until one turns up, starts over
 * once it is at its largest, and then copies the rows in. Growing keeps pixel places but makes
 * normalised coordinates stale, while starting over loses both, hence two epochs. Listeners run
 * last, when pixels and epochs are up to date.
 */
#include "engine/text/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/assets/Asset.h"
#include "engine/object/World.h"

namespace engine::text {

namespace {
constexpr int kPadding = 1;  // between glyphs, so filtering never bleeds a neighbour in

// Leaves white with zero alpha: coverage glyphs write the alpha byte alone and rely on the white
// already being there.
void Clear(Texture2D& t, int w, int h) {
  t.width = w;
  t.height = h;
  t.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 0; i < t.pixels.size(); i += 4)
    t.pixels[i] = t.pixels[i + 1] = t.pixels[i + 2] = 255;
}
}  // namespace

namespace {
// A plain bool has no destructor, so it can still be read after the atlas is destroyed.
bool gAtlasGone = false;
}

bool GlyphAtlas::Alive() { return !gAtlasGone; }

GlyphAtlas::~GlyphAtlas() { gAtlasGone = true; }

GlyphAtlas& GlyphAtlas::Get() {
  // The world must outlive the atlas texture (an engine object): make sure it exists first.
  World::Get();
  static GlyphAtlas atlas;
  return atlas;
}

GlyphAtlas::GlyphAtlas() : texture_(std::make_unique<Texture2D>()) {
  texture_->SetName("Font Texture");
  Clear(*texture_, kInitialSize, kInitialSize);
}

int GlyphAtlas::width() const { return texture_->width; }
int GlyphAtlas::height() const { return texture_->height; }

bool GlyphAtlas::TryPlace(int w, int h, Place* out) {
  const int W = texture_->width, H = texture_->height - kReserved;
  // The shelf with the least wasted height that has room.
  Shelf* best = nullptr;
  for (Shelf& s : shelves_) {
    // Padding is charged on the right, so a glyph 10 wide needs 11 free columns.
    if (s.height >= h && s.x + w + kPadding <= W && (!best || s.height < best->height)) best = &s;
  }
  // A shelf much taller than the glyph wastes space; open a new one when there is room.
  if (best && best->height > h * 2 && h > 4 && nextShelfY_ + h + kPadding <= H) best = nullptr;
  if (!best) {
    if (nextShelfY_ + h + kPadding > H || w + kPadding > W) return false;
    shelves_.push_back({nextShelfY_, h, 0});
    nextShelfY_ += h + kPadding;
    best = &shelves_.back();
  }
  out->x = best->x;
  out->y = best->y;
  best->x += w + kPadding;
  return true;
}

// Doubles the shorter side, width first when they are equal: 512 × 512, 1024 × 512, 1024 × 1024.
// The rows are copied one by one because the stride may change, but each pixel keeps its x and y,
// so shelves and cached places stay valid.
void GlyphAtlas::Grow() {
  Texture2D& t = *texture_;
  const int oldW = t.width, oldH = t.height;
  const int newW = oldW <= oldH ? oldW * 2 : oldW;
  const int newH = oldW <= oldH ? oldH : oldH * 2;
  std::vector<uint8_t> old = std::move(t.pixels);
  Clear(t, newW, newH);
  for (int y = 0; y < oldH; ++y)
    std::memcpy(&t.pixels[static_cast<size_t>(y) * newW * 4],
                &old[static_cast<size_t>(y) * oldW * 4], static_cast<size_t>(oldW) * 4);
}

void GlyphAtlas::StartOver() {
  Clear(*texture_, kInitialSize, kInitialSize);
  shelves_.clear();
  nextShelfY_ = 0;
  ++resetEpoch_;
}

bool GlyphAtlas::Add(int w, int h, const uint8_t* coverage, int pitch, Place* out) {
  return AddPixels(w, h, coverage, pitch, false, out);
}

bool GlyphAtlas::AddColor(int w, int h, const uint8_t* rgba, int pitch, Place* out) {
  return AddPixels(w, h, rgba, pitch, true, out);
}

bool GlyphAtlas::AddPixels(int w, int h, const uint8_t* src0, int pitch, bool rgba, Place* out) {
  // Refused before any growth, since a bitmap this large would otherwise wipe the atlas for
  // nothing.
  if (w < 0 || h < 0 || w + kPadding > kMaxSize || h + 2 * kPadding + kReserved > kMaxSize)
    return false;
  bool changed = false;
  bool placed = TryPlace(w, h, out);
  while (!placed && (texture_->width < kMaxSize || texture_->height < kMaxSize)) {
    Grow();
    changed = true;
    placed = TryPlace(w, h, out);
  }
  if (!placed) {
    StartOver();
    changed = true;
    placed = TryPlace(w, h, out);
  }
  if (!placed) return false;
  Texture2D& t = *texture_;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &t.pixels[(static_cast<size_t>(out->y + y) * t.width + out->x) * 4];
    const uint8_t* src = src0 + static_cast<ptrdiff_t>(y) * pitch;
    if (rgba)
      std::memcpy(row, src, static_cast<size_t>(w) * 4);
    else
      for (int x = 0; x < w; ++x) row[x * 4 + 3] = src[x];
  }
  t.MarkPixelsChanged();
  // One bump covers however many doublings it took.
  if (changed) {
    ++layoutEpoch_;
    Notify();
  }
  return true;
}

int GlyphAtlas::AddChangeListener(std::function<void()> fn) {
  listeners_.emplace_back(nextListener_, std::move(fn));
  return nextListener_++;
}

void GlyphAtlas::RemoveChangeListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void GlyphAtlas::Notify() {
  // A copy is walked, so a listener may add or remove listeners without upsetting the loop.
  auto copy = listeners_;
  for (auto& [id, fn] : copy) fn();
}

void GlyphAtlas::Reset() {
  StartOver();
  ++layoutEpoch_;
  texture_->MarkPixelsChanged();
  Notify();
}

}  // namespace engine::text
