// The per-frame interface work, run in FramePhase::Layout: canvas sizes and scalers, queued
// layout rebuilds, rectangular clipping and the rebuild of dirty graphic meshes; and the
// draw-list producer that batches every canvas. Nothing is rebuilt when nothing changed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class Graphic;
class RectTransform;

class UISystem {
 public:
  // Queues the layout below rect for the next layout pass. The rebuild starts at the
  // top-most layout group of the chain of parents that have one.
  static void MarkLayoutForRebuild(RectTransform* rect);
  // Queues a graphic's mesh for the next rebuild pass (Graphic::SetVerticesDirty does).
  static void RegisterGraphicForRebuild(Graphic* g);
  // A graphic was registered with a RectMask2D (the mask calls this): the culling index of a
  // moving subtree holding it takes it in.
  static void NoteClippableAdded(Graphic* g);
  // How many moving subtrees keep a culling index now (each goes with its root object).
  static size_t IndexedSubtreeCount();

  // Runs the whole pass now (the frame loop does this once per frame).
  static void Update();
  // The layout pass alone: computes the queued layouts (elements children first, then
  // controllers parents first, horizontal before vertical).
  static void RebuildLayouts();
  // True while the layout pass runs (size changes then need no further layout request).
  static bool IsRebuildingLayout();
  // Numbers the layout passes (each RebuildLayouts that has work is one).
  static uint64_t LayoutPassNumber();

  // Adds the frame system and the draw-list producer when the first canvas is enabled, and
  // removes them when the last one goes (so a reset engine starts clean).
  static void Attach();
  static void Detach();

  // The draw-list orders of the two canvas passes: screen-space-camera canvases, which sort
  // with the scene's renderers in the scene pass's order (engine/render/Camera.h), and
  // overlay canvases (overlay always on top).
  static constexpr int kCameraCanvasOrder = 0;
  static constexpr int kOverlayOrder = 1000;

  // Changes whenever what the canvases draw may have changed: moves, meshes, culling,
  // tints, groups, masks, sorting, what is enabled. The canvases' draw-list producers give it
  // as their revision, so a frame where nothing changed is not built again.
  static uint64_t visualRevision() { return visualRevision_; }
  static void NoteVisualChange() { ++visualRevision_; }

  struct Stats {
    uint64_t layoutRebuilds = 0;  // layout roots computed
    uint64_t meshRebuilds = 0;    // graphic meshes built
    uint64_t frames = 0;          // passes run
  };
  static const Stats& stats();
  static void ResetStats();

 private:
  static void RebuildMeshes();
  static inline uint64_t visualRevision_ = 0;
};

}  // namespace engine
