/*
 * Builds scene objects, switches them on and off, and searches them by name or component type.
 * Objects form a tree: a scene owns the roots, each transform owns the child objects, and an
 * object owns its components. Lifecycle work is handed to the World, and deferred_ holds it back
 * while a tree is being built. The transform sits in slot 0 of components_ from Create on, and the
 * destructor relies on that.
 */
#include "engine/object/GameObject.h"

#include <algorithm>

#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"

namespace engine {

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() {
  // Children first (they are owned by our transform), then the other components, and the
  // transform last, so nothing outlives what it points at.
  if (transform_) transform_->children_.clear();
  while (components_.size() > 1) components_.pop_back();
  // Slot 0 is left, which is the transform: Create puts it there and ReplaceTransform swaps in the
  // same slot.
  components_.clear();
}

GameObject* GameObject::Create(std::string name) {
  World& w = World::Get();
  // The constructor is private, so make_unique could not reach it.
  auto owned = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
  GameObject* go = owned.get();
  auto t = std::make_unique<Transform>();
  t->gameObject_ = go;
  // The transform is put in the list directly, without AddComponent or OnComponentAdded, so its
  // owner and awoken_ are set by hand.
  t->awoken_ = true;
  go->transform_ = t.get();
  go->components_.push_back(std::move(t));
  Scene& scene = w.ActiveScene();
  go->rootScene_ = &scene;
  // Ownership moves to the scene; the object itself stays where it is, so go remains valid.
  scene.roots_.push_back(std::move(owned));
  return go;
}

GameObject* GameObject::CreateDeferred(std::string name, Transform* parent) {
  GameObject* go = Create(std::move(name));
  go->deferred_ = true;
  // With no parent the object stays where Create put it, at the root of the active scene.
  if (parent) go->transform_->SetParent(parent, false);
  return go;
}

// Clears deferred_ over the whole tree before any activation, so a lifecycle handler that calls
// SetActive on a descendant is not stopped by that flag.
void GameObject::ActivateDeferred() {
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->deferred_ = false;
    for (int i = 0; i < g->transform_->childCount(); ++i)
      stack.push_back(g->transform_->GetChild(i)->gameObject());
  }
  // A tree under an inactive parent, or inactive itself, gets no activation here; a later
  // SetActive brings it.
  if (activeInHierarchy()) World::Get().ActivateTree(this);
}

GameObject* GameObject::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  // "A/B/C" splits into the root name "A" and the rest "B/C", which the root's transform resolves.
  // If one root named "A" has no active match, the search goes on to the next root of that name.
  if (name.find('/') != std::string_view::npos) {
    std::string_view first = name.substr(0, name.find('/'));
    std::string_view rest = name.substr(name.find('/') + 1);
    for (Scene* s : World::Get().LoadedScenes())
      for (GameObject* root : s->GetRootGameObjects())
        if (root->name_ == first && root->activeInHierarchy())
          if (Transform* t = root->transform_->Find(rest);
              t && t->gameObject()->activeInHierarchy())
            return t->gameObject();
    return nullptr;
  }
  // Depth-first search with a stack. Pushing in reverse keeps sibling order: for roots A and B,
  // where A has a child C, the visits are A, C, B.
  std::vector<GameObject*> stack;
  for (Scene* s : World::Get().LoadedScenes()) {
    auto roots = s->GetRootGameObjects();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      // Skipping an object also skips everything below it, so testing activeSelf_ alone is enough
      // to return objects active in the hierarchy.
      if (!g->activeSelf_ || g->IsDestroyPending()) continue;
      if (g->name_ == name) return g;
      for (int i = g->transform_->childCount() - 1; i >= 0; --i)
        stack.push_back(g->transform_->GetChild(i)->gameObject());
    }
  }
  return nullptr;
}

// Climbs to the root first, since rootScene_ counts only there.
Scene* GameObject::scene() const {
  const GameObject* g = this;
  while (g->transform_->parent()) g = g->transform_->parent()->gameObject();
  return g->rootScene_;
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* g = this; g;
       g = g->transform_->parent() ? g->transform_->parent()->gameObject() : nullptr)
    if (!g->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  // Taken before the flag changes, to compare the effective state on both sides. Under an inactive
  // parent, both are false whatever the flag, so no lifecycle call follows.
  bool was = activeInHierarchy();
  activeSelf_ = active;
  bool now = activeInHierarchy();
  // While the tree is being built the flag is just stored; ActivateDeferred takes it into account
  // later.
  if (deferred_) return;
  if (was && !now) World::Get().DeactivateTree(this);
  if (!was && now) World::Get().ActivateTree(this);
  if (Transform* p = transform_->parent(); p && was != now) p->NotifyChildrenChanged();
}

Component* GameObject::AddComponent(const reflect::TypeInfo& type) {
  if (type.kind != reflect::TypeKind::Component || !type.newComponent) {
    Log::Error("AddComponent: '" + type.name + "' is not a component type that can be added");
    return nullptr;
  }
  if (type.IsA(reflect::TypeOf<Transform>())) {
    // Asking for Transform when a subclass is in place returns the existing one; asking for a
    // subclass the current transform is not leads to a replacement.
    if (transform_->GetType().IsA(type)) return transform_;
    return ReplaceTransform(type);
  }
  return AddComponent(type.newComponent());
}

