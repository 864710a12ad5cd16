// Flattens canvases into what the renderer and the raycaster need: the sorting canvases of
// the frame in drawing order, and for each the graphics in hierarchy order with their clip
// rect and CanvasGroup state; and turns them into draw-list commands (target pixels, y down),
// merging consecutive graphics that share texture, shader and clip.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/render/DrawList.h"

namespace engine {

class Canvas;
class Graphic;

class CanvasBatcher {
 public:
  struct Item {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;  // the sorting canvas
    Rect clip;                 // screen pixels, bottom-left origin
    bool clipped = false;      // clip applies
    bool clipEmpty = false;    // clipped away entirely
    bool visible = true;       // false for a mask graphic that is not shown
    float alpha = 1;           // CanvasGroup alpha
    bool interactable = true;
    bool blocksRaycasts = true;
    int depth = 0;  // drawing order over the frame
  };

  // The canvases that sort on their own (roots and overriding nested canvases), in drawing
  // order: screen-space-camera ones when `overlay` is false, else overlay ones.
  static std::vector<Canvas*> SortedCanvases(bool overlay);
  // Appends the graphics drawn in this sorting canvas, numbering them from depth.
  static void Collect(Canvas* canvas, std::vector<Item>& out, int& depth);
  // Every item of the frame, camera canvases first, then overlay ones.
  static std::vector<Item> CollectAll();
  // Appends the canvases of one pass to the draw list.
  static void Emit(render::DrawList& list, bool overlay);
};

}  // namespace engine
