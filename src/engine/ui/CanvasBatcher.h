// Flattens canvases into what the renderer and the raycaster need: the sorting canvases of
// the frame in drawing order, and for each the graphics in hierarchy order with their clip
// rect and CanvasGroup state; and turns them into draw-list commands (target pixels, y down),
// merging consecutive graphics that share texture, shader, clip and stencil use. A Mask whose
// graphic has a texture also clips to that texture's alpha shape through a stencil bit per
// nesting level (eight levels; deeper ones clip to rectangles only).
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
    // The stencil bit of the innermost Mask above that clips to its sprite's shape (0: none).
    uint8_t stencilTest = 0;
    // Set on a Mask's own graphic when the mask clips to its shape: the bit it writes, and
    // the bit of the shape mask above it that the write stays inside (whether or not the
    // graphic itself is maskable), so nested shapes intersect.
    uint8_t stencilWrite = 0;
    uint8_t stencilWithin = 0;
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
