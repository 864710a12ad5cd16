// Camera: an orthographic 2D view of the scene. Enabled cameras draw, in ascending depth, the
// scene's renderers on the layers of their culling mask and the canvases laid out for them,
// in one order (engine/object/SortedRenderer.h); the first clears the frame to its background
// colour. Also converts points between the world and the screen.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Component.h"

namespace engine {

class Camera final : public Component {
  GS_OBJECT(Camera, Component)

 public:
  // The draw-list order of the scene pass (renderers and camera canvases, sorted together by
  // their keys): below every overlay canvas.
  static constexpr int kScenePassOrder = 0;

  float orthographicSize = 5;  // half the view's height, in world units
  float depth = 0;             // cameras draw in ascending depth
  Color backgroundColor{49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 1};
  int cullingMask = -1;  // bit n set: objects on layer n are drawn

  bool orthographic() const { return true; }
  // The screen's width over its height.
  float aspect() const;
  int pixelWidth() const;
  int pixelHeight() const;

  // Screen points are in pixels from the bottom-left corner, y up; their z is the distance
  // in world units in front of the camera (along its forward axis).
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // Viewport points run from (0,0) at the bottom-left to (1,1) at the top-right.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;

  // The enabled camera of lowest depth (of equal depths, the first enabled); null when none.
  static Camera* main();
  // Enabled cameras, in the order they were enabled.
  static const std::vector<Camera*>& allCameras();
  // Enabled cameras in the order they draw: ascending depth, equal depths as enabled. A
  // camera's index here is the pass of its draw commands.
  static std::vector<Camera*> InDrawingOrder();
  // Changes whenever what the cameras draw in could: their set, order, masks or colour.
  static uint64_t DrawingRevision();

  ~Camera() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
