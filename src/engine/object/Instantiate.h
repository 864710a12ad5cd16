// Copying objects: a scene object with its children and components, every registered
// (serialized) field copied, and references to objects inside the copied tree pointed at
// their copies. Templates (assets) copy through a hook their module installs.
#pragma once

#include <functional>

namespace engine {

class Object;
class GameObject;
class Transform;

// Copies a GameObject (or a component's GameObject, returning the copy's matching
// component) under parent. With worldPositionStays the copy keeps the original's world
// placement; otherwise its local placement is taken relative to parent. Awake and
// OnEnable of the copies run once every field is set. Null for null.
Object* Instantiate(Object* original, Transform* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr,
                        bool worldPositionStays = false);

// For originals that are neither scene objects nor components (object templates).
using TemplateInstantiator =
    std::function<Object*(Object* original, Transform* parent, bool worldPositionStays)>;
void SetTemplateInstantiator(TemplateInstantiator fn);

}  // namespace engine
