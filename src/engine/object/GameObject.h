// A scene object: a name, an active flag, a layer, a Transform and the components on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object/Component.h"

namespace engine {

class Scene;
class Transform;

class GameObject final : public Object {
  GS_OBJECT(GameObject, Object)

 public:
  // Creates an active object at the root of the active scene. The scene owns it.
  static GameObject* Create(std::string name = "New Game Object");
  // The first active object with this name in the loaded scenes (don't-destroy-on-load
  // objects included), or null. A name with "/" is a path from a root object.
  static GameObject* Find(std::string_view name);

  ~GameObject() override;
  const std::string& GetName() const override { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  Transform* transform() const { return transform_; }
  Scene* scene() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);
  int layer = 0;

  // Adds a component and runs its Awake (and OnEnable) now when the object is active. A
  // Transform subclass (RectTransform) takes the place of the object's Transform.
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(reflect::TypeOf<T>()));
  }
  Component* AddComponent(const reflect::TypeInfo& type);
  // By registered name ("Main", "LuaFramework.Util" style names are accepted too); null and
  // an error line when no component type has that name.
  Component* AddComponent(std::string_view typeName);
  // Adds an already constructed component (used by registered factories).
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    return static_cast<T*>(GetComponent(reflect::TypeOf<T>()));
  }
  Component* GetComponent(const reflect::TypeInfo& type) const;
  Component* GetComponent(std::string_view typeName) const;
  std::vector<Component*> GetComponents(const reflect::TypeInfo& type) const;
  std::vector<Component*> GetComponentsInChildren(const reflect::TypeInfo& type,
                                                  bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : GetComponentsInChildren(reflect::TypeOf<T>(), includeInactive))
      out.push_back(static_cast<T*>(c));
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Layout loaders and copying build a tree with its lifecycle held back: components are
  // added without Awake until ActivateDeferred, run on the root once every field is set.
  static GameObject* CreateDeferred(std::string name, Transform* parent = nullptr);
  void ActivateDeferred();

 private:
  friend class World;
  friend class Transform;
  friend class Object;
  explicit GameObject(std::string name);
  // Swaps the plain Transform for a subclass (a RectTransform), keeping the hierarchy.
  Transform* ReplaceTransform(const reflect::TypeInfo& type);

  std::string name_;
  bool activeSelf_ = true;
  bool deferred_ = false;  // being built: no lifecycle calls yet
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  Scene* rootScene_ = nullptr;  // the owning scene when this is a root object
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

}  // namespace engine
