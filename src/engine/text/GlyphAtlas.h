// The glyph atlas every font rasterises into: one RGBA8 texture (white, coverage in alpha;
// colour glyphs in their own colours) packed in shelves. It grows by doubling when full; at its
// largest size it starts over. Meshes hold normalised texture coordinates, so whoever keeps glyph
// quads listens for changes of size (and for restarts, after which glyphs must be fetched again).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Texture2D;
}

namespace engine::text {

class GlyphAtlas {
 public:
  static constexpr int kInitialSize = 512;
  static constexpr int kMaxSize = 4096;
  // The bottom rows stay transparent, so texture coordinate (0, 0) (the bottom-left corner,
  // as interface meshes count) draws nothing.
  static constexpr int kReserved = 2;

  static GlyphAtlas& Get();
  // False once the atlas is gone at program exit (objects destroyed after it ask this).
  static bool Alive();
  ~GlyphAtlas();

  Texture2D* texture() const { return texture_.get(); }
  int width() const;
  int height() const;
  // Bumped when the size changes or the atlas starts over: texture coordinates made before
  // are stale.
  uint64_t layoutEpoch() const { return layoutEpoch_; }
  // Bumped when the atlas starts over: cached glyph places are gone.
  uint64_t resetEpoch() const { return resetEpoch_; }

  struct Place {
    int x = 0, y = 0;
  };
  // Finds room for a w × h bitmap and copies its coverage (rows top first, `pitch` bytes
  // apart) in. False when the bitmap is larger than the largest atlas; the atlas may have
  // grown or started over meanwhile.
  bool Add(int w, int h, const uint8_t* coverage, int pitch, Place* out);
  // The same for a colour glyph: straight-alpha RGBA rows, drawn as they are.
  bool AddColor(int w, int h, const uint8_t* rgba, int pitch, Place* out);

  // Called after layoutEpoch changed (the atlas grew or started over).
  int AddChangeListener(std::function<void()> fn);
  void RemoveChangeListener(int id);

  // Back to an empty atlas of the initial size (tests).
  void Reset();

 private:
  GlyphAtlas();
  struct Shelf {
    int y = 0, height = 0, x = 0;
  };
  bool AddPixels(int w, int h, const uint8_t* src, int pitch, bool rgba, Place* out);
  bool TryPlace(int w, int h, Place* out);
  void Grow();
  void StartOver();
  void Notify();

  std::unique_ptr<Texture2D> texture_;
  std::vector<Shelf> shelves_;
  int nextShelfY_ = 0;
  uint64_t layoutEpoch_ = 0;
  uint64_t resetEpoch_ = 0;
  int nextListener_ = 1;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
};

}  // namespace engine::text
