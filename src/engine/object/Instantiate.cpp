/*
 * Copies an object tree in two passes, because a field may refer to an object that comes later in
 * the tree. CopyTree first creates the copies with their lifecycle held back, recording each
 * original beside its copy. Instantiate then copies the serialized fields pair by pair, with Remap
 * redirecting references through that record. Placement, parenting and ActivateDeferred follow in
 * that order, so lifecycle code sees finished objects. Originals that are neither GameObjects nor
 * components go to the installed hook.
 */
#include "engine/object/Instantiate.h"

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/Convert.h"
#include "engine/runtime/Log.h"

namespace engine {

namespace {

// Built on the first call, so a hook can be installed during static initialization in any order.
TemplateInstantiator& Templates() {
  static TemplateInstantiator t;
  return t;
}

using ObjectMap = std::unordered_map<const Object*, Object*>;

// A value with references into the original tree replaced by references to the copies.
reflect::Value Remap(const reflect::Value& v, const ObjectMap& map) {
  if (const auto* r = v.As<reflect::ObjectRef>()) {
    if (!r->IsEngineObject()) return v;
    auto it = map.find(static_cast<Object*>(r->Get()));
    // A target outside the copied tree is kept, so the copy shares it with the original.
    if (it == map.end()) return v;
    return reflect::Convert<Object*>::To(it->second);
  }
  if (const reflect::ValueList* l = v.List()) {
    reflect::ValueList out;
    out.reserve(l->size());
    for (const auto& e : *l) out.push_back(Remap(e, map));
    return reflect::Value(std::move(out));
  }
  if (const reflect::ValueMap* m = v.Map()) {
    reflect::ValueMap out;
    for (const auto& [k, e] : *m) out.emplace(k, Remap(e, map));
    return reflect::Value(std::move(out));
  }
  return v;
}

void CopyTree(GameObject* src, Transform* parent, ObjectMap& map,
              std::vector<std::pair<Component*, Component*>>& comps, bool root) {
  GameObject* copy =
      GameObject::CreateDeferred(root ? src->GetName() + "(Clone)" : src->GetName(), parent);
  copy->layer = src->layer;
  if (!src->activeSelf()) copy->SetActive(false);
  map[src] = copy;
  // A RectTransform original gives a RectTransform copy, so its fields land on their type.
  if (&src->transform()->GetType() != &reflect::TypeOf<Transform>())
    copy->AddComponent(src->transform()->GetType());
  // Read again after the AddComponent above, so that the map and the pair name the transform the
  // copy ends up with.
  map[src->transform()] = copy->transform();
  comps.emplace_back(src->transform(), copy->transform());
  for (const auto& c : src->components()) {
    if (c.get() == src->transform()) continue;
    Component* cc = copy->AddComponent(c->GetType());
    // With no entry in the map, references to this component keep pointing at the original.
    if (!cc) continue;
    map[c.get()] = cc;
    comps.emplace_back(c.get(), cc);
  }
  Transform* t = src->transform();
  for (int i = 0; i < t->childCount(); ++i)
    CopyTree(t->GetChild(i)->gameObject(), copy->transform(), map, comps, false);
}

}  // namespace

void SetTemplateInstantiator(TemplateInstantiator fn) { Templates() = std::move(fn); }

GameObject* Instantiate(GameObject* original, Transform* parent, bool worldPositionStays) {
  if (!original) return nullptr;
  ObjectMap map;
  std::vector<std::pair<Component*, Component*>> comps;
  // Built without a parent even when one is given; SetParent attaches the finished tree further
  // down.
  CopyTree(original, nullptr, map, comps, true);
  GameObject* copy = static_cast<GameObject*>(map[original]);
  for (auto [src, dst] : comps) {
    for (const reflect::FieldInfo* f : src->GetType().AllFields()) {
      if (!(f->flags & reflect::kSerialized) || f->IsStatic() || !f->get || !f->set) continue;
      // A getter or setter that throws costs only its own field.
      try {
        f->set(static_cast<Object*>(dst), Remap(f->get(static_cast<Object*>(src)), map));
      } catch (const std::exception& e) {
        Log::Warning("Instantiate: " + src->GetType().name + "." + f->name + ": " + e.what());
      }
    }
  }
  Transform* ct = copy->transform();
  if (worldPositionStays) {
    ct->SetPosition(original->transform()->position());
    ct->SetRotation(original->transform()->rotation());
  }
  if (parent) ct->SetParent(parent, worldPositionStays);
  copy->ActivateDeferred();
  return copy;
}

Object* Instantiate(Object* original, Transform* parent, bool worldPositionStays) {
  if (!original) return nullptr;
  if (auto* go = dynamic_cast<GameObject*>(original))
    return Instantiate(go, parent, worldPositionStays);
  if (auto* c = dynamic_cast<Component*>(original)) {
    GameObject* src = c->gameObject();
    // Position among components of the same type, used to find the counterpart. For the third of
    // three equal components it is 2, and the loop over the copy counts 2, 1, 0 and returns the
    // third match.
    size_t sameTypeBefore = 0;
    for (const auto& sc : src->components()) {
      if (sc.get() == c) break;
      if (&sc->GetType() == &c->GetType()) ++sameTypeBefore;
    }
    GameObject* copy = Instantiate(src, parent, worldPositionStays);
    for (const auto& cc : copy->components())
      if (&cc->GetType() == &c->GetType() && sameTypeBefore-- == 0) return cc.get();
    return copy->GetComponent(c->GetType());
  }
  if (Templates()) return Templates()(original, parent, worldPositionStays);
  throw std::runtime_error("Instantiate: cannot copy a " + original->GetType().name);
}

}  // namespace engine
