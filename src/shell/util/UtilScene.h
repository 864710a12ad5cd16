// Util's short cuts over the scene: objects by path, copies, clearing children, layers, and
// the component of a kind at a path. A missing object gives nothing (or does nothing) rather
// than an error, as scripts expect of them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/object/GameObject.h"
#include "engine/object/Object.h"
#include "engine/object/Transform.h"

namespace LuaFramework {

class UtilScene {
 public:
  // The descendant at the slash-separated path of child names ("a/b"), or null; a missing
  // step gives null, never an error.
  static engine::GameObject* Child(engine::Transform* t, std::string_view path);
  static engine::GameObject* Child(engine::GameObject* go, std::string_view path);
  // The object at path from t's parent (a sibling or a sibling's descendant); null for a
  // root object, which has no parent to start from.
  static engine::GameObject* Peer(engine::Transform* t, std::string_view path);
  static engine::GameObject* Peer(engine::GameObject* go, std::string_view path);

  // A copy of go under go's parent (its local placement kept); null for null.
  static engine::GameObject* Clone(engine::GameObject* go);
  // Destroys the object of every child of t, last child first, at the frame's end.
  static void ClearChild(engine::Transform* t);
  // Whether go has a 2D box or circle collider.
  static bool CheckComponent(engine::GameObject* go);
  // go (a root object, or one whose root is then kept) survives scene loads.
  static void SetDontDestroyOnLoad(engine::GameObject* go);
  // Sets the named layer on go and every active descendant (an inactive one and all below it
  // keep theirs). A name no layer has throws.
  static void SetObjectLayer(engine::GameObject* go, const std::string& layerName);
  // The same with target's layer; nothing when either is missing.
  static void CopyLayer(engine::GameObject* go, engine::GameObject* target);

  // T of the descendant at path under c's object; the descendant must exist (throws
  // otherwise). Null when it has no T.
  template <class T>
  static T* Get(engine::Component* c, std::string_view path) {
    if (!c) throw std::invalid_argument("Util.Get: no component to start from");
    engine::Transform* at = c->transform()->Find(path);
    if (!at)
      throw std::out_of_range("Util.Get: no object at \"" + std::string(path) + "\" under " +
                              c->gameObject()->GetName());
    return at->gameObject()->GetComponent<T>();
  }
  // T of the descendant at path, or null when the object is missing, nothing is at path or
  // it has no T.
  template <class T>
  static T* Get(engine::Transform* t, std::string_view path) {
    engine::Transform* at = t ? t->Find(path) : nullptr;
    return at ? at->gameObject()->GetComponent<T>() : nullptr;
  }
  template <class T>
  static T* Get(engine::GameObject* go, std::string_view path) {
    return Get<T>(go ? go->transform() : nullptr, path);
  }

  // Replaces every T on the object by one new T (the old ones are gone before it is added,
  // so GetComponent finds the new one); null for a missing object.
  template <class T>
  static T* Add(engine::GameObject* go) {
    static_assert(!std::is_base_of_v<engine::Transform, T>, "an object keeps its transform");
    if (!go) return nullptr;
    for (engine::Component* old : go->GetComponents(engine::reflect::TypeOf<T>()))
      engine::Object::DestroyImmediate(old);
    return go->AddComponent<T>();
  }
  template <class T>
  static T* Add(engine::Transform* t) {
    return Add<T>(t ? t->gameObject() : nullptr);
  }
};

}  // namespace LuaFramework
