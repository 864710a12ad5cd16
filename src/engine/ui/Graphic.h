// Graphic: the base of everything drawn on a canvas. A graphic builds its mesh (in its
// RectTransform's local space) only when marked dirty; the UI system rebuilds dirty meshes
// once per frame and the canvas batcher draws the stored meshes. Mesh modifiers
// (BaseMeshEffect components on the same object) rework the mesh in component order.
// Graphics are maskable: a RectMask2D above clips and culls them, a Mask above clips them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "engine/object/Handle.h"
#include "engine/ui/Material.h"
#include "engine/ui/UIBehaviour.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/VertexHelper.h"

namespace engine {

class Canvas;
class RectMask2D;
class Texture2D;

// Listeners told when a graphic starts or stops being culled (argument: culled now).
class CullStateChangedEvent {
 public:
  int AddListener(std::function<void(bool)> fn);
  void RemoveListener(int id);
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke(bool culled);
  size_t listenerCount() const { return listeners_.size(); }

 private:
  std::vector<std::pair<int, std::function<void(bool)>>> listeners_;
  int nextId_ = 1;
};

// The per-graphic draw state the batcher reads.
// Both colour and alpha multiply the mesh's vertex colours when drawing, without a mesh
// rebuild (tints and fades).
struct CanvasRenderer {
  bool cull = false;  // culled graphics are not drawn
  float alpha = 1;
  Color color;  // white
  // Written through the setters, so the drawn frame notices.
  float GetAlpha() const { return alpha; }
  void SetAlpha(float a) {
    if (a != alpha) UISystem::NoteVisualChange();
    alpha = a;
  }
  Color GetColor() const { return color; }
  void SetColor(Color c) {
    if (!(c == color)) UISystem::NoteVisualChange();
    color = c;
  }
};

class Graphic : public UIBehaviour {
  GS_OBJECT(Graphic, UIBehaviour)

 public:
  ~Graphic() override;

  Color color() const { return color_; }
  void SetColor(Color c);
  // Null draws with the default material.
  const std::shared_ptr<Material>& material() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> m);
  // The shader look the batcher uses.
  render::Shader drawShader() const {
    return material_ ? material_->look() : render::Shader::Default;
  }
  // Scripts and layouts write it through its property, which tells a still pointer's hover
  // to look again; C++ that writes it directly calls UISystem::NoteVisualChange().
  bool raycastTarget = true;
  bool maskable() const { return maskable_; }
  void SetMaskable(bool v);

  CanvasRenderer& canvasRenderer() { return canvasRenderer_; }
  const CanvasRenderer& canvasRenderer() const { return canvasRenderer_; }

  // The texture the mesh samples; null draws untextured (white texels).
  virtual const Texture2D* mainTexture() const { return nullptr; }
  // The enclosing canvas (null when none is above).
  Canvas* canvas() const;

  void SetAllDirty();
  virtual void SetVerticesDirty();
  virtual void SetMaterialDirty();
  virtual void SetLayoutDirty();
  bool verticesDirty() const { return verticesDirty_; }

  // Builds the mesh now (the UI system calls this for dirty graphics).
  void Rebuild();
  const UIMesh& mesh() const { return mesh_; }
  // How many times this graphic's mesh was built (tests, profiling).
  uint64_t meshRebuildCount() const { return meshRebuilds_; }

  // The pixel-aligned rect the mesh covers in local space.
  Rect GetPixelAdjustedRect() const;

  // True when the screen point (bottom-left origin) hits this graphic's own shape. The
  // raycaster has already checked the rectangle, activity, groups and clipping.
  virtual bool Raycast(Vector2 screenPoint) const;

  // Rectangular clipping. The UI calls these; derived widgets that manage their own clip
  // registration override them.
  // Finds the RectMask2D to register with (the nearest enabled one above, when maskable and
  // active) and moves the registration there.
  virtual void RecalculateClipping();
  // A Mask above appeared, went away or changed.
  virtual void RecalculateMasking();
  // Called by the registered RectMask2D with its clip rect (screen pixels, bottom-left
  // origin) when the graphic, the mask or an object above either moved or resized, and once
  // after registering; culls the graphic when it lies entirely outside.
  virtual void Cull(Rect clipRect, bool validRect);
  // Called by the registered RectMask2D when its clip rect changes.
  virtual void SetClipRect(Rect clipRect, bool validRect);
  // The RectMask2D this graphic is registered with.
  RectMask2D* parentRectMask() const;
  Rect clipRect() const { return clipRect_; }
  bool clipRectValid() const { return clipValid_; }

  CullStateChangedEvent onCullStateChanged;

 protected:
  Graphic() = default;

  // Fills vh with this graphic's mesh; the default is one quad over the rect in `color`.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // Changes the cull flag when it differs, then raises onCullStateChanged and
  // OnCullingChanged.
  void UpdateCull(bool cull);
  virtual void OnCullingChanged();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnRectTransformDimensionsChange() override;
  void OnTransformParentChanged() override;
  void OnCanvasHierarchyChanged() override;

  // Moves the RectMask2D registration to m (null: none).
  void SetParentRectMask(RectMask2D* m);

  Color color_;

 private:
  std::shared_ptr<Material> material_;
  bool maskable_ = true;
  bool verticesDirty_ = false;
  bool queued_ = false;
  CanvasRenderer canvasRenderer_;
  UIMesh mesh_;
  uint64_t meshRebuilds_ = 0;
  Handle<RectMask2D> parentRectMask_;
  // The RectMask2D whose list holds this graphic (whoever registered it); set by the mask.
  RectMask2D* clippedBy_ = nullptr;
  // Its place in that mask's list of unculled graphics (-1: not there).
  int unculledSlot_ = -1;
  Rect clipRect_;
  bool clipValid_ = false;
  friend class UISystem;
  friend class RectMask2D;
};

}  // namespace engine
