/*
 * Finds, copies, clears and relabels objects in the scene tree, accepting null objects throughout.
 * The GameObject forms of Child and Peer go through TransformOf to the Transform forms, and Peer
 * is Child started one level up. SetObjectLayer and CopyLayer differ only in where the layer comes
 * from, and share SetLayerDown for the walk. The registration wraps the overloaded methods in
 * lambdas that take the path as an owned string.
 */
#include "shell/util/UtilScene.h"

#include <vector>

#include "engine/object/Instantiate.h"
#include "engine/object/ObjectLayer.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/reflect/Bind.h"
#include "shell/util/Util.h"

namespace LuaFramework {

using engine::GameObject;
using engine::Transform;

namespace {

Transform* TransformOf(GameObject* go) { return go ? go->transform() : nullptr; }

// go and its active descendants; an inactive child is skipped with all below it.
void SetLayerDown(GameObject* go, int layer) {
  // An explicit stack replaces recursion, so a deep tree does not use up the call stack. go is put
  // on it untested, and so gets the layer even when it is inactive itself.
  std::vector<GameObject*> stack{go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->layer = layer;
    Transform* t = g->transform();
    // activeSelf looks at the child's own switch alone, so the walk also works below a go that is
    // inactive. With A over B over C and B switched off, only A changes.
    for (int i = 0; i < t->childCount(); ++i)
      if (GameObject* c = t->GetChild(i)->gameObject(); c->activeSelf()) stack.push_back(c);
  }
}

}  // namespace

// A null t and a path that finds nothing both give null, so lookups can be chained without checks
// between them.
GameObject* UtilScene::Child(Transform* t, std::string_view path) {
  Transform* at = t ? t->Find(path) : nullptr;
  return at ? at->gameObject() : nullptr;
}

GameObject* UtilScene::Child(GameObject* go, std::string_view path) {
  return Child(TransformOf(go), path);
}

// For a t at the top of the scene, parent() is null and Child turns that into null, so top-level
// objects have no peers here.
GameObject* UtilScene::Peer(Transform* t, std::string_view path) {
  return t ? Child(t->parent(), path) : nullptr;
}

GameObject* UtilScene::Peer(GameObject* go, std::string_view path) {
  return Peer(TransformOf(go), path);
}

// The parent is passed on as it is, so for a top-level object it is null.
GameObject* UtilScene::Clone(GameObject* go) {
  return go ? engine::Instantiate(go, go->transform()->parent(), false) : nullptr;
}

void UtilScene::ClearChild(Transform* t) {
  if (!t) return;
  // Counting down keeps the remaining indexes valid even if a child leaves the list. Destruction
  // waits for the end of the frame, so code running after this call in the same frame can still
  // meet the old children.
  for (int i = t->childCount() - 1; i >= 0; --i)
    engine::Object::Destroy(t->GetChild(i)->gameObject());
}

// Other collider kinds do not count, and neither does a collider on a child. Whether the collider
// is enabled is not looked at.
bool UtilScene::CheckComponent(GameObject* go) {
  return go && (go->GetComponent<engine::BoxCollider2D>() ||
                go->GetComponent<engine::CircleCollider2D>());
}

void UtilScene::SetDontDestroyOnLoad(GameObject* go) {
  if (go) engine::Object::DontDestroyOnLoad(go);
}

void UtilScene::SetObjectLayer(GameObject* go, const std::string& layerName) {
  // The name is resolved before go is checked, so an unknown layer throws even for a null go, and
  // no object is changed before the throw.
  const int layer = engine::ObjectLayer::NameToLayer(layerName);
  if (layer < 0)
    throw std::invalid_argument("SetObjectLayer: no layer is named \"" + layerName + "\"");
  if (go) SetLayerDown(go, layer);
}

// The target's layer is copied into the argument before the walk starts, so target may be go
// itself or lie below it. Passing go twice spreads its own layer to its active descendants.
void UtilScene::CopyLayer(GameObject* go, GameObject* target) {
  if (go && target) SetLayerDown(go, target->layer);
}

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  using Path = std::string;
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("Child", [](GameObject* go, Path path) { return UtilScene::Child(go, path); },
              {"go", "path"})
      .Doc("The descendant at the slash-separated path of child names, or nil")
      .Method("Child", [](Transform* t, Path path) { return UtilScene::Child(t, path); },
              {"transform", "path"})
      .Doc("The descendant at the slash-separated path of child names, or nil")
      .Method("Peer", [](GameObject* go, Path path) { return UtilScene::Peer(go, path); },
              {"go", "path"})
      .Doc("The object at path from the object's parent (a sibling or below one), or nil")
      .Method("Peer", [](Transform* t, Path path) { return UtilScene::Peer(t, path); },
              {"transform", "path"})
      .Doc("The object at path from the transform's parent (a sibling or below one), or nil")
      .Method("Clone", &UtilScene::Clone, {"go"})
      .ReachesScripts()
      .Doc("A copy of the object made under the same parent")
      .Method("ClearChild", &UtilScene::ClearChild, {"transform"})
      .ReachesScripts()
      .Doc("Destroys every child's object, last child first, at the end of the frame")
      .Method("CheckComponent", &UtilScene::CheckComponent, {"go"})
      .Doc("Whether the object has a 2D box or circle collider")
      .Method("SetDontDestroyOnLoad", &UtilScene::SetDontDestroyOnLoad, {"go"})
      .Doc("The root object survives scene loads")
      .Method(
          "SetObjectLayer",
          [](GameObject* go, std::string layerName) { UtilScene::SetObjectLayer(go, layerName); },
          {"go", "layerName"})
      .Doc("Sets the named layer on the object and its active descendants; unknown names raise")
      .Method("CopyLayer", &UtilScene::CopyLayer, {"go", "target"})
      .Doc("Gives the object and its active descendants the target's layer");
}

}  // namespace LuaFramework
