#include "shell/ui/depth/UIDepth.h"

#include "engine/object/GameObject.h"
#include "engine/object/SortedRenderer.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Bind.h"
#include "engine/ui/Canvas.h"
#include "shell/util/UtilRect.h"

using engine::Canvas;

namespace {

// The canvas a panel's depth is relative to: found from the parent up, so a canvas this
// component adds on its own object never counts as its own reference.
Canvas* EnclosingCanvas(const engine::Component& c) {
  return LuaFramework::UtilRect::GetRootCanvas(c.transform()->parent());
}

// The canvas on the object that is not already on its way out.
Canvas* LiveCanvasOn(engine::GameObject* go) {
  for (engine::Component* c : go->GetComponents(engine::reflect::TypeOf<Canvas>()))
    if (!c->IsDestroyPending()) return static_cast<Canvas*>(c);
  return nullptr;
}

}  // namespace

void UIDepth::SetOrder(int value) {
  isOffset = true;
  order = value;
  UpdatLayer();
}

void UIDepth::Start() { UpdatLayer(); }

// Applied again once in the first update: renderers and canvases that layouts or scripts set
// up in their own Start, after this one, get the values too.
void UIDepth::Update() {
  if (updated) return;
  updated = true;
  UpdatLayer();
}

void UIDepth::OnDestroy() { RemoveAddedCanvas(); }

void UIDepth::RemoveAddedCanvas() {
  if (Canvas* c = addedCanvas_.Get(); c && !c->IsDestroyPending()) engine::Object::Destroy(c);
  addedCanvas_ = nullptr;
  hadAddCanvas = false;
}

void UIDepth::UpdatLayer() {
  Canvas* enclosing = EnclosingCanvas(*this);
  int targetOrder = order;
  int layer = 0;
  if (enclosing) {
    layer = enclosing->sortingLayerID();
    if (isOffset) targetOrder = enclosing->sortingOrder() + order;
  }
  engine::GameObject* go = gameObject();
  if (isUI) {
    Canvas* own = LiveCanvasOn(go);
    if (!own) {
      own = go->AddComponent<Canvas>();
      addedCanvas_ = own;
      hadAddCanvas = true;
    }
    own->SetOverrideSorting(true);
    own->SetSortingOrder(targetOrder);
    own->SetSortingLayerID(layer);
    return;
  }
  if (hadAddCanvas) RemoveAddedCanvas();
  for (engine::SortedRenderer* r : go->GetComponentsInChildren<engine::SortedRenderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    r->SetSortingLayerID(layer);
    r->sortingOrder = targetOrder;
  }
  const int base = enclosing ? enclosing->sortingOrder() : 0;
  for (UIDepthOrder* o : go->GetComponentsInChildren<UIDepthOrder>())
    if (o->isActiveAndEnabled()) o->UpdatLayer(base, order);
}

void UIDepthOrder::UpdatLayer(int baseOrder, int addOrder) {
  auto* r = gameObject()->GetComponent<engine::SortedRenderer>();
  if (!r) return;
  r->sortingOrder = (isOffset ? baseOrder + addOrder : baseOrder) + order;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<UIDepth>("UIDepth")
      .Doc(
          "Sets the sorting order of the renderers below it, or of a canvas on its object, "
          "relative to the enclosing canvas")
      .Field("isOffset", &UIDepth::isOffset)
      .Doc("Whether order is added to the enclosing canvas's sorting order")
      .Field("order", &UIDepth::order)
      .Doc("The sorting order, or the offset from the enclosing canvas's when isOffset is set")
      .Field("isUI", &UIDepth::isUI)
      .Doc("Sort a canvas on this object (added when missing) instead of the renderers below")
      .Property("Order", nullptr, &UIDepth::SetOrder)
      .NotSerialized()
      .ReachesScripts()
      .Doc("Switches to an offset from the enclosing canvas and applies it at once");
  engine::reflect::ClassBuilder<UIDepthOrder>("UIDepthOrder")
      .Hidden()
      .Doc("Puts the renderer on its object a fixed step above what the UIDepth above it sets")
      .Field("isOffset", &UIDepthOrder::isOffset)
      .NotScripted()
      .Doc("Whether the UIDepth's order is added on top of the canvas order")
      .Field("order", &UIDepthOrder::order)
      .NotScripted()
      .Doc("This renderer's own step");
}