// Builds the new transform and checks it before touching the old one, so a refusal leaves the
// object as it was. Pointers to the old transform must not be used afterwards.
Transform* GameObject::ReplaceTransform(const reflect::TypeInfo& type) {
  std::unique_ptr<Component> fresh = type.newComponent();
  auto* nt = dynamic_cast<Transform*>(fresh.get());
  if (!nt) {
    Log::Error("AddComponent: '" + type.name + "' is not a component type that can be added");
    return nullptr;
  }
  Transform* old = transform_;
  nt->gameObject_ = this;
  nt->awoken_ = true;
  nt->parent_ = old->parent_;
  // The children must move out before the old transform is destroyed, or they would go with it.
  nt->children_ = std::move(old->children_);
  nt->localPosition = old->localPosition;
  nt->localRotation = old->localRotation;
  nt->localScale = old->localScale;
  // Each child points back at its parent's transform, so these pointers are redirected while the
  // old one still exists. The parent's side needs no change, as it holds the GameObject and not
  // the transform.
  for (auto& child : nt->children_) child->transform_->parent_ = nt;
  for (auto& c : components_)
    if (c.get() == old) {
      c = std::move(fresh);  // the old transform goes; handles to it read as null from here on
      break;
    }
  transform_ = nt;
  // The replacement sees its place in the hierarchy as new, and so do the children.
  nt->OnTransformParentChanged();
  // In a deferred tree the children are not told, though the new transform itself is.
  if (!deferred_)
    for (auto& child : nt->children_) Transform::NotifyParentChanged(child.get());
  return nt;
}

Component* GameObject::AddComponent(std::string_view typeName) {
  const reflect::TypeInfo* t = reflect::Registry::Instance().Find(typeName);
  // An unknown name and a type of another kind give the same error. A component type without a
  // factory passes here and is refused by the overload called below.
  if (!t || t->kind != reflect::TypeKind::Component) {
    Log::Error("AddComponent: no component type named '" + std::string(typeName) + "'");
    return nullptr;
  }
  return AddComponent(*t);
}

// Takes ownership of the component, which must not be null.
Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->gameObject_ = this;
  components_.push_back(std::move(component));
  // Comes after the owner is set and the component is in the list, so code run from here can
  // already reach both.
  World::Get().OnComponentAdded(c);
  return c;
}

Component* GameObject::GetComponent(const reflect::TypeInfo& type) const {
  // Components whose OnDestroy has run may still be in the list and are passed over. The first
  // match in list order wins, subtypes included.
  for (const auto& c : components_)
    if (!c->destroyed_ && c->GetType().IsA(type)) return c.get();
  return nullptr;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  const reflect::TypeInfo* t = reflect::Registry::Instance().Find(typeName);
  // An unknown type name gives null without an error line, unlike AddComponent.
  return t ? GetComponent(*t) : nullptr;
}

std::vector<Component*> GameObject::GetComponents(const reflect::TypeInfo& type) const {
  std::vector<Component*> out;
  for (const auto& c : components_)
    if (!c->destroyed_ && c->GetType().IsA(type)) out.push_back(c.get());
  return out;
}

// Lists an object's own matches before those of its children, siblings in order, starting with
// this object.
std::vector<Component*> GameObject::GetComponentsInChildren(const reflect::TypeInfo& type,
                                                            bool includeInactive) const {
  std::vector<Component*> out;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    // Tests the whole parent chain, so when this object sits under an inactive parent the result
    // is empty unless inactive ones are included.
    if (!includeInactive && !g->activeInHierarchy()) continue;
    for (Component* c : g->GetComponents(type)) out.push_back(c);
    for (int i = g->transform_->childCount() - 1; i >= 0; --i)
      stack.push_back(g->transform_->GetChild(i)->gameObject());
  }
  return out;
}

GS_REGISTRATION {
  reflect::ClassBuilder<GameObject>("GameObject")
      .Doc("A scene object: a name, an active flag, a layer, a Transform and its components")
      .Method("New", &GameObject::Create, {{"name", "New Game Object"}})
      .Doc("Creates an active object at the root of the active scene")
      .Method("Find", +[](std::string name) { return GameObject::Find(name); }, {"name"})
      .Doc(
          "The first active object with this name in the loaded scenes (\"/\": a path from a root)")
      .Property("name", &GameObject::GetName, &GameObject::SetName)
      .Doc("The object's name")
      .Property("activeSelf", &GameObject::activeSelf)
      .Doc("The object's own active flag, whatever its parents' are")
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Doc("Active itself and every parent up to the root")
      .Field("layer", &GameObject::layer)
      .Doc("The layer (0-31) that cameras' culling masks select")
      .Property("transform", [](GameObject& g) { return g.transform(); })
      .Doc("The object's Transform (a RectTransform once one took its place)")
      .Method("SetActive", &GameObject::SetActive, {"active"})
      .ReachesScripts()
      .Doc("Switches the object on or off; components get OnEnable or OnDisable as it changes")
      .InstanceMethod("AddComponent",
                      [](GameObject& g, std::string typeName) {
                        return g.AddComponent(std::string_view(typeName));
                      },
                      {"typeName"})
      .ReachesScripts()
      .Doc("Adds a component by registered type name; nil and an error line when there is none")
      .InstanceMethod("GetComponent",
                      [](GameObject& g, std::string typeName) {
                        return g.GetComponent(std::string_view(typeName));
                      },
                      {"typeName"})
      .Doc("The first component of the type or a subtype, nil when there is none")
      .InstanceMethod("GetComponentsInChildren",
                      [](GameObject& g, std::string typeName, bool includeInactive) {
                        const reflect::TypeInfo* t = reflect::Registry::Instance().Find(typeName);
                        // An unknown type name gives an empty list, the same as no match.
                        return t ? g.GetComponentsInChildren(*t, includeInactive)
                                 : std::vector<Component*>{};
                      },
                      {"typeName", {"includeInactive", false}})
      .Doc("Components of the type on this object and below it, inactive objects only if asked");
}

}  // namespace engine
