/*
 * Ties an object's lifetime to the world: construction registers it and takes its id from the
 * world, and destruction unregisters it. Deferred destruction goes through the world's queue with
 * a due time in game time, while the immediate kind goes straight to the world. Surviving scene
 * loads is a matter of ownership, done by moving a root object into the world's separate scene for
 * kept objects.
 */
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
  // An object already marked as pending keeps its first due time; a further call changes nothing,
  // even with a shorter delay.
  if (!obj || obj->destroyPending_) return;
  // A negative delay counts as none: at time 10, a delay of 3 gives 13 and a delay of -2 gives 10.
  World::Get().QueueDestroy(obj, Time::time() + (delay > 0 ? delay : 0));
}

void Object::DestroyImmediate(Object* obj) { World::Get().DestroyNow(obj); }

void Object::DontDestroyOnLoad(Object* obj) {
  if (!obj) return;
  GameObject* go = dynamic_cast<GameObject*>(obj);
  // The cast is unchecked, so an object that is not a GameObject has to be a Component.
  if (!go) go = static_cast<Component*>(obj)->gameObject();
  if (go->transform()->parent()) {
    Log::Warning(
        "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  World& w = World::Get();
  Scene& dd = w.DontDestroyScene();
  if (go->rootScene_ == &dd) return;
  // The owning pointer moves between root lists, and rootScene_ changes only once it was found, so
  // the list and the back pointer keep agreeing.
  if (auto owned = TakeOwned(go->rootScene_->roots_, go)) {
    dd.roots_.push_back(std::move(owned));
    go->rootScene_ = &dd;
  }
}

GS_REGISTRATION {
  reflect::ClassBuilder<Object>("Object")
      .Doc("Base of every engine object: an instance id, a name, destruction at the end of a frame")
      .Property("name", [](Object& o) { return o.GetName(); })
      .Doc("The object's name (a component answers with its GameObject's)")
      .Method("GetInstanceID", &Object::GetInstanceID)
      .Doc("A number that identifies this object and no other living one")
      .Method("Destroy", &Object::Destroy, {"obj", {"delay", 0.0}})
      .Doc("Destroys obj at the end of the frame, or after delay seconds of game time")
      .Method("DestroyImmediate", &Object::DestroyImmediate, {"obj"})
      .ReachesScripts()
      .Doc("Destroys obj at once, without waiting for the end of the frame")
      .Method("DontDestroyOnLoad", &Object::DontDestroyOnLoad, {"obj"})
      .Doc("Keeps a root GameObject (or a component's object) alive across scene loads")
      .Method("Instantiate",
              static_cast<Object* (*)(Object*, Transform*, bool)>(&engine::Instantiate),
              {"original", {"parent", nullptr}, {"worldPositionStays", false}})
      .ReachesScripts()
      .Doc(
          "Copies an object and its tree under parent (nil: a scene root); a component gives the "
          "copy's");
}

}  // namespace engine
