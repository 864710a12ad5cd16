#include "engine/object/Object.h"

#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Scene.h"
#include "engine/object/Transform.h"
#include "engine/object/World.h"
#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"

namespace engine {

Object::Object() : id_(World::Get().Register(this)) {}

Object::~Object() { World::Get().Unregister(this); }

void Object::Destroy(Object* obj, float delay) {
  if (!obj || obj->destroyPending_) return;
  World::Get().QueueDestroy(obj, Time::time() + (delay > 0 ? delay : 0));
}

void Object::DestroyImmediate(Object* obj) { World::Get().DestroyNow(obj); }

void Object::DontDestroyOnLoad(Object* obj) {
  if (!obj) return;
  GameObject* go = dynamic_cast<GameObject*>(obj);
  if (!go) go = static_cast<Component*>(obj)->gameObject();
  if (go->transform()->parent()) {
    Log::Warning(
        "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  World& w = World::Get();
  Scene& dd = w.DontDestroyScene();
  if (go->rootScene_ == &dd) return;
  if (auto owned = TakeOwned(go->rootScene_->roots_, go)) {
    dd.roots_.push_back(std::move(owned));
    go->rootScene_ = &dd;
  }
}

GS_REGISTRATION {
  reflect::ClassBuilder<Object>("Object")
      .Property("name", [](Object& o) { return o.GetName(); })
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Method(
          "Destroy", +[](Object* o) { Object::Destroy(o); })
      .Method(
          "Destroy", +[](Object* o, float delay) { Object::Destroy(o, delay); })
      .Method(
          "DestroyImmediate", +[](Object* o) { Object::DestroyImmediate(o); })
      .Method(
          "DontDestroyOnLoad", +[](Object* o) { Object::DontDestroyOnLoad(o); })
      .Method(
          "Instantiate", +[](Object* o) { return Instantiate(o); })
      .Method(
          "Instantiate", +[](Object* o, Transform* parent) { return Instantiate(o, parent); })
      .Method(
          "Instantiate", +[](Object* o, Transform* parent, bool worldPositionStays) {
            return Instantiate(o, parent, worldPositionStays);
          });
}

}  // namespace engine
